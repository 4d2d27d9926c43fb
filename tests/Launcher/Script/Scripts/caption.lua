-- The main window's settings, menu bar and custom caption as a portal's
-- launcher script makes them.
_launcher:setMinSize(640, 480)
_launcher:setCustomMenuBarMargins(30, 10, 12, 6)
_launcher:setBackgroundLogo("SKIN_LOGO")
_launcher:setCustomTitleBarBackground("SKIN_CAPTION_LEFT", "MISSING_IMAGE", "SKIN_CAPTION_RIGHT")
_launcher:setCustomTitleBarIcon("SKIN_CAPTION_ICON")

_launcher:addGameMenu("开始游戏", 0, false)
_launcher:addURLMenu(1001, "Refused", "http://refused.example/", 0, false)
_launcher:addURLMenu(1000, "Forum", "http://forum.example/", 0, true)
_launcher:addURLMenu(5, "News", "http://news.example/", 7, false)
_launcher:addRefreshMenu("Refresh", 0, false)
_launcher:addClearMenu("Clean", 0, false)
_launcher:addShortcutMenu("Shortcut", "My Game", 0, true)

_launcher:addCustomURLMenu(false, 20, 7, "http://home.example/", "SKIN_ITEM", "SKIN_ITEM_HOVER", "", "Home", 3,
                           "SKIN_ITEM_TEXT_BG")
_launcher:addCustomGameMenu(false, 10, "SKIN_ITEM", "SKIN_ITEM_HOVER", "", "Game", 2)
_launcher:addCustomUserMenu(true, 1, "", "", "", "Player", "nick", "logout", 4, "SKIN_ITEM_TEXT_BG")
_launcher:addCustomDropDownMenu(true, 2, "SKIN_ITEM", "", "", "current", "name", "url")
_launcher:addCustomIMMenu(true, 3, "SKIN_ITEM", "", "", "VIP", "imurl", "imflag", 1, "SKIN_ITEM_TEXT_BG",
                          "SKIN_ITEM")
_launcher:addCustomBossMenu(true, 4, "SKIN_ITEM", "", "", "Boss", 0, "")
_launcher:addCustomRefreshMenu(true, 5, "SKIN_ITEM", "", "", "Refresh", 0, "")
_launcher:addCustomCleanMenu(true, 6, "SKIN_ITEM", "", "", "Clean")

_launcher:addCustomCloseButton(1, "SKIN_CAPTION_BUTTON", "SKIN_CAPTION_BUTTON", "SKIN_CAPTION_BUTTON", "")
_launcher:addCustomMaxButton(3, "SKIN_CAPTION_BUTTON", "SKIN_CAPTION_BUTTON", "SKIN_CAPTION_BUTTON", "")
_launcher:addCustomRestoreButton(3, "SKIN_CAPTION_BUTTON", "SKIN_CAPTION_BUTTON", "SKIN_CAPTION_BUTTON", "")
_launcher:addCustomMinButton(4, "SKIN_CAPTION_BUTTON", "SKIN_CAPTION_BUTTON", "SKIN_CAPTION_BUTTON", "")
_launcher:addCustomTrayButton(5, "SKIN_CAPTION_BUTTON", "MISSING_IMAGE", "SKIN_CAPTION_BUTTON", "")
