// The fonts of the frame-window widgets: GDI fonts for labels, combo boxes
// and hot-key boxes, the GDI+ font of the progress-bar text, and the face
// that an empty face name stands for in labels and bars. The caller owns
// what these return (DeleteObject / delete).
#pragma once

#include <windows.h>

#include "Common/String.h"

namespace Gdiplus {
class Font;
}

namespace Qarno {

// The face of labels and progress bars whose face is empty.
extern const wchar_t* const _DEFAULT_FRAME_FACE;  // "黑体"

// `face` when it is not empty, else the default face.
StringPtr FrameFace(StringPtr face);

// A GDI font of the face (at most 31 characters are used) and GDI height
// (negative: character height, positive: cell height); null when GDI
// makes none.
HFONT CreateFrameFont(StringPtr face, int height);

// A GDI+ font of the face at `pixels` pixels. A face that this system
// does not have falls back as FontChoice does (the generic sans-serif
// family, else the first installed one), so that the text still shows;
// null only when none can be made.
Gdiplus::Font* CreatePixelFont(StringPtr face, float pixels);

}  // namespace Qarno
