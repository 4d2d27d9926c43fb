-- The start-up benchmark's launcher script: the splash of the product's
-- launcher script (slot 6, layered, background, labels, progress bar).
local L = _launcher
local sw, sh = L.screenWidth, L.screenHeight
L:newFrameWin(6, "Qarno", math.floor((sw - 420) / 2), math.floor((sh - 150) / 2), 420, 150, 0)
L:setBackground("splash_bg.png", 6)
L:addLabel(1, 110, 44, 290, 28, "Qarno", "", 0xF2F4F8, 22, 0, 6)
L:addProgressBar(0, 20, 118, 380, 14, "", 0xF2F4F8, 11, 1, "bar_full.png", "bar_empty.png", 6)
