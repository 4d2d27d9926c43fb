-- launcher.lua: builds the launcher through `_launcher`.
--
-- Runs after config.lua (its `QarnoConfig` table may be missing: every
-- entry has a default here). It reads the command line, chooses the
-- upgrade stage, and builds the windows: the splash (slot 6), the first
-- frame window with the portal page (slot 0, frame mode), the main
-- window's caption band with its caption items (the launcher's menu) and
-- caption buttons, the IM window's look, the prompt (slot 3), boss-key
-- (slot 2) and plug-in (slots 4 and 5) windows.
-- Images are the names of the skin resources embedded in the program.

local L = _launcher
local C = QarnoConfig or {}
local function setting(name, default)
  local value = C[name]
  if value == nil then return default end
  return value
end

-- Messages of the controller (sent with sendMsg).
local MSG_CS, MSG_LOGOFF, MSG_SETBOSS, MSG_CONFIRM, MSG_CLOSEFRM, MSG_SETUPPLUGIN =
  0x464, 0x465, 0x466, 0x467, 0x468, 0x469
local FRAME, SERVER, BOSS, PROMPT, PLUGIN, PLUGIN2, SPLASH = 0, 1, 2, 3, 4, 5, 6
local TEXT, DIM, FONT = 0xF2F4F8, 0x9AA3B8, ""
-- The face of the main window's title and of the IM window's caption
-- (there an empty face would be the system's font, not the skin's).
local CAPTION_FONT = "黑体"

-- ---- command line ----
local cmd = L.cmd or ""
-- The path after an upgrade switch, which ends the line: in quotes, as the
-- upgrade stages write it, or else (older builds wrote it unquoted) the
-- rest of the line, blanks and all.
local function argumentOf(switch)
  local at = cmd:find(switch, 1, true)
  if at == nil then return nil end
  local rest = cmd:sub(at + #switch)
  local quoted = rest:match('^%s*"([^"]*)"')
  return quoted or rest:match("^%s*(.-)%s*$")
end

if cmd:find("/regserver", 1, true) then
  -- Started elevated to register the browser plug-ins, which start-up has
  -- done by now: nothing to show.
  L:abort()
  return
end
local copyFrom = argumentOf("/copy")
local deleteOld = argumentOf("/delete")
if copyFrom ~= nil and copyFrom ~= "" then
  L:copyTo(copyFrom)
elseif deleteOld ~= nil and deleteOld ~= "" then
  L:deleteFile(deleteOld)
else
  L:checkMC(setting("newBuild", ""), setting("newBuildDigest", ""))
end

-- ---- settings ----
L:setPrompts("是否确定退出" .. L.title .. "？", "", "", "")
L:setExitURL(setting("exitPage", ""))
L:setKickFunc(setting("kickWord", "kick"))
L:setupPlugin(setting("pluginSetup", ""))
L:reportChannel(setting("report", ""))
L:setInfoServer(setting("serverInfo", ""), "qarno_uid", "uid", "status", "1", setting("serverInfoSign", ""))
local pages = setting("framePages", {})
L:setFrameURLs(pages[1] or "", pages[2] or "", pages[3] or "", pages[4] or "")
local quiet = setting("quietPages", {})
L:setQuietURLs(quiet[1] or "", quiet[2] or "", quiet[3] or "", quiet[4] or "")
L:setMinSize(800, 600)
-- The IM window: its caption band, and its close button 5 pixels from the
-- caption's right edge and 5 below its top (x is the margin to the right
-- edge: the button is placed from there).
L:setIMParams(0, 0, 320, 480, 0x1E2433, TEXT, CAPTION_FONT, " - IM")
L:setIMTitleBg("im_caption.png")
L:setIMCloseButton("im_close.png", "im_close_hover.png", 5, 5)
if not cmd:find("/noshortcut", 1, true) then L:createShortcut(L.title) end

