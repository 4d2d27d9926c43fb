/*
 * Chooses a button's picture by its state and paints it; a state that is neither hover nor pressed
 * uses the normal image.
 */
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Windows/FrameButton.h"

namespace Qarno {

Gdiplus::Image* FrameButton::GetImage() const {
  Gdiplus::Image* image = mNormal;
  if (mState == _HOVER) image = mHover;
  else if (mState == _PRESSED) image = mPressed;
  return image != _null ? image : mNormal;
}

void FrameButton::Draw(Gdiplus::Graphics& graphics) const {
  Gdiplus::Image* image = GetImage();
  // Null here means that the normal image is missing too.
  if (image == _null) return;
  graphics.DrawImage(image, (INT) mRect.left, (INT) mRect.top, (INT) (mRect.right - mRect.left),
                     (INT) (mRect.bottom - mRect.top));
}

}  // namespace Qarno
