-- A second function replaces the first.
button.onClick = function() clicks.second = clicks.second + 1 end
