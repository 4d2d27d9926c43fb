// Qarno::FrameLabel - one text label of a frame window: a plain record kept
// by value in the frame window's label array. Drawing makes a GDI font of
// the label's face ("黑体" when empty) and height for the one call and
// deletes it again.
//
// GDI text carries no alpha: drawn into the premultiplied picture of a
// layered window it would leave see-through pixels. DrawLayered therefore
// draws the text white on black into a mask of the label's size and lays
// the label colour over the picture with the mask as coverage.
#pragma once

#include <windows.h>

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class OffscreenBitmap;

struct FrameLabel {
  enum { _LEFT = 0, _CENTER = 1, _RIGHT = 2 };

  _dword mId = 0;
  RECT mRect = {0, 0, 0, 0};
  String mText;
  String mFace;
  // 0xRRGGBB.
  _dword mColor = 0;
  // The GDI font height.
  int mFontHeight = 0;
  _dword mAlignment = _LEFT;

  // DrawTextW into the rectangle, transparent background, word breaks.
  void Draw(HDC dc) const;
  // The same text over a layered window's picture, opaque where it is.
  void DrawLayered(OffscreenBitmap& picture) const;

 private:
  void DrawText(HDC dc, COLORREF color) const;
};

}  // namespace Qarno
