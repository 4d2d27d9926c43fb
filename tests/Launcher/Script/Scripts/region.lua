-- A layered frame window shaped by a region resource paints normally.
_launcher:newFrameWin(0, "Shaped", 50, 50, 400, 300, 0)
_launcher:setBackground("SKIN_FRAME_BG", 0)
_launcher:setupRegion("MISSING_REGION", 0)
_launcher:setupRegion("REGION", 0)
