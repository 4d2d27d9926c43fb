/*
 * Draws a label's text with GDI, either straight onto a DC or blended into a layered window's
 * picture. Both ways go through DrawText, which restores the DC's font, colour and background
 * mode. The layered way uses that text as a mask and computes each covered pixel's colour and
 * alpha itself.
 */
#include "Launcher/Windows/FrameLabel.h"

#include "Launcher/Graphics/FrameFont.h"
#include "Launcher/Graphics/OffscreenBitmap.h"
#include "Launcher/Graphics/ScriptColor.h"

namespace Qarno {

void FrameLabel::Draw(HDC dc) const { DrawText(dc, GdiColor(mColor)); }

void FrameLabel::DrawText(HDC dc, COLORREF color) const {
  HFONT font = CreateFrameFont(FrameFace(mFace), mFontHeight);
  HGDIOBJ oldFont = font != _null ? ::SelectObject(dc, font) : _null;
  int oldMode = ::SetBkMode(dc, TRANSPARENT);
  COLORREF oldColor = ::SetTextColor(dc, color);
  UINT align = mAlignment == _CENTER ? DT_CENTER : mAlignment == _RIGHT ? DT_RIGHT : DT_LEFT;
  RECT box = mRect;
  ::DrawTextW(dc, mText.GetData(), (int) mText.Length(), &box, align | DT_WORDBREAK);
  ::SetTextColor(dc, oldColor);
  ::SetBkMode(dc, oldMode);
  if (font != _null) {
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
  }
}

void FrameLabel::DrawLayered(OffscreenBitmap& picture) const {
  // The part of the label inside the picture.
  int left = mRect.left > 0 ? (int) mRect.left : 0;
  int top = mRect.top > 0 ? (int) mRect.top : 0;
  int right = mRect.right < picture.GetWidth() ? (int) mRect.right : picture.GetWidth();
  int bottom = mRect.bottom < picture.GetHeight() ? (int) mRect.bottom : picture.GetHeight();
  if (right <= left || bottom <= top) return;
  OffscreenBitmap mask(picture.GetDC(), right - left, bottom - top);
  if (!mask.IsValid()) return;
  // Moves label coordinates so that (left, top) lands on the mask's first pixel. DrawText still
  // uses the full rectangle, so a clipped label wraps its words as an unclipped one does.
  POINT origin;
  ::SetViewportOrgEx(mask.GetDC(), -left, -top, &origin);
  DrawText(mask.GetDC(), RGB(255, 255, 255));
  ::GdiFlush();

  _dword red = (mColor >> 16) & 0xFF, green = (mColor >> 8) & 0xFF, blue = mColor & 0xFF;
  const _dword* coverage = mask.GetBits();
  for (int y = top; y < bottom; ++y) {
    _dword* row = picture.GetBits() + (size_t) y * picture.GetWidth();
    for (int x = left; x < right; ++x, ++coverage) {
      // Smoothed text can differ between the colour channels; the strongest one counts as
      // coverage.
      _dword c = *coverage & 0xFF;
      if (((*coverage >> 8) & 0xFF) > c) c = (*coverage >> 8) & 0xFF;
      if (((*coverage >> 16) & 0xFF) > c) c = (*coverage >> 16) & 0xFF;
      if (c == 0) continue;
      // Premultiplied "over": the label colour at coverage c.
      _dword under = row[x], keep = 255 - c, out = 0;
      // With c = 128, red 255 over 100 gives 128 + 100 * 127 / 255 = 177. In premultiplied form
      // the sum stays within 255, so no channel carries into the next.
      const _dword source[4] = {blue * c / 255, green * c / 255, red * c / 255, c};
      for (int channel = 0; channel < 4; ++channel) {
        _dword d = (under >> (8 * channel)) & 0xFF;
        out |= (source[channel] + d * keep / 255) << (8 * channel);
      }
      row[x] = out;
    }
  }
}

}  // namespace Qarno
