-- A prompt window in slot 3 with its two labels; cleanCache asks there.
_launcher:newFrameWin(3, "Prompt", 100, 100, 300, 150, 1)
_launcher:addLabel(0, 10, 10, 280, 30, "old title", "", 0xFFFFFF, 16, 1, 3)
_launcher:addLabel(1, 10, 50, 280, 30, "old question", "", 0xFFFFFF, 16, 1, 3)
_launcher:setCleanCachePrompt("Qarno", "Clean the cache?")
_launcher:cleanCache()
