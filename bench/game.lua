-- The memory benchmark's launcher script: the local-loader road to the
-- game stage (the program carries the signed stand-in loader as GAME.DLL).
_launcher.useCurrentPath = true
_launcher:startLoader("GAME.DLL", "server=bench")
