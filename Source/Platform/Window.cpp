/*
 * Creates the engine's main window as a child of a given parent and routes its messages. A single
 * file-wide record holds the window's handle and callbacks. The window procedure admits each
 * message first, then offers most of them to the record's hook, and passes what the hook did not
 * take to Windows.
 */
#include "Platform/Window.h"

#include "Platform/MainThread.h"
#include "Platform/MessageSender.h"

namespace Qarno {

const wchar_t* const _MAIN_WINDOW_CLASS = L"Qarno Main Window";

static WindowRecord sGameWindow;

WindowRecord& Platform::GetGameWindowRecord() { return sGameWindow; }

// The callback runs while the handle is still valid; clearing the handle afterwards makes a second
// call do nothing.
void WindowRecord::DestroyWindow() {
  if (mHandle == _null) return;
  if (mOnDestroyed) mOnDestroyed();
  ::DestroyWindow(mHandle);
  mHandle = _null;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Platform::AdmitMessage(window, message, wParam, lParam)) return 0;
  WindowRecord* record = GetEngine()->mWindow;
  if (record == _null) return ::DefWindowProcW(window, message, wParam, lParam);

  // Handled before the hook, which therefore never sees it: a click gives this child window the
  // keyboard focus.
  if (message == WM_MOUSEACTIVATE) {
    ::SetFocus(window);
    return MA_ACTIVATE;
  }
  int answer = Platform::OfferToHook(*record, message, wParam, lParam);
  if (answer > 0) return message == WM_IME_REQUEST ? 1 : 0;
  // Only a hook that declined (0) leads to a quit here; with no hook the answer is -1 and WM_CLOSE
  // just gets the default handling.
  if (answer == 0 && message == WM_CLOSE) ::PostQuitMessage(0);
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// Returns 1 when the hook took the message, 0 when it declined, and -1 when default handling
// should follow without counting as a refusal.
int Platform::OfferToHook(const WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam) {
  if (record.mMessageHook == _null) return -1;
  WindowMessage hooked = {message, (_dword) wParam, (int32_t) lParam};
  if (message == WM_SETCURSOR && (HWND) wParam == record.mHandle) {
    // The record's own window: only the client area goes to the hook.
    if (LOWORD(lParam) != HTCLIENT) return -1;
    return record.mMessageHook(&hooked) ? 1 : -1;
  }
  return record.mMessageHook(&hooked) ? 1 : 0;
}

bool Platform::RegisterWindowClass(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSW wc = {};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = procedure;
  wc.hInstance = ::GetModuleHandleW(_null);
  wc.hIcon = ::LoadIconW(_null, (LPCWSTR) IDI_WINLOGO);
  wc.hCursor = ::LoadCursorW(_null, (LPCWSTR) IDC_ARROW);
  wc.lpszClassName = name;
  return ::RegisterClassW(&wc) != 0;
}

bool Platform::CreateMainWindow(const wchar_t* title, HWND parent, int x, int y, int width,
                                int height) {
  SetMainThreadId(::GetCurrentThreadId());

  HINSTANCE instance = ::GetModuleHandleW(_null);
  Platform::RegisterWindowClass(_MAIN_WINDOW_CLASS, MainWindowProc);  // a later registration fails harmlessly
  Platform::GuardMessages(_null, _MAIN_WINDOW_CLASS);

  HWND window = ::CreateWindowExW(0, _MAIN_WINDOW_CLASS, title, WS_CHILD | WS_VISIBLE, x, y, width,
                                  height, parent, _null, instance, _null);
  // Stored only after creation returns, so messages sent during creation run before this record
  // has the new handle.
  sGameWindow.mHandle = window;
  if (window == _null) return false;
  ::MoveWindow(window, x, y, width, height, TRUE);
  return sGameWindow.mOnCreated ? sGameWindow.mOnCreated() : true;
}

void Platform::SetWindowIcon(HWND window) {
  HICON icon = ::LoadIconW(::GetModuleHandleW(_null), MAKEINTRESOURCEW(101));
  ::SendMessageW(window, WM_SETICON, ICON_BIG, (LPARAM) icon);
}

void Platform::PostQuit() { ::PostMessageW(_null, WM_QUIT, 0, 0); }

static UINT ShowState(HWND window) {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof(placement);
  // On failure 0 equals SW_HIDE, so both queries below answer false.
  if (!::GetWindowPlacement(window, &placement)) return 0;
  return placement.showCmd;
}

bool Platform::IsMinimized(HWND window) { return ShowState(window) == SW_SHOWMINIMIZED; }
bool Platform::IsMaximized(HWND window) { return ShowState(window) == SW_SHOWMAXIMIZED; }

}  // namespace Qarno
