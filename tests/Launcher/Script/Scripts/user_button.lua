-- A script button whose object the script drops at once: the frame
-- window keeps it, so a later click still reaches its function.
clicks = 0
_launcher:newFrameWin(0, "Launcher", 200, 200, 400, 300, 1)
_launcher:setBackground("SKIN_FRAME_BG", 0)
do
  local button = _launcher:addUserButton(100, 100, 60, 24, "SKIN_BUTTON", "SKIN_BUTTON_HOVER",
                                         "SKIN_BUTTON_PRESSED", 1, 0)
  button.onClick = function() clicks = clicks + 1 end
  kind = button.typeid
end
collectgarbage()
collectgarbage()
