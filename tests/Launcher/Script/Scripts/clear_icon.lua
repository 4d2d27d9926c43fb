-- An empty resource clears the caption icon.
_launcher:setCustomTitleBarIcon("SKIN_EMPTY")
