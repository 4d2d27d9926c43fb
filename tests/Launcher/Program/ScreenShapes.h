// Test helper: texts and skin images found on a screenshot by their shape.
//
// A text is looked for as the shape its glyphs cover. The test draws the
// text itself in the installed Chinese font, named by its own family name
// (so that the reference never depends on the face mapping of the prefix
// under test), the way the launcher draws it: GDI with a font height, or
// GDI+ at a pixel size. Its shape is the pixels covered by half or more.
// On the screenshot, a pixel counts as covered when it lies at least
// half-way from the area's background (the median colour) towards the
// text's colour. The shape slides over the area; its best overlap (pixels
// covered in both over pixels covered in either) tells how well the text
// matches: the same glyphs overlap almost wholly, while empty boxes for
// missing glyphs, another font or another text overlap poorly.
//
// A skin image is found pixel for pixel (opaque pixels, a small tolerance
// per channel), as the launcher draws skin images at their natural size.
// Test code only; GDI+ must be started (GdiplusSession).
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Launcher/Graphics/OffscreenBitmap.h"
#include "Support/WindowPixels.h"

namespace QarnoTest {

// The Chinese font tools/setup.sh installs.
const wchar_t* const _CHINESE_FONT = L"WenQuanYi Micro Hei";

struct TextShape {
  int width = 0;
  int height = 0;
  std::vector<POINT> covered;  // relative to the shape's top-left
};

struct TextMatch {
  double overlap = 0;  // 0 to 1
  int x = 0;           // the shape's top-left on the screenshot
  int y = 0;
};

namespace ShapeDetail {

const int _CANVAS_WIDTH = 900, _CANVAS_HEIGHT = 120, _ORIGIN = 10;

inline int Channel(uint32_t rgb, int shift) { return (int) ((rgb >> shift) & 0xFF); }

// The covered pixels of white-on-black drawing, trimmed to their bounds.
inline TextShape ShapeOf(const Qarno::OffscreenBitmap& canvas) {
  TextShape shape;
  std::vector<POINT> all;
  int left = _CANVAS_WIDTH, top = _CANVAS_HEIGHT, right = 0, bottom = 0;
  for (int y = 0; y < _CANVAS_HEIGHT; ++y)
    for (int x = 0; x < _CANVAS_WIDTH; ++x) {
      uint32_t p = canvas.GetBits()[(size_t) y * _CANVAS_WIDTH + x];
      int c = std::max(Channel(p, 0), std::max(Channel(p, 8), Channel(p, 16)));
      if (c < 128) continue;
      all.push_back(POINT{x, y});
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x + 1);
      bottom = std::max(bottom, y + 1);
    }
  if (all.empty()) return shape;
  shape.width = right - left;
  shape.height = bottom - top;
  for (POINT p : all) shape.covered.push_back(POINT{p.x - left, p.y - top});
  return shape;
}

}  // namespace ShapeDetail

// `text` as GDI draws it with a font of that height (a LOGFONT height,
// 0 = the default size) in the Chinese font.
inline TextShape GdiTextShape(const wchar_t* text, int height) {
  using namespace ShapeDetail;
  HDC screen = ::GetDC(nullptr);
  Qarno::OffscreenBitmap canvas(screen, _CANVAS_WIDTH, _CANVAS_HEIGHT);
  ::ReleaseDC(nullptr, screen);
  if (!canvas.IsValid()) return TextShape();
  LOGFONTW face = {};
  face.lfHeight = height;
  wcsncpy(face.lfFaceName, _CHINESE_FONT, LF_FACESIZE - 1);
  HFONT font = ::CreateFontIndirectW(&face);
  HGDIOBJ old = ::SelectObject(canvas.GetDC(), font);
  ::SetBkMode(canvas.GetDC(), TRANSPARENT);
  ::SetTextColor(canvas.GetDC(), RGB(255, 255, 255));
  ::TextOutW(canvas.GetDC(), _ORIGIN, _ORIGIN, text, (int) wcslen(text));
  ::SelectObject(canvas.GetDC(), old);
  ::DeleteObject(font);
  ::GdiFlush();
  return ShapeOf(canvas);
}

