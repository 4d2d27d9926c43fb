-- The remaining services: a preload pack (global `pack`), the hall link
-- without the hall's library, a shortcut, the icon cleared by an empty
-- resource, and a message to the first frame window.
_launcher.useCurrentPath = true
_launcher.appName = "qarnotest"
_launcher:setCustomTitleBarIcon("SKIN_CAPTION_ICON")
_launcher:setCustomTitleBarIcon("MISSING_IMAGE")
iconAfterMissing = true
_launcher:newFrameWin(0, "Launcher", 0, 0, 100, 100, 1)
_launcher:sendMsg(0x467, 0x12345, 0x9876)
return {
  installed = _launcher:installPreloadPack(pack),
  hall = _launcher:createHallClient("-hall 1"),
}
