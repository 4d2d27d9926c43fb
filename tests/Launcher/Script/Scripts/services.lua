-- The services that need no window: ini values, the adapter address, the
-- environment, and the hall download that only happens without the hall.
_launcher:setEnvironment("QARNO_SCRIPT_VARIABLE", "set by the script")
_launcher:download("http://hall.example/hall.exe", "-from launcher", "Software\\Qarno Test\\Missing Hall")
return {
  value = _launcher:getIniValue(iniPath, "Server", "address"),
  utf16 = _launcher:getIniValue(utf16Path, "名称", "键"),
  missingKey = _launcher:getIniValue(iniPath, "Server", "port"),
  otherSection = _launcher:getIniValue(iniPath, "Other", "address"),
  missingFile = _launcher:getIniValue(iniPath .. ".missing", "Server", "address"),
  mac = _launcher:getMACAddress(),
}
