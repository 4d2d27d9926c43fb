// Colours given by the scripts as 0xRRGGBB words, in the two forms the
// drawing calls take: GDI's COLORREF (red and blue swapped) and GDI+'s
// opaque ARGB (0xFF in the top byte). Header only, no state.
#pragma once

#include <windows.h>

#include "Common/Engine.h"

namespace Qarno {

inline COLORREF GdiColor(_dword rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
inline _dword OpaqueArgb(_dword rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }

}  // namespace Qarno