// `text` as GDI+ draws it in the Chinese font, regular, at `pixels`.
inline TextShape GdiplusTextShape(const wchar_t* text, float pixels) {
  using namespace ShapeDetail;
  HDC screen = ::GetDC(nullptr);
  Qarno::OffscreenBitmap canvas(screen, _CANVAS_WIDTH, _CANVAS_HEIGHT);
  ::ReleaseDC(nullptr, screen);
  Gdiplus::Graphics* graphics = canvas.IsValid() ? canvas.NewGraphics() : nullptr;
  if (graphics == nullptr) return TextShape();
  graphics->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  {
    Gdiplus::FontFamily family(_CHINESE_FONT);
    Gdiplus::Font font(&family, pixels, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
    graphics->DrawString(text, (INT) wcslen(text), &font, Gdiplus::PointF((Gdiplus::REAL) _ORIGIN, (Gdiplus::REAL) _ORIGIN),
                         &format, &white);
  }
  delete graphics;
  return ShapeOf(canvas);
}

// The best place of `shape` inside `area` (cut to the picture) of `shot`,
// for a text of colour `textRgb`.
inline TextMatch FindText(const Pixels& shot, RECT area, uint32_t textRgb, const TextShape& shape) {
  using ShapeDetail::Channel;
  TextMatch best;
  area.left = std::max<LONG>(area.left, 0);
  area.top = std::max<LONG>(area.top, 0);
  area.right = std::min<LONG>(area.right, shot.width);
  area.bottom = std::min<LONG>(area.bottom, shot.height);
  const int w = area.right - area.left, h = area.bottom - area.top;
  if (shape.covered.empty() || w < shape.width || h < shape.height) return best;
  // The background: the median of each channel over the area.
  int background[3];
  for (int c = 0; c < 3; ++c) {
    std::vector<int> values;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) values.push_back(Channel(shot.Rgb(x, y), 8 * c));
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    background[c] = values[values.size() / 2];
  }
  int toward[3], length = 0;
  for (int c = 0; c < 3; ++c) {
    toward[c] = Channel(textRgb, 8 * c) - background[c];
    length += toward[c] * toward[c];
  }
  if (length == 0) return best;
  // Covered pixels of the area and their running sums (one extra row and column).
  std::vector<uint8_t> covered((size_t) w * h);
  std::vector<int> sums((size_t) (w + 1) * (h + 1), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = shot.Rgb(area.left + x, area.top + y);
      int along = 0;
      for (int c = 0; c < 3; ++c) along += (Channel(p, 8 * c) - background[c]) * toward[c];
      covered[(size_t) y * w + x] = 2 * along >= length;
      sums[(size_t) (y + 1) * (w + 1) + x + 1] = covered[(size_t) y * w + x] + sums[(size_t) y * (w + 1) + x + 1] +
                                                 sums[(size_t) (y + 1) * (w + 1) + x] - sums[(size_t) y * (w + 1) + x];
    }
  auto coveredIn = [&](int x, int y) {
    int x1 = x + shape.width, y1 = y + shape.height;
    return sums[(size_t) y1 * (w + 1) + x1] - sums[(size_t) y * (w + 1) + x1] - sums[(size_t) y1 * (w + 1) + x] +
           sums[(size_t) y * (w + 1) + x];
  };
  const int count = (int) shape.covered.size();
  for (int y = 0; y + shape.height <= h; ++y)
    for (int x = 0; x + shape.width <= w; ++x) {
      int inWindow = coveredIn(x, y);
      // No better overlap is possible with fewer covered pixels than that.
      if (inWindow < best.overlap * count) continue;
      int both = 0;
      for (POINT p : shape.covered) both += covered[(size_t) (y + p.y) * w + x + p.x];
      double overlap = (double) both / (count + inWindow - both);
      if (overlap > best.overlap) best = TextMatch{overlap, area.left + x, area.top + y};
    }
  return best;
}

// A PNG file's pixels; empty when it cannot be read.
inline Pixels ReadPng(const std::wstring& path) {
  Pixels p;
  Gdiplus::Bitmap bitmap(path.c_str());
  if (bitmap.GetLastStatus() != Gdiplus::Ok || bitmap.GetWidth() == 0) return p;
  p = Pixels::Make((int) bitmap.GetWidth(), (int) bitmap.GetHeight(), [&](int x, int y) {
    Gdiplus::Color c;
    bitmap.GetPixel(x, y, &c);
    return (uint32_t) c.GetValue();
  });
  return p;
}

// The top-left corners of the places in `area` of `shot` where `image`
// shows: every opaque pixel of it within `tolerance` per channel. Left to
// right, then top to bottom; empty for an empty image.
inline std::vector<POINT> FindImage(const Pixels& shot, RECT area, const Pixels& image, int tolerance = 8) {
  using ShapeDetail::Channel;
  std::vector<POINT> found;
  std::vector<POINT> opaque;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if ((image.At(x, y) >> 24) >= 250) opaque.push_back(POINT{x, y});
  if (opaque.empty()) return found;
  area.left = std::max<LONG>(area.left, 0);
  area.top = std::max<LONG>(area.top, 0);
  area.right = std::min<LONG>(area.right, shot.width);
  area.bottom = std::min<LONG>(area.bottom, shot.height);
  for (int x = area.left; x + image.width <= area.right; ++x)
    for (int y = area.top; y + image.height <= area.bottom; ++y) {
      bool same = true;
      for (size_t i = 0; same && i < opaque.size(); ++i) {
        uint32_t a = shot.Rgb(x + opaque[i].x, y + opaque[i].y), b = image.Rgb(opaque[i].x, opaque[i].y);
        for (int c = 0; same && c < 3; ++c) same = std::abs(Channel(a, 8 * c) - Channel(b, 8 * c)) <= tolerance;
      }
      if (same) found.push_back(POINT{x, y});
    }
  return found;
}

}  // namespace QarnoTest
