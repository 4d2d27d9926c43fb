// The main window's non-client geometry: hit-testing of the custom
// caption, the client rectangle below the caption band (normal and
// maximised), the maximised size on the work area and the caption
// double-click.
//
// Design note: WM_NCCALCSIZE moves the proposed rectangle before the
// default processing subtracts the standard frame and caption, so that the
// client area starts right below a band as high as the left caption image
// (plus the border) and a border of mBorderWidth shows on the other sides;
// maximised, the band lies at the top of the work area and no border shows.
#include <windows.h>

#include "Launcher/Windows/MainWindow.h"

#include "Launcher/Graphics/MemoryImage.h"
#include "Platform/Window.h"

namespace Qarno {

static RECT TitleBar(HWND window) {
  TITLEBARINFO info = {};
  info.cbSize = sizeof(info);
  if (!::GetTitleBarInfo(window, &info)) return RECT{0, 0, 0, 0};
  return info.rcTitleBar;
}

LRESULT MainWindow::HitTest(HWND window, WPARAM wParam, LPARAM lParam) {
  LRESULT hit = ::DefWindowProcW(window, WM_NCHITTEST, wParam, lParam);
  if (window != mHandle || !IsCustomCaption()) return hit;
  // The system caption buttons are not drawn under the custom caption.
  if (hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE) return HTCAPTION;
  // The band is taller than the system caption: below it the default
  // answer is "nowhere", which takes the mouse away from the caption items
  // (and the band would not drag). Above the client area it is caption.
  if (hit == HTNOWHERE) {
    RECT client;
    ::GetClientRect(window, &client);
    ::MapWindowPoints(window, HWND_DESKTOP, (POINT*) &client, 2);
    RECT outer;
    ::GetWindowRect(window, &outer);
    POINT p = {(short) LOWORD(lParam), (short) HIWORD(lParam)};
    if (::PtInRect(&outer, p) && p.y < client.top) return HTCAPTION;
  }
  return hit;
}

void MainWindow::AdjustNonClientSize(NCCALCSIZE_PARAMS* params) {
  int fx = ::GetSystemMetrics(mResizable ? SM_CXFRAME : SM_CXFIXEDFRAME);
  int fy = ::GetSystemMetrics(mResizable ? SM_CYFRAME : SM_CYFIXEDFRAME);
  int b = mBorderWidth;
  int hc = ImageHeight(mCaptionLeft);
  RECT tb = TitleBar(mHandle);
  if (tb.bottom - tb.top != 0) mCaptionExtra = hc + b - fy - (tb.bottom - tb.top);
  RECT& proposed = params->rgrc[0];
  if (Platform::IsMaximized(mHandle)) {
    proposed.top += fy - b + mCaptionExtra;
  } else {
    proposed.top += mCaptionExtra;
    proposed.left -= fx - b;
    proposed.right += fx - b;
    proposed.bottom += fx - b;
  }
}

void MainWindow::FitToWorkArea() {
  int cx = ::GetSystemMetrics(SM_CXFRAME);
  int cy = ::GetSystemMetrics(SM_CYFRAME);
  RECT work;
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  HMONITOR monitor = ::MonitorFromWindow(mHandle, MONITOR_DEFAULTTOPRIMARY);
  if (monitor != _null && ::GetMonitorInfoW(monitor, &info)) {
    work = info.rcWork;
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  }
  ::SetWindowPos(mHandle, _null, work.left - cx, work.top - cy, (work.right + cx) - (work.left - cx),
                 (work.bottom + cy) - (work.top - cy), SWP_NOSENDCHANGING);
}

bool MainWindow::OnCaptionDoubleClick(LPARAM lParam) {
  RECT wr;
  ::GetWindowRect(mHandle, &wr);
  bool maximized = Platform::IsMaximized(mHandle);
  int limit = wr.top + (maximized ? TitleBar(mHandle).top - wr.top : mBorderWidth) + mMenuTop;
  // Below the top of the item row the double click does nothing.
  if ((short) HIWORD(lParam) > limit) return true;
  // Restored here: the default processing toggles only windows with a
  // maximise box, which the custom caption takes away.
  ::ShowWindow(mHandle, maximized ? SW_RESTORE : SW_MAXIMIZE);
  return true;
}

}  // namespace Qarno
