-- Cache cleaning asked again while its question is on screen.
_launcher:cleanCache()
