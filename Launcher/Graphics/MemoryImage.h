// Qarno::LoadImageFromMemory - a GDI+ image made from encoded bytes (PNG,
// GIF, ...) in a Buffer. The bytes are copied into a movable global block
// behind an OLE stream that the image holds for its whole life, so the
// buffer may go at once. GDI+ must be started. Null when the memory block
// or the stream cannot be had, and for an empty buffer unless
// emptyGivesImage is set (the frame windows' images); bytes that do not
// decode, and with emptyGivesImage an empty buffer, give an image object
// that holds no picture: its size reads 0 by 0 and drawing it draws
// nothing (HasPicture tells). Delete the image with `delete`.
#pragma once

#include "Common/Buffer.h"

namespace Gdiplus {
class Graphics;
class Image;
}

namespace Qarno {

Gdiplus::Image* LoadImageFromMemory(const Buffer& bytes, bool emptyGivesImage = false);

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
