// A stand-in game loader library for the loader host tests.
//
// Exports the seven cdecl entry points by their loader names (see the .def
// files) and appends one line per call, with its arguments, to the file
// named by the environment variable QARNO_TEST_LOADER_LOG. Render fills the
// host window with pure green so the tests can see the first frame. Update
// answers non-zero from the frame named by QARNO_TEST_RENDER_FRAME (1 when
// unset, 0 never). Built in variants: QARNO_FAIL_CREATE makes Create answer
// 0; the NoRender variant's .def leaves out `_QarnoRender`; QARNO_NOOP
// (benchmarks) records and draws nothing. QarnoTestUpdates answers the
// number of updates so far.
#include <windows.h>

#include <cstdio>
#include <cstdint>
#include <cwchar>

static unsigned sFrame = 0;
static unsigned sUpdates = 0;
static unsigned sRenderFrame = 1;

static void Record(const wchar_t* format, ...) {
#ifdef QARNO_NOOP
  (void) format;
  return;
#endif
  wchar_t path[MAX_PATH];
  if (::GetEnvironmentVariableW(L"QARNO_TEST_LOADER_LOG", path, MAX_PATH) == 0) return;
  wchar_t line[1024];
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf(line, 1023, format, args);
  va_end(args);
  if (n < 0) n = 1023;
  line[n] = 0;
  char utf8[4096];
  int bytes = ::WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof(utf8) - 2, nullptr, nullptr);
  if (bytes <= 0) return;
  utf8[bytes - 1] = '\n';
  HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD done = 0;
  ::WriteFile(file, utf8, (DWORD) bytes, &done, nullptr);
  ::CloseHandle(file);
}

extern "C" {

int __cdecl LoaderCreate(HWND host, const wchar_t* a, const wchar_t* b, const wchar_t* c, int flag) {
  sFrame = 0;
  wchar_t value[32];
  sRenderFrame = ::GetEnvironmentVariableW(L"QARNO_TEST_RENDER_FRAME", value, 32) ? (unsigned) _wtoi(value) : 1;
  Record(L"create %lx [%ls] [%ls] [%ls] %d", (unsigned long) (uintptr_t) host, a, b, c, flag);
#ifdef QARNO_FAIL_CREATE
  return 0;
#else
  return 1;
#endif
}

void __cdecl LoaderDelete(HWND host) { Record(L"delete %lx", (unsigned long) (uintptr_t) host); }

void __cdecl LoaderSetup(const wchar_t* key, const wchar_t* value) { Record(L"setup [%ls] [%ls]", key, value); }

int __cdecl LoaderUpdate(HWND host, unsigned elapsed) {
  ++sFrame;
  ++sUpdates;
  Record(L"update %u", sFrame);
  (void) host;
  (void) elapsed;
  return sRenderFrame != 0 && sFrame >= sRenderFrame;
}

void __cdecl LoaderRender(HWND host) {
  Record(L"render %u", sFrame);
#ifdef QARNO_NOOP
  (void) host;
  return;
#endif
  HDC dc = ::GetDC(host);
  RECT r;
  ::GetClientRect(host, &r);
  HBRUSH green = ::CreateSolidBrush(RGB(0, 255, 0));
  ::FillRect(dc, &r, green);
  ::DeleteObject(green);
  ::ReleaseDC(host, dc);
}

int __cdecl LoaderMessage(HWND host, unsigned message, unsigned wParam, int lParam) {
  (void) host;
  Record(L"message %u %u %d", message, wParam, lParam);
  return 1;
}

void __cdecl LoaderProgress() { Record(L"progress"); }

// Updates since the library was loaded (benchmarks count frames with it).
unsigned __cdecl LoaderUpdateCount() { return sUpdates; }
}
