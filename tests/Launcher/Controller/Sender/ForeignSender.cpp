// A second program for the controller tests: plays any program on the
// desktop that talks to a running launcher.
//
//   ForeignSender.exe <launcher process id> <report file>
//
// It finds every window of the launcher's own classes (main, frame and web
// windows), top level and child, shown or hidden, and sends
// (SendMessageTimeout) and posts every message number from 0x400 to 0x600,
// but the two that other programs send by protocol, with wParam and lParam
// both 0, 1, 0xFFFFFFFF and an address that is valid here and not in the
// launcher (one thread per window). Then it asks every window for an
// answer once more, and last sends the protocol messages themselves: the
// tray icon's left click to the main window (posted, as the notification
// area does) and the close request (sent).
//
// The report (UTF-16LE) has a line "window <hex handle> <class>" for every
// window swept, "address <hex>" for the address used, "swept in <n> ms"
// and "answered <n> of <m>". Exit code 0 when every window answered;
// 2 bad arguments, 3 no address that is valid only here, 4 a window that did
// not answer, 5 no launcher window found. Test code only.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const UINT _TRAY = 0x442;         // the notification area's callback
const UINT _NOTIFY_CLOSE = 0x444;  // "end the launcher"

struct Found {
  DWORD mProcess;
  std::vector<HWND> mWindows;
};

// The launcher's own window classes; the windows of the system's and the
// browser's classes inside them are theirs.
bool IsLauncherWindow(HWND window, DWORD process) {
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return owner == process && (wcscmp(name, L"Qarno Main Window") == 0 || wcscmp(name, L"Qarno Frame Window") == 0 ||
                              wcscmp(name, L"Qarno Web Window") == 0);
}

BOOL CALLBACK Collect(HWND window, LPARAM data) {
  Found* found = reinterpret_cast<Found*>(data);
  if (IsLauncherWindow(window, found->mProcess)) found->mWindows.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectTop(HWND window, LPARAM data) {
  Collect(window, data);
  // Every descendant: pages inside the main window, the game window.
  ::EnumChildWindows(window, Collect, data);
  return TRUE;
}

// A block valid in this program and not in the launcher, holding what the
// launcher's messages would point at: a text, and a record of two values
// and two text addresses.
void* ForeignAddress(HANDLE launcher) {
  for (UINT_PTR at = 0x20000000; at < 0x70000000; at += 0x01000000) {
    // Free or only reserved there: any access to it is a fault.
    MEMORY_BASIC_INFORMATION there = {};
    if (::VirtualQueryEx(launcher, (void*) at, &there, sizeof(there)) == 0 || there.State == MEM_COMMIT) continue;
    void* block = ::VirtualAlloc((void*) at, 0x10000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) continue;
    if (block != (void*) at) {
      ::VirtualFree(block, 0, MEM_RELEASE);
      continue;
    }
    wchar_t* text = (wchar_t*) ((char*) block + 0x100);
    lstrcpyW(text, L"from another program");
    UINT_PTR* record = (UINT_PTR*) block;
    record[0] = 7;
    record[1] = 9;
    record[2] = (UINT_PTR) text;
    record[3] = (UINT_PTR) text;
    return block;
  }
  return nullptr;
}

UINT_PTR sAddress = 0;

// Every message number of the range but the protocol ones, to one window,
// with each value in wParam and lParam.
DWORD WINAPI Sweep(void* target) {
  HWND window = (HWND) target;
  const UINT_PTR values[] = {0, 1, 0xFFFFFFFF, sAddress};
  DWORD_PTR answer = 0;
  for (UINT message = 0x400; message <= 0x600; ++message) {
    if (message == _TRAY || message == _NOTIFY_CLOSE) continue;
    for (UINT_PTR value : values) {
      ::PostMessageW(window, message, value, (LPARAM) value);
      ::SendMessageTimeoutW(window, message, value, (LPARAM) value, SMTO_ABORTIFHUNG, 2000, &answer);
    }
  }
  return 0;
}

HWND MainWindow(const std::vector<HWND>& windows) {
  for (HWND window : windows) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (wcscmp(name, L"Qarno Main Window") == 0 && ::GetParent(window) == nullptr) return window;
  }
  return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  DWORD process = wcstoul(argv[1], nullptr, 10);
  FILE* report = _wfopen(argv[2], L"wb");
  if (report == nullptr) return 2;
  HANDLE launcher = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, process);
  void* address = launcher != nullptr ? ForeignAddress(launcher) : nullptr;
  if (address == nullptr) return 3;

  Found found = {process, {}};
  ::EnumWindows(CollectTop, (LPARAM) &found);
  if (found.mWindows.empty()) return 5;
  std::wstring text;
  wchar_t line[160];
  for (HWND window : found.mWindows) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    swprintf(line, 160, L"window %lx %ls\n", (unsigned long) (UINT_PTR) window, name);
    text += line;
  }
  swprintf(line, 160, L"address %lx\n", (unsigned long) (UINT_PTR) address);
  text += line;

  // One thread per window: the launcher answers one send while the next
  // is on its way.
  sAddress = (UINT_PTR) address;
  DWORD begin = ::GetTickCount();
  std::vector<HANDLE> threads;
  for (HWND window : found.mWindows) threads.push_back(::CreateThread(nullptr, 0, Sweep, window, 0, nullptr));
  for (HANDLE thread : threads) {
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
  }
  swprintf(line, 160, L"swept in %lu ms\n", (unsigned long) (::GetTickCount() - begin));
  text += line;

  DWORD_PTR answer = 0;
  size_t answered = 0;
  for (HWND window : found.mWindows)
    if (::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer)) ++answered;
  swprintf(line, 160, L"answered %u of %u\n", (unsigned) answered, (unsigned) found.mWindows.size());
  text += line;

  // What other programs send by protocol still reaches the launcher (the
  // click hides the launcher's windows, the video window goes).
  HWND main = MainWindow(found.mWindows);
  if (main != nullptr) {
    ::PostMessageW(main, _TRAY, 0, WM_LBUTTONDOWN);
    ::SendMessageTimeoutW(main, _NOTIFY_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
  }
  fwrite(text.data(), sizeof(wchar_t), text.size(), report);
  fclose(report);
  return answered == found.mWindows.size() ? 0 : 4;
}
