// Qarno::OffscreenBitmap - a 32-bit top-down DIB section selected into a
// memory DC, for composing a picture before one copy to the screen.
//
// Its pixels start as all zero (black, fully transparent) and are premultiplied
// BGRA, the form UpdateLayeredWindow reads with AC_SRC_ALPHA. GDI draws
// through GetDC(); GDI+ draws through a Graphics made by NewGraphics(),
// which works on the pixels themselves, so what it draws keeps its alpha.
// Costs one DIB of width x height x 4 bytes; everything goes with the object.
#pragma once

#include <windows.h>

#include "Common/Engine.h"

namespace Gdiplus {
class Bitmap;
class Graphics;
}

namespace Qarno {

class OffscreenBitmap {
 public:
  // `compatible` is the DC the picture is meant for (the window's).
  OffscreenBitmap(HDC compatible, int width, int height);
  ~OffscreenBitmap();

  // False when the size is not positive or GDI had no DC or DIB to give.
  bool IsValid() const { return mBits != _null; }
  HDC GetDC() const { return mDC; }
  int GetWidth() const { return mWidth; }
  int GetHeight() const { return mHeight; }
  // Row-major premultiplied BGRA words, the top row first.
  const _dword* GetBits() const { return mBits; }
  _dword* GetBits() { return mBits; }
  // A GDI+ surface over the pixels (null without GDI+); delete it before
  // GDI draws again. Flushed when deleted.
  Gdiplus::Graphics* NewGraphics();

 private:
  OffscreenBitmap(const OffscreenBitmap&) = delete;
  OffscreenBitmap& operator=(const OffscreenBitmap&) = delete;

  int mWidth;
  int mHeight;
  HDC mDC;
  HBITMAP mBitmap;
  HGDIOBJ mOldBitmap;
  _dword* mBits;
  Gdiplus::Bitmap* mSurface;
};

}  // namespace Qarno
