/*
 * Lets GDI and GDI+ draw on one block of pixels, through a memory DC and through a bitmap laid
 * over the same memory. The constructor sets mBits last, so a non-null mBits means every step
 * before it succeeded.
 */
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Graphics/OffscreenBitmap.h"

namespace Qarno {

OffscreenBitmap::OffscreenBitmap(HDC compatible, int width, int height)
    : mWidth(width), mHeight(height), mDC(_null), mBitmap(_null), mOldBitmap(_null), mBits(_null), mSurface(_null) {
  if (width <= 0 || height <= 0) return;
  mDC = ::CreateCompatibleDC(compatible);
  if (mDC == _null) return;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height puts the top row first: pixel (x, y) is word y * width + x.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = _null;
  mBitmap = ::CreateDIBSection(mDC, &info, DIB_RGB_COLORS, &bits, _null, 0);
  if (mBitmap == _null || bits == _null) return;
  ::memset(bits, 0, (size_t) width * (size_t) height * 4);
  mOldBitmap = ::SelectObject(mDC, mBitmap);
  mBits = static_cast<_dword*>(bits);
}

OffscreenBitmap::~OffscreenBitmap() {
  // The surface uses the DIB's memory, so it goes before the DIB.
  delete mSurface;
  // GDI does not delete a bitmap that is still selected into a DC.
  if (mOldBitmap != _null) ::SelectObject(mDC, mOldBitmap);
  if (mBitmap != _null) ::DeleteObject(mBitmap);
  if (mDC != _null) ::DeleteDC(mDC);
}

Gdiplus::Graphics* OffscreenBitmap::NewGraphics() {
  if (mBits == _null) return _null;
  ::GdiFlush();
  if (mSurface == _null) {
    // Rows of 32-bit pixels need no padding: 100 pixels give a stride of 400 bytes.
    mSurface = new Gdiplus::Bitmap(mWidth, mHeight, mWidth * 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(mBits));
    if (mSurface->GetLastStatus() != Gdiplus::Ok) {
      delete mSurface;
      mSurface = _null;
      return _null;
    }
  }
  Gdiplus::Graphics* graphics = Gdiplus::Graphics::FromImage(mSurface);
  if (graphics != _null && graphics->GetLastStatus() != Gdiplus::Ok) {
    delete graphics;
    graphics = _null;
  }
  return graphics;
}

}  // namespace Qarno
