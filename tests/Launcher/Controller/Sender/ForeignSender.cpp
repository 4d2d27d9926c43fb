// A second program for the controller tests: plays an outside program that
// sends and posts the launcher's pointer-carrying messages with garbage
// addresses to the main window named on its command line (as a hex handle),
// then the harmless close request last. Test code only.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  HWND target = (HWND) (UINT_PTR) wcstoul(argv[1], nullptr, 16);
  if (!IsWindow(target)) return 3;
  const UINT invoke = WM_USER + 0x3e, hall = 0x501, name = 0x4C9;
  const WPARAM garbage[] = {0x12345678, 0xDEADBEEF, 0x10};
  DWORD_PTR answer = 0;
  for (WPARAM w : garbage) {
    SendMessageTimeoutW(target, invoke, w, (LPARAM) 0xDEADBEEF, SMTO_ABORTIFHUNG, 5000, &answer);
    SendMessageTimeoutW(target, hall, w, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    SendMessageTimeoutW(target, name, w, 1, SMTO_ABORTIFHUNG, 5000, &answer);
    PostMessageW(target, invoke, w, (LPARAM) 0xDEADBEEF);
    PostMessageW(target, hall, w, 0);
    PostMessageW(target, name, w, 1);
  }
  // Still answering: the launcher survived everything above.
  if (!SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer)) return 4;
  return 0;
}
