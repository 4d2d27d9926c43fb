// The loader host's loading screen, painted with GDI+ into the game
// window until the game renders its first frame (and again once the
// loader is blocked): the "IDR_LOADING" GIF animation (24 frames, one
// every 83 ms) centred, the download percentage on it and, when loading
// failed or the loader is blocked, the error text below it.
//
// Design note. Each paint draws into an off-screen bitmap of the client
// size and blits it in one piece, so the window never shows a half-drawn
// frame. GDI+ is started on the first Prepare and shut down by Shutdown;
// the image and fonts live as long as the host's GDI+ session.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Loader/LoaderHost.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Launcher/Graphics/FontChoice.h"
#include "Launcher/Graphics/MemoryImage.h"
#include "Platform/Resource.h"

namespace Qarno {

using StringFormatter::FormatString;

void LoaderHost::StartLoadingScreen() {
  LoaderHost& h = sHost;
  if (h.mGdiplusToken == 0) {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&h.mGdiplusToken, &input, _null) != Gdiplus::Ok) h.mGdiplusToken = 0;
  }
  if (h.mGdiplusToken != 0) {
    if (h.mLoadingImage == _null) {
      Buffer gif;
      if (Platform::LoadResource(_null, L"IDR_LOADING", gif)) h.mLoadingImage = LoadImageFromMemory(gif);
    }
    if (h.mPercentFont == _null) {
      // Arial, else the generic sans-serif family, else (a system without
      // either) the first installed family, so that messages still show.
      FontChoice choice(L"Arial");
      const Gdiplus::FontFamily* family = choice.GetFamily();
      if (family != _null) {
        h.mPercentFont = new Gdiplus::Font(family, 10, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        h.mMessageFont = new Gdiplus::Font(family, 13, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        WCHAR name[LF_FACESIZE] = {0};
        family->GetFamilyName(name);
        Log::Trace(L"[DL] Loading screen font %ls (status %d)", name, (int) h.mMessageFont->GetLastStatus());
      }
    }
  }
}

void LoaderHost::EndLoadingScreen() {
  LoaderHost& h = sHost;
  delete h.mLoadingImage;
  delete h.mPercentFont;
  delete h.mMessageFont;
  h.mLoadingImage = _null;
  h.mPercentFont = h.mMessageFont = _null;
  if (h.mGdiplusToken != 0) Gdiplus::GdiplusShutdown(h.mGdiplusToken);
  h.mGdiplusToken = 0;
}

void LoaderHost::PaintLoadingScreen(_dword elapsed) {
  LoaderHost& h = sHost;
  if (h.mHostWindow == _null || h.mGdiplusToken == 0) return;
  RECT client;
  ::GetClientRect(h.mHostWindow, &client);
  int width = client.right - client.left;
  int height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return;

  HDC window = ::GetDC(h.mHostWindow);
  HDC memory = ::CreateCompatibleDC(window);
  HBITMAP bitmap = ::CreateCompatibleBitmap(window, width, height);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  {
    Gdiplus::Graphics graphics(memory);
    graphics.Clear(Gdiplus::Color(0xFF111111));
    if (h.mLoadingImage != _null) {
      int w = (int) h.mLoadingImage->GetWidth();
      int ih = (int) h.mLoadingImage->GetHeight();
      int x = (width - 2) / 2;
      int y = (height - 2) / 2;
      h.mFrameTime += elapsed;
      if (h.mFrameTime > 83) {
        h.mFrameIndex = (h.mFrameIndex + 1) % 24;
        h.mFrameTime = 0;
      }
      GUID dimension = Gdiplus::FrameDimensionTime;
      h.mLoadingImage->SelectActiveFrame(&dimension, h.mFrameIndex);
      graphics.DrawImage(h.mLoadingImage, x, y, w, ih);

      Gdiplus::SolidBrush white(Gdiplus::Color(0xFFFFFFFF));
      Gdiplus::StringFormat format;
      format.SetAlignment(Gdiplus::StringAlignmentCenter);
      format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
      String percent = FormatString(L"%3.0f%%", (double) h.mDownloadProgress * 100.0);
      Gdiplus::RectF percentBox((float) x, (float) y, (float) w, (float) ih);
      if (h.mPercentFont != _null) {
        graphics.DrawString(percent.GetData(), (INT) percent.Length(), h.mPercentFont, percentBox, &format, &white);
      }
      if ((h.mModule == _null && h.mDownloadProgress == 1.0f) || h.mBlocked) {
        String message = FormatString(L"%ls", h.mErrorText.GetData());
        Gdiplus::RectF messageBox((float) (x + w / 2 - 200), (float) (y + ih), 400.0f, 60.0f);
        if (h.mMessageFont != _null) {
          graphics.DrawString(message.GetData(), (INT) message.Length(), h.mMessageFont, messageBox, &format,
                              &white);
        }
      }
    }
  }
  ::BitBlt(window, 0, 0, width, height, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(h.mHostWindow, window);
}

}  // namespace Qarno
