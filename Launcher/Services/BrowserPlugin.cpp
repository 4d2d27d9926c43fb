// Design note. The check and the install of both plug-ins share one body
// each (InstalledCopyMatches, InstallCopy); only the registry side
// differs. "regsvr32.exe" is named by its full path in the system folder:
// a bare name would be looked for in the program's folder and the current
// folder first, where anybody could place a program of that name.
#include "Launcher/Services/BrowserPlugin.h"

#include <windows.h>
#include <string.h>

#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/StringFormatter.h"
#include "Platform/FileSystem.h"
#include "Platform/Resource.h"
#include "Platform/Shell.h"
#include "Platform/System.h"

namespace Qarno {

using StringFormatter::FormatString;

const wchar_t* const BrowserPlugin::_CONTROL_RESOURCE = L"QARNOGAMEOCX";
const wchar_t* const BrowserPlugin::_NPAPI_RESOURCE = L"QARNOGAMENPR";
const wchar_t* const BrowserPlugin::_CONTROL_FILE = L"qarnogame.ocx";
const wchar_t* const BrowserPlugin::_NPAPI_FILE = L"npqarnogame.dll";
const wchar_t* const BrowserPlugin::_MIME_TYPE = L"application/qarno-npruntime-qarno3d-plugin";

static BrowserPlugin::Settings DefaultSettings() {
  BrowserPlugin::Settings settings;
  settings.mControlClass1 = L"{6B3E2F41-9C0A-4D8E-B1F7-2A5C9E04D317}";
  settings.mControlClass2 = L"{D0A4C853-17E6-4B2F-9E3A-58F1B6C27A90}";
  settings.mTypeLibrary = L"{3F9B1D27-64C8-4A05-8E2D-C7140BA9E65F}";
  settings.mNpapiId = L"@qarnogame.com/Qarno Game,version=1.0.0.1";
  settings.mVendor = L"Qarno Interactive Co., Ltd.";
  return settings;
}

BrowserPlugin::Settings BrowserPlugin::sSettings = DefaultSettings();

void BrowserPlugin::SetDefaultSettings() { sSettings = DefaultSettings(); }

String BrowserPlugin::GetInstallPath(StringPtr file) {
  String folder = Platform::GetSpecialFolder(Platform::_FOLDER_LOCAL_APPDATA);
  return FormatString(L"%ls\\Qarno\\%ls", folder.GetData(), file.GetData());
}

// The embedded copy, decoded.
static bool LoadEmbeddedCopy(StringPtr resource, Buffer& copy) {
  return Platform::LoadResource(_null, resource, copy) && Compression::Decompress(copy);
}

// Steps 1-3 of a check: false when the installed file is missing, empty or
// differs from a non-empty embedded copy. `nothingToInstall` is set when
// neither an embedded copy nor the setup program is there.
static bool InstalledCopyMatches(StringPtr resource, StringPtr file, bool& nothingToInstall) {
  nothingToInstall = false;
  Buffer embedded;
  if (!Platform::LoadResource(_null, resource, embedded)) {
    if (!Platform::FileExists(L"qarnosetup.exe")) {
      nothingToInstall = true;
      return true;
    }
  } else if (!Compression::Decompress(embedded)) {
    return false;
  }
  Buffer installed;
  if (!Platform::ReadFile(BrowserPlugin::GetInstallPath(file), installed) || installed.GetSize() == 0) return false;
  if (embedded.GetSize() == 0) return true;
  return embedded.GetSize() == installed.GetSize() &&
         ::memcmp(embedded.GetBuffer(), installed.GetBuffer(), embedded.GetSize()) == 0;
}

// Writes the decoded embedded copy to its per-user place (folders made,
// a file there replaced); its path, or empty when there is no copy or it
// cannot be written.
static String InstallCopy(StringPtr resource, StringPtr file) {
  Buffer copy;
  if (!LoadEmbeddedCopy(resource, copy)) return String();
  String path = BrowserPlugin::GetInstallPath(file);
  if (!Platform::WriteBuffer(copy, path)) return String();
  return path;
}

static bool KeyExists(HKEY root, StringPtr path) {
  HKEY key;
  if (::RegOpenKeyExW(root, path.GetData(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

bool IsActiveXPluginRegistered() {
  bool nothing = false;
  if (!InstalledCopyMatches(BrowserPlugin::_CONTROL_RESOURCE, BrowserPlugin::_CONTROL_FILE, nothing)) return false;
  if (nothing) return true;
  const BrowserPlugin::Settings& s = BrowserPlugin::sSettings;
  return KeyExists(HKEY_CLASSES_ROOT, FormatString(L"CLSID\\%ls\\InprocServer32", s.mControlClass1.GetData())) &&
         KeyExists(HKEY_CLASSES_ROOT, FormatString(L"CLSID\\%ls\\InprocServer32", s.mControlClass2.GetData())) &&
         KeyExists(HKEY_CLASSES_ROOT, FormatString(L"TypeLib\\%ls\\1.0", s.mTypeLibrary.GetData()));
}

void InstallActiveXPlugin() {
  String path = InstallCopy(BrowserPlugin::_CONTROL_RESOURCE, BrowserPlugin::_CONTROL_FILE);
  if (path.Length() == 0) return;
  String system = Platform::GetSystemFolder();
  if (system.Length() == 0) return;
  Platform::StartProcess(FormatString(L"\"%ls\\regsvr32.exe\" -s \"%ls\"", system.GetData(), path.GetData()),
                         system);
}

bool IsNpapiPluginRegistered() {
  bool nothing = false;
  if (!InstalledCopyMatches(BrowserPlugin::_NPAPI_RESOURCE, BrowserPlugin::_NPAPI_FILE, nothing)) return false;
  if (nothing) return true;
  return KeyExists(HKEY_CURRENT_USER,
                   FormatString(L"SOFTWARE\\MozillaPlugins\\%ls", BrowserPlugin::sSettings.mNpapiId.GetData()));
}

void InstallNpapiPlugin() {
  String path = InstallCopy(BrowserPlugin::_NPAPI_RESOURCE, BrowserPlugin::_NPAPI_FILE);
  if (path.Length() != 0) RegisterNpapiPlugin(path);
}

static void SetText(HKEY key, const wchar_t* name, StringPtr value) {
  ::RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*) value.GetData(), (value.Length() + 1) * sizeof(wchar_t));
}

void RegisterNpapiPlugin(StringPtr path) {
  HKEY software, plugin, mime;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE", 0, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &software) !=
      ERROR_SUCCESS)
    return;
  String name = FormatString(L"MozillaPlugins\\%ls", BrowserPlugin::sSettings.mNpapiId.GetData());
  if (::RegCreateKeyExW(software, name.GetData(), 0, _null, 0, KEY_WRITE, _null, &plugin, _null) != ERROR_SUCCESS) {
    ::RegCloseKey(software);
    return;
  }
  SetText(plugin, L"Description", L"Qarno Game 1.0.0.1");
  SetText(plugin, L"ProductName", L"Qarno Game");
  SetText(plugin, L"Version", L"1.0.0.1");
  SetText(plugin, L"Vendor", BrowserPlugin::sSettings.mVendor);
  SetText(plugin, L"Path", path);
  String mimeKey = FormatString(L"MimeTypes\\%ls", BrowserPlugin::_MIME_TYPE);
  if (::RegCreateKeyExW(plugin, mimeKey.GetData(), 0, _null, 0, KEY_WRITE, _null, &mime, _null) == ERROR_SUCCESS)
    ::RegCloseKey(mime);
  ::RegCloseKey(plugin);
  ::RegCloseKey(software);
}

void InstallMissingPlugins() {
  if (!IsNpapiPluginRegistered()) InstallNpapiPlugin();
  if (!IsActiveXPluginRegistered()) InstallActiveXPlugin();
}

bool ArePluginsRegistered() { return IsNpapiPluginRegistered() && IsActiveXPluginRegistered(); }

}  // namespace Qarno
