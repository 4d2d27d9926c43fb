/*
 * Composes a progress bar in an off-screen bitmap and copies it to the window in one step, so no
 * half-drawn bar shows. GetFillColumns turns the progress into the column where the filled image
 * ends and the empty one begins, and the text goes over both.
 */
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Windows/FrameProgressBar.h"

#include "Common/StringFormatter.h"
#include "Launcher/Graphics/FrameFont.h"
#include "Launcher/Graphics/OffscreenBitmap.h"
#include "Launcher/Graphics/ScriptColor.h"

namespace Qarno {

int FrameProgressBar::GetFillColumns() const {
  int width = (int) (mRect.right - mRect.left);
  // Written as a negated comparison so that a NaN progress also gives 0 columns.
  if (width <= 0 || !(mProgress > 0.0f)) return 0;
  if (!(mProgress < 1.0f)) return width;
  // Rounds down: a width of 150 at 0.25 gives 37 columns, not 37.5.
  return (int) ((float) width * mProgress);
}

// Source columns [from, to) of `image` drawn at their natural size at
// column `from` of the bar.
static void DrawColumns(Gdiplus::Graphics& graphics, Gdiplus::Image* image, int from, int to) {
  if (image == _null || to <= from) return;
  int height = (int) image->GetHeight();
  if (height <= 0) return;
  Gdiplus::Rect place(from, 0, to - from, height);
  graphics.DrawImage(image, place, from, 0, to - from, height, Gdiplus::UnitPixel);
}

void FrameProgressBar::Draw(HDC dc) const {
  int width = (int) (mRect.right - mRect.left);
  int height = (int) (mRect.bottom - mRect.top);
  OffscreenBitmap bar(dc, width, height);
  if (!bar.IsValid()) return;
  Gdiplus::Graphics* graphics = bar.NewGraphics();
  if (graphics != _null) {
    int fill = GetFillColumns();
    DrawColumns(*graphics, mFilled, 0, fill);
    DrawColumns(*graphics, mEmpty, fill, width);

    // Padded to three digits, so 0.5 gives " 50%" with a leading space.
    String text = StringFormatter::FormatString(L"%3.0f%%", (double) mProgress * 100.0);
    Gdiplus::Font* font = CreatePixelFont(FrameFace(mFace), (float) mFontSize);
    if (font != _null) {
      Gdiplus::StringFormat format;
      if (mAlignment == _NEAR) format.SetAlignment(Gdiplus::StringAlignmentNear);
      else if (mAlignment == _CENTER) format.SetAlignment(Gdiplus::StringAlignmentCenter);
      else if (mAlignment == _FAR) format.SetAlignment(Gdiplus::StringAlignmentFar);
      format.SetLineAlignment(Gdiplus::StringAlignmentNear);
      Gdiplus::SolidBrush brush(Gdiplus::Color(OpaqueArgb(mColor)));
      Gdiplus::RectF layout(0.0f, 0.0f, (float) width, (float) height);
      graphics->DrawString(text.GetData(), (INT) text.Length(), font, layout, &format, &brush);
      delete font;
    }
    // Deleted before the copy, so GDI+ has finished with the bitmap when BitBlt reads it.
    delete graphics;
  }
  ::BitBlt(dc, mRect.left, mRect.top, width, height, bar.GetDC(), 0, 0, SRCCOPY);
}

}  // namespace Qarno
