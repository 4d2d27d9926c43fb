-- The last of copyTo and deleteFile decides the stage; blanks at the ends
-- go, an inner blank and tabs stay.
_launcher:copyTo(" first ")
_launcher:deleteFile(upgradePath)
