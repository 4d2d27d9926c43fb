-- A desktop shortcut to the launcher, named by the script.
_launcher:createShortcut("Qarno Script Link")
