// Test helper: the per-user plug-in files and registry keys that the
// plug-in checks read, cleared and inspected from the test side.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "Launcher/Services/BrowserPlugin.h"
#include "Support/TempFolder.h"

namespace QarnoTest {

inline std::wstring PluginPath(const wchar_t* file) {
  wchar_t folder[MAX_PATH];
  ::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return std::wstring(folder) + L"\\Qarno\\" + file;
}

inline std::wstring ClassKey(const Qarno::String& id) { return L"CLSID\\" + std::wstring(id.GetData()) + L"\\InprocServer32"; }
inline std::wstring TypeLibKey() {
  return L"TypeLib\\" + std::wstring(Qarno::BrowserPlugin::sSettings.mTypeLibrary.GetData()) + L"\\1.0";
}
inline std::wstring NpapiKey() {
  return L"SOFTWARE\\MozillaPlugins\\" + std::wstring(Qarno::BrowserPlugin::sSettings.mNpapiId.GetData());
}

inline bool HasKey(HKEY root, const std::wstring& path) {
  HKEY key;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

// The raw bytes and type of a value; false when it is missing.
inline bool ReadValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD& type, std::string& bytes) {
  BYTE data[2048];
  DWORD size = sizeof(data);
  if (::RegGetValueW(root, path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size) != ERROR_SUCCESS)
    return false;
  bytes.assign((const char*)data, size);
  return true;
}

// Text with its terminator, as REG_SZ bytes.
inline std::string SzBytes(const std::wstring& text) {
  return std::string((const char*)text.c_str(), (text.size() + 1) * 2);
}

// No plug-in installed or registered; the control's identifiers handed to
// the stand-in control that regsvr32 will load.
inline void ClearPluginState() {
  const Qarno::BrowserPlugin::Settings& s = Qarno::BrowserPlugin::sSettings;
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + std::wstring(s.mControlClass1.GetData())).c_str());
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + std::wstring(s.mControlClass2.GetData())).c_str());
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"TypeLib\\" + std::wstring(s.mTypeLibrary.GetData())).c_str());
  ::RegDeleteTreeW(HKEY_CURRENT_USER, NpapiKey().c_str());
  for (const wchar_t* file : {L"qarnogame.ocx", L"npqarnogame.dll"}) {
    ::SetFileAttributesW(PluginPath(file).c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(PluginPath(file).c_str());
  }
  ::SetEnvironmentVariableW(L"QARNO_TEST_CLASS1", s.mControlClass1.GetData());
  ::SetEnvironmentVariableW(L"QARNO_TEST_CLASS2", s.mControlClass2.GetData());
  ::SetEnvironmentVariableW(L"QARNO_TEST_TYPELIB", s.mTypeLibrary.GetData());
}

// Changes one byte in the middle of a file.
inline void FlipOneByte(const std::wstring& path) {
  std::string bytes = TempFolder::ReadBytes(path);
  bytes[bytes.size() / 2] ^= 0x5a;
  TempFolder::WriteBytes(path, bytes);
}

// Makes a folder current for the life of the object.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::wstring& folder) {
    wchar_t previous[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    mPrevious = previous;
    ::SetCurrentDirectoryW(folder.c_str());
  }
  ~CurrentFolder() { ::SetCurrentDirectoryW(mPrevious.c_str()); }

 private:
  std::wstring mPrevious;
};

}  // namespace QarnoTest
