// Qarno::LoadImageFromMemory - a GDI+ image made from encoded bytes (PNG,
// GIF, ...) in a Buffer. The bytes are copied into a movable global block
// behind an OLE stream that the image holds for its whole life, so the
// buffer may go at once. GDI+ must be started; null when the bytes are
// empty or do not decode. Delete the image with `delete`.
#pragma once

#include "Common/Buffer.h"

namespace Gdiplus {
class Image;
}

namespace Qarno {

Gdiplus::Image* LoadImageFromMemory(const Buffer& bytes);

}  // namespace Qarno
