-- config.lua: the portal's settings for the launcher.
--
-- Runs first, before launcher.lua, with the global `_launcher`. It only
-- sets values: the application's identity and sizes on `_launcher`, and
-- the addresses launcher.lua needs in the global table `QarnoConfig`.
-- launcher.lua has a default for every entry, so a launcher still starts
-- when this script is missing or fails half-way.

QarnoConfig = {
  portal = "http://www.qarnogame.com/mc/",
  forum = "http://bbs.qarnogame.com/",
  news = "http://www.qarnogame.com/news/",
  exitPage = "http://www.qarnogame.com/mc/bye.html",
  newBuild = "http://update.qarnogame.com/mc/Qarno.exe",
  newBuildDigest = "http://update.qarnogame.com/mc/Qarno.md5",
  pluginSetup = "http://update.qarnogame.com/mc/qarnosetup.exe",
  serverInfo = "http://www.qarnogame.com/mc/info?u={qarno_uid}&sign={sign}",
  serverInfoSign = "{qarno_uid}qarno",
  report = "http://www.qarnogame.com/mc/report",
  framePages = { "http://www.qarnogame.com/mc/", "http://www.qarnogame.com/login/" },
  quietPages = { "http://www.qarnogame.com/mc/ad/" },
  kickWord = "kick",
}

_launcher.appName = "QarnoGame"
_launcher.title = "Qarno"
_launcher.width = 1200
_launcher.height = 820
_launcher.appSize = 900
_launcher.appTimeout = 3000
