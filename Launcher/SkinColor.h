// Colours of the launcher's skins. The scripts give 0xRRGGBB words; GDI
// takes them with red and blue swapped, GDI+ as opaque ARGB.
#pragma once

#include <windows.h>

#include "Common/Engine.h"

namespace Qarno {

inline COLORREF ToGdiColor(_dword rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
inline _dword ToGdiplusColor(_dword rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }

}  // namespace Qarno
