// Qarno::FrameProgressBar - one progress bar of a frame window: a plain
// record kept by value in the frame window's bar array. Its two images
// belong to the frame window, which deletes them with itself.
//
// Drawing composes the bar off-screen at its own size: the filled image's
// first w x progress columns at their natural size, the empty image's
// columns from there to w at the same place, then the text "%3.0f%%" of the
// progress in the bar's face ("黑体" when empty) and pixel size, aligned
// horizontally and at the top; the result is copied over the rectangle.
#pragma once

#include <windows.h>

#include "Common/Engine.h"
#include "Common/String.h"

namespace Gdiplus {
class Image;
}

namespace Qarno {

struct FrameProgressBar {
  // Text alignments (GDI+ near, centre, far); other values leave the default.
  enum { _NEAR = 0, _CENTER = 1, _FAR = 2 };

  _dword mId = 0;
  RECT mRect = {0, 0, 0, 0};
  String mFace;
  // 0xRRGGBB.
  _dword mColor = 0;
  _dword mFontSize = 0;
  _dword mAlignment = _NEAR;
  Gdiplus::Image* mFilled = _null;
  Gdiplus::Image* mEmpty = _null;
  // 0.0 to 1.0.
  float mProgress = 0.0f;

  // Columns of the filled part for the current progress, 0 to the width.
  int GetFillColumns() const;
  // Composes the bar and copies it (SRCCOPY) to its rectangle in `dc`.
  void Draw(HDC dc) const;
};

}  // namespace Qarno
