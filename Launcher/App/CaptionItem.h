// Qarno::CaptionItem - one item of the main window's custom caption: an
// image per state and/or a text that changes its look under the mouse and
// sends its command when clicked. Items live in the three groups of the
// main-window record (left, right, caption buttons), kept sorted by their
// order key. Plain copyable record: the groups copy items as they grow, so
// the images (made by LoadImageFromMemory) are owned by the group and
// freed only through ReleaseImages, when the main window releases its
// items. Layout, drawing and tracking are the main window's (CaptionItems.cpp).
#pragma once

#include <windows.h>

#include "Common/Engine.h"
#include "Common/String.h"

namespace Gdiplus {
class Image;
}

namespace Qarno {

struct CaptionItem {
  // State index (low 4 bits of mState) and the visibility mask bits.
  enum { _NORMAL = 0, _HOVER = 1, _PRESSED = 2 };
  enum { _SHOWN_MAXIMIZED = 0x01, _SHOWN_NORMAL = 0x02 };
  // The rectangle of an item that is hidden or was never laid out.
  enum { _HIDDEN = -100 };

  _dword mId = 0;
  _word mOrder = 0;
  _byte mState = 0;
  // One per state index; no state shows the pressed image.
  Gdiplus::Image* mImages[3] = {_null, _null, _null};
  _byte mMask = 0;
  String mArgument;
  String mText;
  int mTextOffset = 0;
  Gdiplus::Image* mTextBackground = _null;
  Gdiplus::Image* mHoverTextBackground = _null;
  // Window coordinates, written by every layout.
  RECT mRect = {_HIDDEN, _HIDDEN, _HIDDEN, _HIDDEN};

  int GetStateIndex() const { return mState & 0x0F; }
  // Keeps the high bits of the state byte.
  void SetStateIndex(int index) { mState = (_byte) ((mState & 0xF0) | (index & 0x0F)); }
  Gdiplus::Image* GetStateImage() const { return mImages[GetStateIndex() % 3]; }
  bool IsShownIn(int captionState) const { return (mMask & captionState) != 0; }
  // Strictly inside: left < x < right and top < y < bottom.
  bool Contains(POINT p) const { return mRect.left < p.x && p.x < mRect.right && mRect.top < p.y && p.y < mRect.bottom; }
  void Hide() { mRect.left = mRect.top = mRect.right = mRect.bottom = _HIDDEN; }

  // Deletes the five images and clears their fields.
  void ReleaseImages();
};

}  // namespace Qarno
