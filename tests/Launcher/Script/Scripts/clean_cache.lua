-- Cache cleaning asked by the script (global `appName` names the packs).
_launcher.appName = appName
_launcher.useCurrentPath = true
_launcher:setCleanCachePrompt("Qarno", "Clean the cache?")
_launcher:cleanCache()
