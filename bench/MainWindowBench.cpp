// Main-window paint benchmark (run by run-bench.sh under the display):
// the non-client paint of a 1200 x 900 main window with its custom caption
// band and 12 caption items (4 caption buttons, 4 left and 4 right items
// with texts and text backgrounds), against a plain GDI BitBlt of a band
// of the same size from a memory DC to the same window, in the same run.
// Best of seven interleaved rounds of 200 paints each; prints
//   mainwindow_ncpaint_ms <ms per paint>
//   mainwindow_bitblt_ms <ms per blit>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>
#include <vector>

#include "BenchTimer.h"
#include "Launcher/Windows/MainWindow.h"

using namespace Qarno;

// A solid-colour PNG made here, as the skins arrive: encoded bytes.
static void MakePng(Buffer& out, int width, int height, Gdiplus::ARGB color) {
  Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
  {
    Gdiplus::Graphics g(&bitmap);
    g.Clear(Gdiplus::Color(color));
  }
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  std::vector<BYTE> block(size);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(block.data());
  Gdiplus::GetImageEncoders(count, size, encoders);
  IStream* stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  for (UINT i = 0; i < count; ++i) {
    if (wcscmp(encoders[i].MimeType, L"image/png") == 0) bitmap.Save(stream, &encoders[i].Clsid, nullptr);
  }
  HGLOBAL global = nullptr;
  GetHGlobalFromStream(stream, &global);
  STATSTG stat = {};
  stream->Stat(&stat, STATFLAG_NONAME);
  out.Assign(GlobalLock(global), (_dword) stat.cbSize.QuadPart, true);
  GlobalUnlock(global);
  stream->Release();
}

int main() {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return 1;
  {
    Buffer left, middle, right, item, hover, button, buttonHover, background, none;
    MakePng(left, 200, 80, 0xFF203040);
    MakePng(middle, 8, 80, 0xFF304050);
    MakePng(right, 120, 80, 0xFF405060);
    MakePng(item, 24, 24, 0xFFC0A060);
    MakePng(hover, 24, 24, 0xFFE0C080);
    MakePng(button, 28, 20, 0xFF808080);
    MakePng(buttonHover, 28, 20, 0xFFA0A0A0);
    MakePng(background, 4, 24, 0xFF102030);

    MainWindow window;
    window.mBorderWidth = 2;
    window.mMenuTop = 44;
    window.mMenuLeft = 210;
    window.mMenuRight = 20;
    window.mItemSpacing = 6;
    window.mTitleFont = L"Tahoma";
    window.mTitleColor = 0xFFFFFF;
    window.mItemFont = L"Tahoma";
    window.SetCaptionImages(left, middle, right);
    const wchar_t* texts[4] = {L"Home", L"Forum", L"Servers", L"VIP Line"};
    for (_word i = 0; i < 4; ++i) {
      window.AddCaptionButton(100 + i, i, button, buttonHover, none, L"", 3);
      window.AddCaptionItem(200 + i, L"http://example/", i, item, hover, none, false, 3, texts[i], 4, background,
                            background);
      window.AddCaptionItem(300 + i, L"", i, item, hover, none, true, 3, texts[3 - i], 4, background, background);
    }
    if (!window.Create(L"Qarno benchmark", 1200, 900, 0x71, 0, 0)) return 2;
    HWND handle = window.mHandle;
    ShowWindow(handle, SW_SHOW);
    SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);

    // The peer: one band of the same size, blitted from a memory DC.
    RECT wr;
    GetWindowRect(handle, &wr);
    int bandWidth = wr.right - wr.left - 4, bandHeight = 80 + 2;
    HDC windowDC = GetWindowDC(handle);
    HDC memory = CreateCompatibleDC(windowDC);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDC, bandWidth, bandHeight);
    HGDIOBJ old = SelectObject(memory, bitmap);
    PatBlt(memory, 0, 0, bandWidth, bandHeight, WHITENESS);

    const int rounds = 7, paints = 200;
    double bestPaint = 1e9, bestBlit = 1e9;
    for (int round = 0; round < rounds; ++round) {
      BenchTimer timer;
      for (int i = 0; i < paints; ++i) window.PaintNonClient();
      GdiFlush();
      double paint = timer.Seconds() * 1000.0 / paints;
      timer.Start();
      for (int i = 0; i < paints; ++i) BitBlt(windowDC, 2, 2, bandWidth, bandHeight, memory, 0, 0, SRCCOPY);
      GdiFlush();
      double blit = timer.Seconds() * 1000.0 / paints;
      if (paint < bestPaint) bestPaint = paint;
      if (blit < bestBlit) bestBlit = blit;
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(handle, windowDC);
    std::printf("mainwindow_ncpaint_ms %.4f\nmainwindow_bitblt_ms %.4f\nmainwindow_items %u\n", bestPaint, bestBlit,
                (unsigned) (window.mButtons.Length() + window.mLeftItems.Length() + window.mRightItems.Length()));
  }
  Gdiplus::GdiplusShutdown(token);
  return 0;
}
