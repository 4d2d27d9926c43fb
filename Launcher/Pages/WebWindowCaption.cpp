// The own caption of the caption web windows (kinds 3 and 4): the message
// handling after the browser events, the non-client layout and painting
// (border, stretched caption image, title, close button with its hover
// look), and kind 4's clamp inside its parent.
//
// The caption is painted over the system's title bar on the window DC;
// WM_NCCALCSIZE makes the non-client area exactly the border all round and
// the caption image's height on top, so the client area (the page) starts
// below the image.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Common/Log.h"
#include "Launcher/Graphics/OffscreenBitmap.h"
#include "Launcher/Pages/WebWindow.h"
#include "Platform/Window.h"

namespace Qarno {

namespace {

COLORREF GdiColor(_dword rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

int TitleBarHeight(HWND window) {
  TITLEBARINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetTitleBarInfo(window, &info)) return 0;
  return info.rcTitleBar.bottom - info.rcTitleBar.top;
}

int ImageHeight(Gdiplus::Image* image) { return image ? (int) image->GetHeight() : 0; }

// Draws `image` stretched to (x, y, width, height) of a window DC. GDI+ is
// given a copy of that piece to draw on, which then goes back with one
// blit: a Graphics made on a window DC may be clipped to the client
// area's size, which would cut off the non-client painting. Edge pixels
// are mirrored, not blended with the transparent outside.
void DrawStretched(HDC dc, Gdiplus::Image* image, int x, int y, int width, int height) {
  OffscreenBitmap piece(dc, width, height);
  if (!piece.IsValid()) return;
  BitBlt(piece.GetDC(), 0, 0, width, height, dc, x, y, SRCCOPY);
  if (Gdiplus::Graphics* graphics = piece.NewGraphics()) {
    Gdiplus::ImageAttributes edges;
    edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics->DrawImage(image, Gdiplus::Rect(0, 0, width, height), 0, 0, (INT) image->GetWidth(),
                        (INT) image->GetHeight(), Gdiplus::UnitPixel, &edges);
    delete graphics;
  }
  BitBlt(dc, x, y, width, height, piece.GetDC(), 0, 0, SRCCOPY);
}

}  // namespace

bool WebWindow::IsOverClose(LPARAM screenPoint) const {
  RECT window;
  GetWindowRect(mHandle, &window);
  int x = (short) LOWORD(screenPoint) - window.left;
  int y = (short) HIWORD(screenPoint) - window.top;
  return x > mCloseRect.left && x < mCloseRect.right && y > mCloseRect.top && y < mCloseRect.bottom;
}

void WebWindow::CalcCaptionSize(NCCALCSIZE_PARAMS* sizes) {
  int captionHeight = ImageHeight(mCaptionImage);
  int titleHeight = TitleBarHeight(mHandle);
  int extra = titleHeight > 0 ? mBorderWidth - titleHeight + captionHeight - GetSystemMetrics(SM_CYFIXEDFRAME) : 0;
  int frame = GetSystemMetrics(SM_CXFIXEDFRAME) - mBorderWidth;
  RECT& proposed = sizes->rgrc[0];
  proposed.left -= frame;
  proposed.right += frame;
  proposed.bottom += frame;
  proposed.top += extra;
}

// Kind 4 stays inside its parent: 50 pixels below its top edge (60 and 10
// from the other edges beside a maximised parent).
void WebWindow::ClampToParent(WINDOWPOS* position) {
  RECT parent;
  if (!GetWindowRect(mParent, &parent)) return;
  int margin = Platform::IsMaximized(mParent) ? 10 : 0;
  if (position->x < parent.left + margin) position->x = parent.left + margin;
  if (position->x + mWidth > parent.right - margin) position->x = parent.right - margin - mWidth;
  if (position->y < parent.top + margin + 50) position->y = parent.top + margin + 50;
  if (position->y + mHeight + margin > parent.bottom) position->y = parent.bottom - mHeight - margin;
}

void WebWindow::PaintCloseButton(HDC dc, bool hover) {
  Gdiplus::Image* image = hover ? mCloseHoverImage : mCloseImage;
  if (!image) return;
  RECT window;
  GetWindowRect(mHandle, &window);
  int width = (int) image->GetWidth(), height = (int) image->GetHeight();
  int x = (window.right - window.left) - mCloseRight - mBorderWidth - width;
  int y = mCloseTop + mBorderWidth;
  SetRect(&mCloseRect, x, y, x + width, y + height);
  DrawStretched(dc, image, x, y, width, height);
}

void WebWindow::PaintCaption(bool hover) {
  HDC dc = GetWindowDC(mHandle);
  if (!dc) return;
  RECT window;
  GetWindowRect(mHandle, &window);
  int w = window.right - window.left, h = window.bottom - window.top, b = mBorderWidth;
  HBRUSH border = CreateSolidBrush(GdiColor(mBorderColor));
  RECT edges[4] = {{0, 0, w, b}, {0, 0, b, h}, {w - b, 0, w, h}, {0, h - b, w, h}};
  for (const RECT& edge : edges) FillRect(dc, &edge, border);
  DeleteObject(border);

  int captionHeight;
  if (mCaptionImage) {
    captionHeight = ImageHeight(mCaptionImage);
    DrawStretched(dc, mCaptionImage, b, b, w - 2 * b, captionHeight);
  } else {
    captionHeight = TitleBarHeight(mHandle);
    if (captionHeight <= 0) captionHeight = 27;
  }
  wchar_t title[1024];
  if (!GetWindowTextW(mHandle, title, 1024)) title[0] = 0;
  HFONT font = _null, oldFont = _null;
  if (mCaptionFont.Length() > 0) {
    LOGFONTW face = {};
    String::CopyWide(face.lfFaceName, mCaptionFont.GetData(), LF_FACESIZE - 1);
    font = CreateFontIndirectW(&face);
    if (font) oldFont = (HFONT) SelectObject(dc, font);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GdiColor(mCaptionTextColor));
  RECT textRect = {b + 8, b + 4, w - 2 * b, captionHeight + b};
  DrawTextW(dc, title, -1, &textRect, 0);
  if (font) {
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
  PaintCloseButton(dc, hover);
  ReleaseDC(mHandle, dc);
}

LRESULT WebWindow::CaptionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  bool own = window == mHandle;
  switch (message) {
    case WM_QARNO_NEWMSG:
      if (GetForegroundWindow() == window && IsWindowVisible(window)) {
        Log::Trace(L"webpage got new msg, but window foreground");
      } else {
        Log::Trace(L"webpage got new msg");
        SendMessageW(mParent, WM_QARNO_NEWMSG, wParam, lParam);
      }
      if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOWMINIMIZED);
      FlashWindow(window, TRUE);
      return 0;
    case WM_QARNO_GSNAME: {
      String title((const wchar_t*) wParam);
      title += mCaptionSuffix;
      SetWindowTextW(window, title.GetData());
      SendMessageW(mParent, WM_QARNO_GSNAME, wParam, lParam);
      PaintCaption(false);
      return 0;
    }
    case WM_QARNO_PAGELOG:
      Log::Trace(L"[MC] WEB 0x%x LOG: %ls", (_dword)(uintptr_t) mHost, (const wchar_t*) wParam);
      break;
    case WM_CLOSE:
      if (!mHideOnClose) break;
      Hide();
      SendMessageW(mParent, WM_QARNO_CLEARBLUR, wParam, lParam);
      return 0;
    case WM_NCHITTEST: {
      LRESULT hit = DefWindowProcW(window, message, wParam, lParam);
      if (own && (hit == HTCLOSE || hit == HTMAXBUTTON || hit == HTMINBUTTON)) return HTCAPTION;
      return hit;
    }
    case WM_NCCALCSIZE:
      if (wParam == TRUE && own) CalcCaptionSize((NCCALCSIZE_PARAMS*) lParam);
      break;
    case WM_NCLBUTTONDOWN:
      if (!own || !IsOverClose(lParam)) break;
      if (mHideOnClose) {
        Hide();
        SendMessageW(mParent, WM_QARNO_CLEARBLUR, wParam, lParam);
        return 0;
      }
      return DefWindowProcW(window, WM_CLOSE, wParam, lParam);
    case WM_NCMOUSEMOVE:
    case WM_NCMOUSELEAVE:
      if (own) {
        HDC dc = GetWindowDC(window);
        if (dc) {
          PaintCloseButton(dc, IsOverClose(lParam));
          ReleaseDC(window, dc);
        }
      }
      break;
    case WM_CONTEXTMENU:
    case WM_NCRBUTTONDOWN:
      if (!own) break;
      SendMessageW(window, WM_CANCELMODE, 0, 0);
      return 0;
    case WM_WINDOWPOSCHANGING:
      if (mKind == _KIND_FOLLOW) ClampToParent((WINDOWPOS*) lParam);
      break;
    case WM_WINDOWPOSCHANGED:
      if (mKind == _KIND_FOLLOW && !IsIconic(mParent)) {
        RECT self, parent;
        GetWindowRect(window, &self);
        GetWindowRect(mParent, &parent);
        mX = self.left - parent.left;
        mY = self.top - parent.top;
      }
      break;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_RESTORE) {
        Log::Trace(L"webpage restored, clear blur");
        SendMessageW(mParent, WM_QARNO_CLEARBLUR, SC_RESTORE, lParam);
      }
      break;
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      if (!own) break;
      PaintCaption(false);
      return message == WM_NCACTIVATE ? 1 : 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace Qarno
