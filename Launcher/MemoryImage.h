// Qarno::LoadImageFromMemory - a GDI+ image made from encoded bytes (PNG,
// GIF, ...) in a Buffer. The bytes are copied into a movable global block
// behind an OLE stream that the image holds for its whole life (GDI+
// decodes lazily), so the buffer may go at once. GDI+ must be started.
//
// Null for an empty buffer or when no block or stream can be had. Bytes
// that do not decode still give an image object: it holds no picture,
// reads as 0 by 0 and draws nothing (HasPicture tells). The caller owns
// the image and deletes it with `delete`.
#pragma once

#include "Common/Buffer.h"

namespace Gdiplus {
class Graphics;
class Image;
}

namespace Qarno {

Gdiplus::Image* LoadImageFromMemory(const Buffer& bytes);

// False for null and for an image object that holds no picture.
bool HasPicture(Gdiplus::Image* image);

// Width and height in pixels; 0 for null and for an image without picture.
int ImageWidth(Gdiplus::Image* image);
int ImageHeight(Gdiplus::Image* image);

// Skin images are drawn pixel for pixel: stretched ones with nearest-
// neighbour sampling, so their edges do not fade.
void SetSkinDrawing(Gdiplus::Graphics& graphics);

// Deletes `slot`'s image and puts `image` (or null) in its place.
void ReplaceImage(Gdiplus::Image*& slot, Gdiplus::Image* image);

}  // namespace Qarno
