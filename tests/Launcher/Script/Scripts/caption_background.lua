-- All three band images load: the custom caption is on.
_launcher:setCustomTitleBarBackground("SKIN_CAPTION_LEFT", "SKIN_CAPTION_MIDDLE", "SKIN_CAPTION_RIGHT")
