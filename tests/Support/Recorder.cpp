// A program for process tests: writes its command line, its current
// folder and its process and thread ids with the show command it was given
// (UTF-16LE; the ids line is "pid tid show", show -1 when none was given)
// to the file named by its first argument, or by the environment variable
// QARNO_RECORD when that is set.
#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  wchar_t target[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"QARNO_RECORD", target, MAX_PATH) == 0) {
    if (argc < 2) return 2;
    lstrcpynW(target, argv[1], MAX_PATH);
  }
  wchar_t folder[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, folder);
  const wchar_t* line = ::GetCommandLineW();
  HANDLE file = ::CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD put;
  ::WriteFile(file, line, lstrlenW(line) * 2, &put, nullptr);
  ::WriteFile(file, L"\n", 2, &put, nullptr);
  ::WriteFile(file, folder, lstrlenW(folder) * 2, &put, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  ::GetStartupInfoW(&startup);
  int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? (int) startup.wShowWindow : -1;
  wchar_t ids[64];
  wsprintfW(ids, L"\n%lu %lu %d", ::GetCurrentProcessId(), ::GetCurrentThreadId(), show);
  ::WriteFile(file, ids, lstrlenW(ids) * 2, &put, nullptr);
  ::CloseHandle(file);
  return 0;
}
