-- The server-switch window of a launcher script: a popup frame window in
-- slot 1 with its background, buttons, label, progress bar and the three
-- standard controls, then moved. A second newFrameWin on the slot and one
-- on slot 7 change nothing.
local SERVER_WIN = 1
_launcher:newFrameWin(SERVER_WIN, "Servers", 100, 100, 400, 300, 1)
_launcher:newFrameWin(SERVER_WIN, "Second", 0, 0, 50, 50, 1)
_launcher:newFrameWin(7, "Nowhere", 0, 0, 50, 50, 1)
_launcher:setBackground("SKIN_FRAME_BG", SERVER_WIN)
_launcher:setBackground("MISSING_IMAGE", SERVER_WIN)
_launcher:addCloseButton(370, 10, 16, 16, "SKIN_CLOSE", "", "MISSING_IMAGE", SERVER_WIN)
_launcher:addMinimizeButton(350, 10, 16, 16, "SKIN_CLOSE", "SKIN_CLOSE", "SKIN_CLOSE", SERVER_WIN)
_launcher:addLabel(0, 20, 20, 200, 30, "当前服务器", "", 0xFFFFFF, 20, 1, SERVER_WIN)
_launcher:addLabel(1, 20, 60, 200, 30, "Second label", "Tahoma", 0xFFFF00, 16, 2, SERVER_WIN)
_launcher:addProgressBar(0, 100, 250, 200, 12, "", 0xFFFFFF, 12, 2, "SKIN_PROGRESS_FULL", "SKIN_PROGRESS_EMPTY",
                         SERVER_WIN)
_launcher:addComboBox(3, 20, 150, 200, 24, "Tahoma", 11, 16, 12, SERVER_WIN)
_launcher:addCheckBox(4, 20, 200, 20, 20, SERVER_WIN)
_launcher:addHotkeyBox(5, 50, 200, 120, 24, "Tahoma", 21, 16, 22, SERVER_WIN)
_launcher:resize(120, 130, 400, 300, SERVER_WIN)
-- Widgets for a slot without a window go nowhere.
_launcher:addLabel(0, 0, 0, 10, 10, "lost", "", 0, 12, 0, 2)
return { button = _launcher:addUserButton(0, 0, 10, 10, "SKIN_BUTTON", "", "", 1, 2) == nil }
