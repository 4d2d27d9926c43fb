-- A complete launcher look, as a portal's launcher.lua builds it: the main
-- window's custom caption (band, icon, title, border, items and buttons)
-- and the first frame window (made by the start-up code in slot 0) with
-- its background, close button, title label, progress bar and a play
-- button whose click the script counts.
local FRAME_WIN = 0

_launcher.title = "Qarno Online"
_launcher.width = 640
_launcher.height = 420
_launcher.titleFont = "Tahoma"
_launcher.titleColor = 0xFFFFFF
_launcher.borderWidth = 3
_launcher.borderColor = 0x3366CC
_launcher:setCustomTitleBarBackground("SKIN_CAPTION_LEFT", "SKIN_CAPTION_MIDDLE", "SKIN_CAPTION_RIGHT")
_launcher:setCustomTitleBarIcon("SKIN_CAPTION_ICON")
_launcher:setCustomMenuBarMargins(32, 8, 8, 4)
_launcher:addCustomGameMenu(false, 1, "SKIN_ITEM", "SKIN_ITEM_HOVER", "", "", 0)
_launcher:addCustomURLMenu(false, 2, 5, "http://forum.example/", "SKIN_ITEM", "SKIN_ITEM_HOVER", "", "", 0, "")
_launcher:addCustomRefreshMenu(true, 1, "SKIN_ITEM", "SKIN_ITEM_HOVER", "", "", 0, "")
_launcher:addCustomCloseButton(1, "SKIN_CAPTION_BUTTON", "SKIN_CAPTION_BUTTON", "SKIN_CAPTION_BUTTON", "")
_launcher:addCustomMinButton(2, "SKIN_CAPTION_BUTTON", "SKIN_CAPTION_BUTTON", "SKIN_CAPTION_BUTTON", "")

_launcher:resize(60, 80, 400, 300, FRAME_WIN)
_launcher:setBackground("SKIN_FRAME_BG", FRAME_WIN)
_launcher:addCloseButton(376, 8, 16, 16, "SKIN_CLOSE", "SKIN_CLOSE", "SKIN_CLOSE", FRAME_WIN)
_launcher:addLabel(0, 20, 20, 360, 40, "Qarno Online", "", 0xFFFFFF, 24, 1, FRAME_WIN)
_launcher:addProgressBar(0, 100, 260, 200, 12, "", 0xFFFFFF, 10, 2, "SKIN_PROGRESS_FULL", "SKIN_PROGRESS_EMPTY",
                         FRAME_WIN)
local play = _launcher:addUserButton(170, 200, 60, 24, "SKIN_BUTTON", "SKIN_BUTTON_HOVER", "SKIN_BUTTON_PRESSED",
                                     1, FRAME_WIN)
played = 0
play.onClick = function() played = played + 1 end
