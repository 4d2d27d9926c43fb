-- A value that is no function keeps nothing.
button.onClick = "not a function"
