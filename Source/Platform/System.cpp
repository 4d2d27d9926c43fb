/*
 * Wraps Win32 calls for machine identity, paths, timing, environment variables and the Run
 * registry value, turning failures into an empty string, zero or false. SetEnvironment and
 * GetEnvironmentValue form a pair: one writes a number as eight hex digits, the other reads it
 * back through GetEnvironment and ParseHex. winsock2.h must come before windows.h, which could
 * otherwise pull in the older winsock.h with clashing declarations.
 */
#include <winsock2.h>
#include <iphlpapi.h>
#include <shlobj.h>
#include <windows.h>

#include "Platform/System.h"

#include "Common/StringFormatter.h"
#include "Platform/MainThread.h"

// GetSpecialFolder casts the header's plain numbers straight to CSIDL values, so a mismatch has to
// stop the build.
static_assert(CSIDL_DESKTOPDIRECTORY == Qarno::Platform::_FOLDER_DESKTOP_DIRECTORY, "special folder");
static_assert(CSIDL_LOCAL_APPDATA == Qarno::Platform::_FOLDER_LOCAL_APPDATA, "special folder");
static_assert(CSIDL_PROFILE == Qarno::Platform::_FOLDER_PROFILE, "special folder");

namespace Qarno {

String Platform::GetMacAddress() {
  WSADATA wsa;
  if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return String();
  String result;
  char host[1024];
  if (::gethostname(host, sizeof(host)) == 0) {
    host[sizeof(host) - 1] = 0;
    hostent* entry = ::gethostbyname(host);
    if (entry != _null && entry->h_addrtype == AF_INET && entry->h_addr_list[0] != _null) {
      // Network byte order, the same form inet_addr returns, so the two compare directly.
      unsigned long address = *(unsigned long*)entry->h_addr_list[0];
      ULONG size = 0;
      // With no buffer the call fails on purpose and reports the size needed.
      if (::GetAdaptersInfo(_null, &size) == ERROR_BUFFER_OVERFLOW && size > 0) {
        IP_ADAPTER_INFO* list = (IP_ADAPTER_INFO*)new _byte[size];
        if (::GetAdaptersInfo(list, &size) == NO_ERROR) {
          for (IP_ADAPTER_INFO* a = list; a != _null; a = a->Next) {
            if (::inet_addr(a->IpAddressList.IpAddress.String) != address) continue;
            const BYTE* m = a->Address;
            result = StringFormatter::FormatString(L"%.2X:%.2X:%.2X:%.2X:%.2X:%.2X", m[0], m[1], m[2],
                                                   m[3], m[4], m[5]);
            break;
          }
        }
        delete[](_byte*) list;
      }
    }
  }
  ::WSACleanup();
  return result;
}

String Platform::GetModulePath() {
  wchar_t path[1024];
  DWORD n = ::GetModuleFileNameW(_null, path, 1024);
  // A path that does not fit is cut and the buffer size returned, so 1024 means truncated.
  if (n == 0 || n >= 1024) return String();
  return String(path);
}

bool Platform::IsMainThread() { return ::GetCurrentThreadId() == GetMainThreadId(); }

// Without the leading :: this would call itself.
bool Platform::IsDebuggerPresent() { return ::IsDebuggerPresent() != 0; }

_qword Platform::GetPerformanceCounter() {
  LARGE_INTEGER value;
  if (!::QueryPerformanceCounter(&value)) return 0;
  return (_qword)value.QuadPart;
}

double Platform::GetElapsedMs(_qword begin, _qword end) {
  LARGE_INTEGER frequency;
  if (!::QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) return 0.0;
  // At a frequency of 10,000,000 a difference of 25,000 gives 2.5 ms.
  return (double)(end - begin) / (double)frequency.QuadPart * 1000.0;
}

bool Platform::SetEnvironment(StringPtr name, _dword value) {
  wchar_t text[16];
  StringFormatter::FormatBuffer(text, 16, L"%.8x", value);
  return ::SetEnvironmentVariableW(name.GetData(), text) != 0;
}

bool Platform::GetEnvironment(StringPtr name, String& value) {
  wchar_t text[1024];
  ::SetLastError(ERROR_SUCCESS);
  DWORD n = ::GetEnvironmentVariableW(name.GetData(), text, 1024);
  // Zero means either unset or empty; the last error, cleared before the call, tells them apart.
  if (n == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    value = L"";
    return true;
  }
  // On success n excludes the terminator, but for a short buffer it is the size needed including
  // it: 1023 characters give 1023 and fit, 1024 give 1025.
  if (n < 1024) {
    value = text;
    return true;
  }
  // Longer than the fixed read: fetch the whole value.
  wchar_t* whole = new wchar_t[n];
  DWORD m = ::GetEnvironmentVariableW(name.GetData(), whole, n);
  // The variable may have changed between the two reads; if it no longer fits, value stays
  // untouched.
  bool ok = m > 0 && m < n;
  if (ok) value = whole;
  delete[] whole;
  return ok;
}

bool Platform::GetEnvironmentValue(StringPtr name, _dword& value) {
  String text;
  if (!GetEnvironment(name, text)) return false;
  value = StringFormatter::ParseHex(text);
  return true;
}

String Platform::GetSpecialFolder(SpecialFolder folder) {
  wchar_t path[MAX_PATH];
  if (FAILED(::SHGetFolderPathW(_null, (int) folder, _null, SHGFP_TYPE_CURRENT, path))) return String();
  return String(path);
}

String Platform::GetSystemFolder() {
  wchar_t path[MAX_PATH];
  UINT n = ::GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return String();
  return String(path);
}

bool Platform::SetAutoRun(StringPtr programPath, StringPtr name) {
  HKEY key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_WRITE,
                      &key) != ERROR_SUCCESS)
    return false;
  // The quotes keep a path with spaces together as one program name.
  String value = StringFormatter::FormatString(L"\"%ls\"", programPath.GetData());
  // The size is in bytes and counts the terminator, as REG_SZ data requires.
  LONG result = ::RegSetValueExW(key, name.GetData(), 0, REG_SZ, (const BYTE*)value.GetData(),
                                 (value.Length() + 1) * sizeof(wchar_t));
  ::RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

}  // namespace Qarno
