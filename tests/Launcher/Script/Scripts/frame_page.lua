-- The frame page: a popup web window over the first frame window, shown
-- when the page reports itself done; then a child page on another frame
-- window, with no position or size of its own.
_launcher:newFrameWin(0, "Launcher", 100, 100, 400, 300, 1)
_launcher:addWebWindow(20, 40, 360, 240, "http://portal.example/frame", 2, true, 0)
_launcher:newFrameWin(1, "Second", 100, 100, 300, 200, 1)
_launcher:addWebWindow(0, 0, 0, 0, "http://portal.example/second", 0, false, 1)
-- No window in the slot: nothing, not even the launch mode.
_launcher:startGame("http://portal.example/game")
_launcher:addWebWindow(1, 1, 1, 1, "http://portal.example/lost", 2, true, 5)
