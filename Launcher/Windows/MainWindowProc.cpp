// The main window's procedure: which message goes to the non-client paint,
// the caption items, the layout and the commands, and the tail through
// which everything else reaches the controller's hook.
//
// Design note: the record is the one in Engine::mWindow, not the message's
// window: the class is shared with the game window, which is a child of a
// page inside the main window, so its messages arrive here too. "Own"
// tests keep the main window's look to the main window itself, while the
// game window's messages still reach the hook (the controller passes them
// on to the game).
#include <windows.h>

#include "Launcher/Windows/MainWindow.h"

#include "Platform/MessageSender.h"
#include "Platform/Window.h"

namespace Qarno {

// The messages up to the hook: the hook, else default processing; an
// unhandled WM_CLOSE releases the menu bar and everything with it and quits.
static LRESULT PassOn(MainWindow& r, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  int answer = Platform::OfferToHook(r, message, wParam, lParam);
  if (answer > 0) return 0;
  if (answer == 0 && message == WM_CLOSE) {
    // Without a menu bar the items and images stay (the record keeps them).
    if (r.mMenu != _null) r.ReleaseResources();
    ::PostQuitMessage(0);
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// Caption-item tracking for the non-client mouse messages: buttons, then
// the left group, then the right group, with one point.
static bool TrackCaptionItems(MainWindow& r, UINT message, LPARAM lParam) {
  RECT wr;
  ::GetWindowRect(r.mHandle, &wr);
  POINT p = {(short) LOWORD(lParam) - wr.left, (short) HIWORD(lParam) - wr.top};
  int state = r.GetCaptionState();
  HDC dc = ::GetWindowDC(r.mHandle);
  bool handled = MainWindow::TrackItems(dc, r, r.mButtons, message, p, state);
  handled = MainWindow::TrackItems(dc, r, r.mLeftItems, message, p, state) || handled;
  handled = MainWindow::TrackItems(dc, r, r.mRightItems, message, p, state) || handled;
  ::ReleaseDC(r.mHandle, dc);
  return handled;
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Platform::AdmitMessage(window, message, wParam, lParam)) return 0;
  MainWindow* record = static_cast<MainWindow*>(GetEngine()->mWindow);
  if (record == _null) return ::DefWindowProcW(window, message, wParam, lParam);
  MainWindow& r = *record;
  bool custom = r.IsCustomCaption();
  bool own = window == r.mHandle;

  switch (message) {
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      if (!custom) break;
      if (message == WM_NCACTIVATE) {
        // Never repainted in the inactive look.
        if (wParam == 0) return 1;
        if (!own) break;
      }
      r.PaintNonClient();
      return 0;
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCMOUSELEAVE:
      if (custom && own && TrackCaptionItems(r, message, lParam)) return 0;
      break;
    case WM_NCHITTEST:
      return r.HitTest(window, wParam, lParam);
    case WM_SIZE:
      if (own && wParam == SIZE_MAXIMIZED && custom && r.mResizable && ::IsWindowVisible(window)) r.FitToWorkArea();
      break;
    case WM_ERASEBKGND:
      return 0;
    case WM_PAINT:
      if (r.mLogo != _null && r.mShowLogo) r.PaintLogo(window);
      break;
    case WM_GETMINMAXINFO:
      if (own && r.mMinWidth != 0 && r.mMinHeight != 0) {
        MINMAXINFO* info = (MINMAXINFO*) lParam;
        info->ptMinTrackSize.x = r.mMinWidth;
        info->ptMinTrackSize.y = r.mMinHeight;
      }
      break;
    case WM_NCCALCSIZE:
      if (custom && wParam == TRUE && own) r.AdjustNonClientSize((NCCALCSIZE_PARAMS*) lParam);
      break;
    case WM_NCLBUTTONDBLCLK:
      if (own && custom && r.OnCaptionDoubleClick(lParam)) return 0;
      break;
    case WM_CONTEXTMENU:
    case WM_NCRBUTTONDOWN:
      if (!custom) break;
      // No system menu under the custom caption.
      ::SendMessageW(r.mHandle, WM_CANCELMODE, 0, 0);
      return 1;
    case WM_NCDESTROY:
      // Gone without the record's doing (an unhandled close, say): the
      // record forgets it, so that nothing is later done to a dead handle
      // and the window can be made again. The game window shares the class
      // and keeps its own record.
      if (own) r.mHandle = _null;
      break;
    case WM_COMMAND:
      if (r.mOnCommand == _null) break;
      for (_dword i = 0; i < r.mCommands.Length(); ++i) {
        if (r.mCommands[i].mId != (_dword) wParam) continue;
        // A copy: the command may change the menu.
        MenuCommand command = r.mCommands[i];
        r.mOnCommand(command.mId, command.mText, command.mArgument);
        break;
      }
      break;
    default:
      break;
  }
  return PassOn(r, window, message, wParam, lParam);
}

}  // namespace Qarno