-- ---- splash (slot 6) ----
local sw, sh = L.screenWidth, L.screenHeight
L:newFrameWin(SPLASH, L.title, math.floor((sw - 420) / 2), math.floor((sh - 150) / 2), 420, 150, 0)
L:setBackground("splash_bg.png", SPLASH)
L:addLabel(1, 110, 44, 290, 28, L.title, FONT, TEXT, 22, 0, SPLASH)
L:addLabel(2, 110, 76, 290, 20, "正在启动…", FONT, DIM, 14, 0, SPLASH)
L:addProgressBar(0, 20, 118, 380, 14, FONT, TEXT, 11, 1, "bar_full.png", "bar_empty.png", SPLASH)

-- ---- first frame window (slot 0): the portal in frame mode ----
L:resize(math.floor((sw - 800) / 2), math.floor((sh - 600) / 2), 800, 600, FRAME)
L:setBackground("frame_bg.png", FRAME)
L:addLabel(1, 44, 8, 400, 22, L.title, FONT, TEXT, 16, 0, FRAME)
L:addMinimizeButton(736, 4, 28, 28, "frame_min.png", "frame_min_hover.png", "frame_min_down.png", FRAME)
L:addCloseButton(768, 4, 28, 28, "frame_close.png", "frame_close_hover.png", "frame_close_down.png", FRAME)
L:addWebWindow(1, 38, 798, 561, setting("portal", "about:blank"), 1, true, FRAME)

-- ---- main window: caption band, caption items, caption buttons ----
-- The band (skin: 58 pixels) has two rows: the icon, the title and the
-- caption buttons at the top; the caption items, the launcher's menu,
-- from 34 pixels down. The custom caption draws this menu itself, so the
-- launcher has no standard menu bar.
L:setCustomTitleBarBackground("caption_left.png", "caption_mid.png", "caption_right.png")
L:setCustomTitleBarIcon("caption_icon.png")
L:setCustomMenuBarMargins(34, 4, 4, 2)
L.titleFont = CAPTION_FONT
L.titleColor = TEXT
L.borderWidth = 1
L.borderColor = 0x444E66
local function looks(name) return name .. ".png", name .. "_hover.png", name .. "_down.png" end
-- Left group, from the left: game, refresh, cache cleaning, boss key.
local a, b, c = looks("item_game")
L:addCustomGameMenu(false, 1, a, b, c, "游戏", 0)
a, b, c = looks("item_refresh")
L:addCustomRefreshMenu(false, 2, a, b, c, "刷新", 0, "")
a, b, c = looks("item_clean")
L:addCustomCleanMenu(false, 3, a, b, c, "清理缓存")
a, b, c = looks("item_boss")
L:addCustomBossMenu(false, 4, a, b, c, "老板键", 0, "")
-- Right group, from the right: the server drop-down and the player (both
-- shown once the server data names them), the IM item (the server data
-- gives its address), news, forum and the desktop shortcut.
a, b, c = looks("item_drop")
L:addCustomDropDownMenu(true, 1, a, b, c, "server", "servers", "serverURLs")
L:addCustomUserMenu(true, 2, "", "", "", "", "user", "logoff", 0, "item_textbg.png")
L:addCustomIMMenu(true, 3, "", "", "", "VIP专线", "im", "", 0, "item_textbg.png", "item_textbg.png")
L:addCustomURLMenu(true, 4, 1005, setting("news", ""), "", "", "", "新闻", 0, "item_textbg.png")
L:addCustomURLMenu(true, 5, 1004, setting("forum", ""), "", "", "", "论坛", 0, "item_textbg.png")
L:addCustomURLMenu(true, 6, 1002, "", "", "", "", "桌面快捷方式", 0, "item_textbg.png")
-- Caption buttons, from the top-right corner leftwards: close, maximise
-- (restore while maximised), minimise, tray.
a, b, c = looks("cap_close")
L:addCustomCloseButton(1, a, b, c, "")
a, b, c = looks("cap_max")
L:addCustomMaxButton(2, a, b, c, "")
a, b, c = looks("cap_restore")
L:addCustomRestoreButton(3, a, b, c, "")
a, b, c = looks("cap_min")
L:addCustomMinButton(4, a, b, c, "")
a, b, c = looks("cap_tray")
L:addCustomTrayButton(5, a, b, c, "")

