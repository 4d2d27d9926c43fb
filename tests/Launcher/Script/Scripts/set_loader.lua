-- A loader file from an embedded resource (globals `resource`, `useIt`),
-- in the folder "data" under the current folder.
_launcher.useCurrentPath = true
_launcher:setLoader(resource, useIt)
