-- A click whose function fails: the error is the script host's to report.
button.onClick = function() error("click failed") end