-- ---- prompt window (slot 3): yes and no to a question ----
-- The launcher writes its texts into the labels 0 (a heading, empty for
-- its own questions) and 1 (the question).
L:newFrameWin(PROMPT, L.title, math.floor((sw - 340) / 2), math.floor((sh - 170) / 2), 340, 170, 1)
L:setBackground("prompt_bg.png", PROMPT)
L:addLabel(0, 20, 38, 300, 18, "", FONT, DIM, 13, 1, PROMPT)
L:addLabel(1, 20, 60, 300, 44, "", FONT, TEXT, 15, 1, PROMPT)
L:addCloseButton(308, 2, 28, 28, "frame_close.png", "frame_close_hover.png", "frame_close_down.png", PROMPT)
local yes = L:addUserButton(70, 124, 96, 30, "btn_ok.png", "btn_ok_hover.png", "btn_ok_down.png", 1, PROMPT)
if yes then yes.onClick = function() L:sendMsg(MSG_CONFIRM, PROMPT, 0) end end
local no = L:addUserButton(176, 124, 96, 30, "btn_no.png", "btn_no_hover.png", "btn_no_down.png", 1, PROMPT)
if no then no.onClick = function() L:sendMsg(MSG_CLOSEFRM, PROMPT, 0) end end

-- ---- boss-key window (slot 2) ----
L:newFrameWin(BOSS, L.title, math.floor((sw - 340) / 2), math.floor((sh - 190) / 2), 340, 190, 1)
L:setBackground("boss_bg.png", BOSS)
L:addLabel(1, 20, 44, 300, 22, "老板键", FONT, TEXT, 15, 0, BOSS)
L:addHotkeyBox(0, 20, 76, 200, 24, FONT, 0, 14, 0, BOSS)
L:addCheckBox(0, 232, 78, 20, 20, BOSS)
L:addLabel(2, 256, 78, 70, 20, "启用", FONT, DIM, 13, 0, BOSS)
L:addCloseButton(308, 2, 28, 28, "frame_close.png", "frame_close_hover.png", "frame_close_down.png", BOSS)
local save = L:addUserButton(122, 140, 96, 30, "btn_ok.png", "btn_ok_hover.png", "btn_ok_down.png", 1, BOSS)
if save then save.onClick = function() L:sendMsg(MSG_SETBOSS, BOSS, 0) end end

-- ---- plug-in windows (slots 4 and 5) ----
L:newFrameWin(PLUGIN, L.title, math.floor((sw - 380) / 2), math.floor((sh - 190) / 2), 380, 190, 1)
L:setBackground("plugin_bg.png", PLUGIN)
L:addLabel(1, 20, 48, 340, 44, "网页版游戏插件尚未安装，是否现在安装？", FONT, TEXT, 14, 1, PLUGIN)
L:addCloseButton(348, 2, 28, 28, "frame_close.png", "frame_close_hover.png", "frame_close_down.png", PLUGIN)
local install = L:addUserButton(142, 132, 96, 30, "btn_ok.png", "btn_ok_hover.png", "btn_ok_down.png", 1, PLUGIN)
if install then install.onClick = function() L:sendMsg(MSG_SETUPPLUGIN, 0, 0) end end
L:newFrameWin(PLUGIN2, L.title, math.floor((sw - 380) / 2), math.floor((sh - 190) / 2), 380, 190, 1)
L:setBackground("plugin_bg.png", PLUGIN2)
L:addLabel(1, 20, 60, 340, 44, "插件安装完成后请关闭本窗口。", FONT, TEXT, 14, 1, PLUGIN2)
L:addCloseButton(348, 2, 28, 28, "frame_close.png", "frame_close_hover.png", "frame_close_down.png", PLUGIN2)
