// The frame window's painting.
//
// Design note. Both paints draw the same things in the same order: the
// background stretched to the window, every button, every label, every
// progress bar. Kinds 1 and 2 draw straight onto the paint DC. Kind 0 has
// no DC to draw on: a per-pixel-alpha layered window shows only what
// UpdateLayeredWindow is given, so its picture is composed in a 32-bit
// premultiplied off-screen bitmap (GDI+ works on its pixels, so the
// background's and the buttons' alpha survive; labels, which GDI draws
// without alpha, are laid on through a coverage mask) and handed over whole, with
// the window's screen position and size. That is why every change of a
// kind-0 window (a button's hover or press, a progress step) runs the whole
// layered paint: drawing on its window DC would show nothing. On the other
// kinds a progress step is drawn on the window DC at once (the bar covers
// its rectangle), and a button's new state repaints its rectangle.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Windows/FrameWindow.h"

#include "Launcher/Graphics/OffscreenBitmap.h"

namespace Qarno {

// Background and buttons through one GDI+ surface.
static void DrawImages(Gdiplus::Graphics& graphics, Gdiplus::Image* background, int width, int height,
                       const Array<FrameButton>& buttons) {
  if (background != _null) graphics.DrawImage(background, 0, 0, width, height);
  for (_dword i = 0; i < buttons.Length(); ++i) buttons[i].Draw(graphics);
}

void FrameWindow::Paint() {
  if (mHandle == _null) return;
  if (mKind == _LAYERED) {
    PaintLayered();
    return;
  }
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(mHandle, &paint);
  if (dc != _null) PaintWindow(dc);
  ::EndPaint(mHandle, &paint);
}

void FrameWindow::Redraw() {
  if (mHandle == _null) return;
  if (mKind == _LAYERED) {
    PaintLayered();
    return;
  }
  ::InvalidateRect(mHandle, _null, FALSE);
  ::UpdateWindow(mHandle);
}

void FrameWindow::PaintWindow(HDC dc) {
  RECT window;
  ::GetWindowRect(mHandle, &window);
  {
    Gdiplus::Graphics graphics(dc);
    DrawImages(graphics, mBackground, window.right - window.left, window.bottom - window.top, mButtons);
  }
  for (_dword i = 0; i < mLabels.Length(); ++i) mLabels[i].Draw(dc);
  for (_dword i = 0; i < mProgressBars.Length(); ++i) mProgressBars[i].Draw(dc);
}

void FrameWindow::PaintLayered() {
  RECT window;
  ::GetWindowRect(mHandle, &window);
  int width = window.right - window.left;
  int height = window.bottom - window.top;
  HDC windowDC = ::GetDC(mHandle);
  {
    OffscreenBitmap picture(windowDC, width, height);
    if (picture.IsValid()) {
      Gdiplus::Graphics* graphics = picture.NewGraphics();
      if (graphics != _null) {
        DrawImages(*graphics, mBackground, width, height, mButtons);
        delete graphics;
      }
      for (_dword i = 0; i < mLabels.Length(); ++i) mLabels[i].DrawLayered(picture);
      for (_dword i = 0; i < mProgressBars.Length(); ++i) mProgressBars[i].Draw(picture.GetDC());
      ::GdiFlush();

      LONG exStyle = ::GetWindowLongW(mHandle, GWL_EXSTYLE);
      if ((exStyle & WS_EX_LAYERED) == 0) ::SetWindowLongW(mHandle, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
      POINT position = {window.left, window.top};
      SIZE size = {width, height};
      POINT source = {0, 0};
      BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      ::UpdateLayeredWindow(mHandle, _null, &position, &size, picture.GetDC(), &source, 0, &blend, ULW_ALPHA);
    }
  }
  ::ReleaseDC(mHandle, windowDC);
}

void FrameWindow::RedrawButton(_dword index) {
  if (mHandle == _null || !mButtons.IsIndexValid(index)) return;
  if (mKind == _LAYERED) {
    PaintLayered();
    return;
  }
  // Background and everything else under the button are drawn again with
  // it, so a state whose image is translucent or empty shows over the
  // window, not over the previous state's image.
  ::InvalidateRect(mHandle, &mButtons[index].mRect, FALSE);
  ::UpdateWindow(mHandle);
}

void FrameWindow::RedrawProgressBar(_dword index) {
  if (mHandle == _null || !mProgressBars.IsIndexValid(index)) return;
  if (mKind == _LAYERED) {
    PaintLayered();
    return;
  }
  HDC dc = ::GetDC(mHandle);
  mProgressBars[index].Draw(dc);
  ::ReleaseDC(mHandle, dc);
}

}  // namespace Qarno
