-- The hall's registry key exists: nothing is downloaded.
_launcher:download("http://hall.example/hall.exe", "-x", hallKey)
