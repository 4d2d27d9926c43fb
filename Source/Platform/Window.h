// The engine window procedure and the windows it serves.
//
// A WindowRecord is a static object of its owner: the handle of its window
// and three callbacks. The registry slot Engine::mWindow names the record
// that MainWindowProc serves (the launcher's main window in this program);
// the engine itself owns the game-window record, whose window
// CreateMainWindow makes as a child of a host window, and in which the game
// loader draws. All of it runs on the UI thread.
#pragma once

#include <windows.h>

#include "Common/Engine.h"

namespace Qarno {

// The three words a message hook receives; a hook serves one window.
struct WindowMessage {
  _dword mMessage;
  _dword mWParam;
  int32_t mLParam;
};

struct WindowRecord {
  HWND mHandle = _null;
  // Called once the window exists; false makes the creation fail.
  bool (*mOnCreated)() = _null;
  // Called by the owner just before it destroys the window.
  void (*mOnDestroyed)() = _null;
  // True = handled.
  bool (*mMessageHook)(WindowMessage* message) = _null;

  // Owner's teardown: only while a window exists, calls mOnDestroyed,
  // destroys the window and clears mHandle.
  void DestroyWindow();
};

// The name of the engine window class, shared with the launcher's main
// window; whichever registration comes first fixes the procedure.
extern const wchar_t* const _MAIN_WINDOW_CLASS;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace Platform {

// Offers a message to the record's hook the way every window of the engine
// class does: WM_SETCURSOR aimed at the record's own window only while the
// cursor is over its client area. 1 = handled; 0 = offered and not
// handled (the caller's own unhandled path, e.g. the quit on WM_CLOSE);
// -1 = no hook, or an unhandled cursor message of the own window: default
// processing only.
int OfferToHook(const WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam);

// Registers a window class of the program module the way the engine's
// windows are: CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, icon IDI_WINLOGO,
// cursor IDC_ARROW, no background brush. False when it fails (a class of
// that name exists already: the first registration keeps its procedure).
bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure);

// The engine-owned record of the game window.
WindowRecord& GetGameWindowRecord();

// Makes the game window: a visible child of `parent` of class
// _MAIN_WINDOW_CLASS, records the calling thread as the main thread, and
// answers the record's mOnCreated (true without one). False without a log
// line when the window cannot be made (a null parent) or the callback
// refuses; a refused window stays in place with its handle in the record.
bool CreateMainWindow(const wchar_t* title, HWND parent, int x, int y, int width, int height);

// Sends WM_SETICON (ICON_BIG) with the program's icon resource 101.
void SetWindowIcon(HWND window);
// Posts WM_QUIT (0, 0) to the calling thread's queue.
void PostQuit();
bool IsMinimized(HWND window);
bool IsMaximized(HWND window);

}  // namespace Platform
}  // namespace Qarno
