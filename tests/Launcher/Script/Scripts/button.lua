-- A button made by the script with a click counter; its onClick reads 0.
clicks = { first = 0, second = 0 }
button = _LauncherButton.new()
bare = _LauncherButton.new()
button.onClick = function(...) clicks.first = clicks.first + 1 clicks.arguments = select("#", ...) end
return {
  readBack = button.onClick,
  raw = rawget(button, "onClick") == nil,
}
