-- Every method called the wrong way: without arguments, with out-of-range
-- numbers (slot 99, -1, 2^40), with tables where texts and numbers belong,
-- and through '.' without its object. None may raise a script error.
-- With `withWindow` set, a frame window in slot 0 takes the calls whose
-- slot reads 0 (tables and 2^40 do); newFrameWin itself only gets
-- arguments that name no slot.
-- Left out: browse and createShortcut (they would open or write something
-- real for such texts) and cleanCache (its question waits for an answer).
local methods = {
  "abort", "startGame", "setLoader", "startLoader", "setMinSize", "newFrameWin", "resize",
  "setBackground", "setBackgroundLogo", "setCustomTitleBarBackground", "setCustomTitleBarIcon",
  "setCustomMenuBarMargins", "setupRegion", "sendMsg", "setCleanCachePrompt",
  "setPrompts", "getIniValue", "createHallClient", "installPreloadPack", "enableMaxButton",
  "enableMinButton", "enableSystemButton", "addCloseButton", "addMinimizeButton", "addComboBox",
  "addLabel", "addCheckBox", "addHotkeyBox", "addProgressBar", "addUserButton", "addWebWindow",
  "addGameMenu", "addURLMenu", "addRefreshMenu", "addClearMenu", "addShortcutMenu",
  "addCustomURLMenu", "addCustomGameMenu", "addCustomUserMenu", "addCustomDropDownMenu",
  "addCustomIMMenu", "addCustomBossMenu", "addCustomRefreshMenu", "addCustomCleanMenu",
  "addCustomCloseButton", "addCustomMaxButton", "addCustomRestoreButton", "addCustomMinButton",
  "addCustomTrayButton", "setEnvironment", "setFrameURLs", "setExitURL", "setKickFunc",
  "setQuietURLs", "setupPlugin", "setIMParams", "setIMTitleBg", "setIMCloseButton",
  "setInfoServer", "checkMC", "copyTo", "deleteFile", "getMACAddress", "reportChannel", "download",
}
local function repeated(value, n)
  local t = {}
  for i = 1, n do t[i] = value end
  return unpack(t, 1, n)
end
if withWindow then _launcher:newFrameWin(0, "Target", 10, 10, 200, 100, 1) end
local failures = {}
local calls = 0
local function try(name, ...)
  calls = calls + 1
  local ok, message = pcall(_launcher[name], ...)
  if not ok then failures[#failures + 1] = name .. ": " .. tostring(message) end
end
for _, name in ipairs(methods) do
  if type(_launcher[name]) ~= "function" then
    failures[#failures + 1] = name .. ": not a method"
  else
    local slotted = name ~= "newFrameWin"
    if slotted then try(name, _launcher) end
    try(name, _launcher, repeated(99, 12))
    try(name, _launcher, repeated(-1, 12))
    if slotted then
      try(name, _launcher, repeated(2 ^ 40, 12))
      try(name, _launcher, repeated({}, 12))
    end
    try(name, 99, 99, 99)
  end
end
local button = _LauncherButton.new()
local ok, message = pcall(function() button.onClick = 5; button.onClick = nil; return button.onClick end)
if not ok then failures[#failures + 1] = "onClick: " .. tostring(message) end
return { failures = table.concat(failures, "\n"), calls = calls, methods = #methods }
