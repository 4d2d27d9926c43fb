-- The two classes as scripts see them: type constants on the class table
-- and on instances, chaining of void methods, further instances acting on
-- the one singleton.
local button = _LauncherButton.new()
local other = _Launcher.new()
other.title = "from another instance"
return {
  launcherClassId = _Launcher.typeid,
  launcherId = _launcher.typeid,
  launcherClassName = _Launcher.typestr,
  launcherName = _launcher.typestr,
  buttonClassId = _LauncherButton.typeid,
  buttonId = button.typeid,
  buttonName = button.typestr,
  chained = _launcher:setExitURL("http://exit.example/"):setKickFunc("kicked") == _launcher,
  sameSingleton = _launcher.title,
  methodType = type(_launcher.startGame),
  noRawField = rawget(_launcher, "title") == nil,
}
