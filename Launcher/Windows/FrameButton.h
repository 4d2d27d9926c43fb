// Qarno::FrameButton - one image button of a frame window.
//
// A plain record kept by value in the frame window's button array; its
// three images belong to the frame window, which deletes them with itself.
// A button shows the image of its state stretched to its rectangle; a
// missing (null) hover or pressed image falls back to the normal one, while
// an image object without a picture (an empty or undecodable buffer) is
// drawn as it is, that is not at all.
#pragma once

#include <windows.h>

#include "Common/Engine.h"

namespace Gdiplus {
class Graphics;
class Image;
}

namespace Qarno {

struct FrameButton {
  // Kinds; any other value is a script button whose data is its
  // `_LauncherButton` object.
  enum { _CLOSE = 0, _MINIMIZE = 1 };
  // States.
  enum { _NORMAL = 0, _HOVER = 1, _PRESSED = 2 };

  _dword mKind = 0;
  _dword mData = 0;
  _dword mState = _NORMAL;
  RECT mRect = {0, 0, 0, 0};
  Gdiplus::Image* mNormal = _null;
  Gdiplus::Image* mHover = _null;
  Gdiplus::Image* mPressed = _null;
  bool mHand = false;

  // The point lies strictly inside the rectangle (edges excluded).
  bool Contains(POINT p) const { return p.x > mRect.left && p.x < mRect.right && p.y > mRect.top && p.y < mRect.bottom; }
  // The image of the current state.
  Gdiplus::Image* GetImage() const;
  void Draw(Gdiplus::Graphics& graphics) const;
};

}  // namespace Qarno
