// Qarno::LoadImageFromMemory - a GDI+ image made from encoded bytes (PNG,
// GIF, ...) in a Buffer. The bytes are copied into a movable global block
// behind an OLE stream that the image holds for its whole life, so the
// buffer may go at once. GDI+ must be started. Null when the memory block
// or the stream cannot be had, and for an empty buffer unless
// emptyGivesImage is set (the frame windows' images); bytes that do not
// decode, and with emptyGivesImage an empty buffer, give an image object
// that holds no picture: its size reads 0 by 0 and drawing it draws
// nothing. Delete the image with `delete`.
#pragma once

#include "Common/Buffer.h"

namespace Gdiplus {
class Image;
}

namespace Qarno {

Gdiplus::Image* LoadImageFromMemory(const Buffer& bytes, bool emptyGivesImage = false);

}  // namespace Qarno
