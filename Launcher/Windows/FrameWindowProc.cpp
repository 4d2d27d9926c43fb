// The frame window procedure: the sender check, the shared hook, then
// closing, paint, hit-testing, buttons, the cursor and keeping the popup
// page in place.
// Painting is FrameWindowPaint.cpp, hit-testing and buttons
// FrameWindowInput.cpp.
#include <windows.h>
#include <windowsx.h>

#include "Launcher/Windows/FrameWindow.h"
#include "Platform/MessageSender.h"

namespace Qarno {

// The point a mouse message carries, in client coordinates; messages
// without one use the cursor position.
//
// WM_NCHITTEST is answered for the point it names, not for where the
// cursor is now. Deliberate: that is the message's contract, and the two
// differ when the cursor has moved on since the system queued the test, or
// when a program asks about a point of its own (WindowFromPoint, a tool,
// a test).
static POINT MessagePoint(HWND window, UINT message, LPARAM lParam) {
  POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_NCHITTEST:
      ::ScreenToClient(window, &p);
      return p;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return p;
    default:
      ::GetCursorPos(&p);
      ::ScreenToClient(window, &p);
      return p;
  }
}

LRESULT CALLBACK FrameWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Platform::AdmitMessage(window, message, wParam, lParam)) return 0;
  FrameWindow* frame = FromHandle(window);
  if (frame == _null) return ::DefWindowProcW(window, message, wParam, lParam);

  if (sMessageHook != _null) {
    FrameMessage record;
    record.mMessage = message;
    record.mWParam = (_dword) wParam;
    record.mLParam = (int32_t) lParam;
    record.mFrame = frame;
    if (sMessageHook(&record)) return 0;
  }

  POINT p = MessagePoint(window, message, lParam);
  switch (message) {
    case WM_CLOSE:
      // Ends the running message loop; default processing destroys the window.
      ::PostQuitMessage(0);
      break;
    case WM_NCPAINT:
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      frame->Paint();
      break;
    case WM_NCHITTEST:
      return frame->TrackButtons(p) ? HTCLIENT : HTCAPTION;
    case WM_MOUSEMOVE:
      if (frame->mPressedButton >= 0) frame->TrackButtons(p);
      break;
    case WM_LBUTTONDOWN:
      frame->PressButton(p);
      break;
    case WM_LBUTTONUP:
      frame->ReleaseButton(p);
      break;
    case WM_CAPTURECHANGED:
      if ((HWND) lParam != window) frame->CancelPress();
      break;
    case WM_ACTIVATE:
      if (wParam == 0) break;
      // fall through
    case WM_MOVE:
    case WM_MOUSEACTIVATE:
      if (frame->mChild != _null && frame->mFollowChild) PlaceChild(frame, frame->mChild);
      break;
    case WM_SETCURSOR:
      if (frame->SetButtonCursor(p)) return TRUE;
      break;
    case WM_NCDESTROY:
      // Gone without the frame window (a close, say): no stale handle stays.
      frame->mHandle = _null;
      frame->mPressedButton = -1;
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace Qarno
