// The main window's drawing: the border, the caption band (images, icon,
// title, caption items) and the logo shown while a page loads.
//
// Design note: the band is composed in an off-screen bitmap as wide as the
// window and as high as the caption image plus the top inset (GDI+ drawing
// on its pixels, the title through GDI in between), then copied to the
// window DC in one blit, so nothing flickers while it is built. The border
// is drawn directly: it is four plain fills.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Windows/MainWindow.h"

#include "Launcher/Graphics/MemoryImage.h"
#include "Launcher/Graphics/OffscreenBitmap.h"
#include "Launcher/Graphics/ScriptColor.h"
#include "Platform/Window.h"

namespace Qarno {

void MainWindow::DrawBorder(HDC dc, int width, int height, int border, _dword color) {
  HBRUSH brush = ::CreateSolidBrush(GdiColor(color));
  RECT sides[4] = {{0, 0, width, border},
                   {0, 0, border, height},
                   {width - border, 0, width, height},
                   {0, height - border, width, height}};
  for (const RECT& side : sides) ::FillRect(dc, &side, brush);
  ::DeleteObject(brush);
}

static void DrawNatural(Gdiplus::Graphics& graphics, Gdiplus::Image* image, int x, int y) {
  if (image == _null) return;
  graphics.DrawImage(image, x, y, (INT) image->GetWidth(), (INT) image->GetHeight());
}

void MainWindow::DrawCaption(OffscreenBitmap& band, int width, int top, StringPtr title) {
  int t = top;
  int iconWidth = 0;
  {
    Gdiplus::Graphics* surface = band.NewGraphics();
    if (surface == _null) return;
    Gdiplus::Graphics& graphics = *surface;
    SetSkinDrawing(graphics);
    int wl = ImageWidth(mCaptionLeft);
    int wm = ImageWidth(mCaptionMiddle);
    int wr = ImageWidth(mCaptionRight);
    DrawNatural(graphics, mCaptionLeft, t, t);
    if (mCaptionMiddle != _null && wm > 0) {
      int n = (width - 2 * t - wr - wl) / wm + 1;
      for (int i = 0; i < n; ++i) DrawNatural(graphics, mCaptionMiddle, t + wl + i * wm, t);
    }
    DrawNatural(graphics, mCaptionRight, width - wr - t, t);
    DrawNatural(graphics, mCaptionIcon, t + 4, t + 4);
    iconWidth = ImageWidth(mCaptionIcon);
    delete surface;  // before GDI draws the title
  }
  if (mTitleFont.Length() == 0) return;
  HDC dc = band.GetDC();
  LOGFONTW face = {};
  String::CopyWide(face.lfFaceName, mTitleFont.GetData(), LF_FACESIZE - 1);  // at most 31 characters
  HFONT font = ::CreateFontIndirectW(&face);
  HGDIOBJ old = ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, GdiColor(mTitleColor));
  RECT box = {iconWidth + t + 8, t + 4, width - 2 * t, t + mMenuTop};
  ::DrawTextW(dc, title.GetData(), -1, &box, 0);
  ::SelectObject(dc, old);
  ::DeleteObject(font);
}

void MainWindow::PaintNonClient() {
  HWND window = mHandle;
  HDC dc = ::GetWindowDC(window);
  if (dc == _null) return;
  RECT wr;
  ::GetWindowRect(window, &wr);
  int w = wr.right - wr.left;
  int h = wr.bottom - wr.top;
  int state;
  int t;
  if (Platform::IsMaximized(window)) {
    state = _STATE_MAXIMIZED;
    TITLEBARINFO info = {};
    info.cbSize = sizeof(info);
    ::GetTitleBarInfo(window, &info);
    t = info.rcTitleBar.top - wr.top;
  } else {
    state = _STATE_NORMAL;
    t = mBorderWidth;
    DrawBorder(dc, w, h, mBorderWidth, mBorderColor);
  }
  int hc = ImageHeight(mCaptionLeft);
  // The window's own text, read as stored: asking the window (WM_GETTEXT)
  // would go through the message hook to the game, which may claim the
  // message and leave the title empty.
  wchar_t title[1024];
  int length = ::InternalGetWindowText(window, title, 1024);
  title[length > 0 ? length : 0] = 0;

  OffscreenBitmap band(dc, w, hc + t);
  if (band.IsValid()) {
    DrawCaption(band, w, t, title);
    Gdiplus::Graphics* graphics = band.NewGraphics();
    if (graphics != _null) {
      SetSkinDrawing(*graphics);
      if (mButtons.Length() > 0) {
        DrawRightItems(*graphics, mButtons, t, w - t, mItemSpacing, state, mItemFont, mItemFontSize, mItemColor);
      }
      if (mLeftItems.Length() > 0) {
        DrawLeftItems(*graphics, mLeftItems, mMenuTop + t, mMenuLeft + t, mItemSpacing, state, mItemFont,
                      mItemFontSize, mItemColor);
      }
      if (mRightItems.Length() > 0) {
        DrawRightItems(*graphics, mRightItems, mMenuTop + t, w - mMenuRight - t, mItemSpacing, state, mItemFont,
                       mItemFontSize, mItemColor);
      }
      delete graphics;
    }
    int o = state == _STATE_MAXIMIZED ? 0 : mBorderWidth;
    ::BitBlt(dc, o, o, w - 2 * o, hc + t, band.GetDC(), o, o, SRCCOPY);
  }
  ::ReleaseDC(window, dc);
}

void MainWindow::PaintLogo(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(window, &paint);
  RECT client;
  ::GetClientRect(window, &client);
  ::FillRect(dc, &client, (HBRUSH) ::GetStockObject(WHITE_BRUSH));
  RECT wr;
  ::GetWindowRect(window, &wr);
  int w = ImageWidth(mLogo);
  int h = ImageHeight(mLogo);
  // Centred on the outer size, as the skins are drawn for.
  int x = (wr.right - wr.left) / 2 - w / 2;
  int y = (wr.bottom - wr.top) / 2 - h / 2;
  {
    Gdiplus::Graphics graphics(dc);
    SetSkinDrawing(graphics);
    if (w > 0) graphics.DrawImage(mLogo, x, y, w, h);
  }
  ::EndPaint(window, &paint);
}

}  // namespace Qarno
