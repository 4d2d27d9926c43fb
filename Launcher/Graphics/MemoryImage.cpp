#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Graphics/MemoryImage.h"

namespace Qarno {

Gdiplus::Image* LoadImageFromMemory(const Buffer& bytes, bool emptyGivesImage) {
  if (bytes.GetSize() == 0 && !emptyGivesImage) return _null;
  // No block for no bytes: the stream then makes its own empty one.
  HGLOBAL block = _null;
  if (bytes.GetSize() != 0) {
    block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.GetSize());
    if (block == _null) return _null;
    void* data = ::GlobalLock(block);
    if (data == _null) {
      ::GlobalFree(block);
      return _null;
    }
    ::memcpy(data, bytes.GetBuffer(), bytes.GetSize());
    ::GlobalUnlock(block);
  }
  IStream* stream = _null;
  // The stream frees the block when its last reference goes.
  if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream))) {
    if (block != _null) ::GlobalFree(block);
    return _null;
  }
  // Bytes that do not decode leave the image object without a picture.
  Gdiplus::Image* image = Gdiplus::Image::FromStream(stream, FALSE);
  // The image keeps its own reference to the stream.
  stream->Release();
  return image;
}

bool HasPicture(Gdiplus::Image* image) {
  return image != _null && image->GetWidth() > 0 && image->GetHeight() > 0;
}

int ImageWidth(Gdiplus::Image* image) { return HasPicture(image) ? (int) image->GetWidth() : 0; }
int ImageHeight(Gdiplus::Image* image) { return HasPicture(image) ? (int) image->GetHeight() : 0; }

void SetSkinDrawing(Gdiplus::Graphics& graphics) {
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
}

void ReplaceImage(Gdiplus::Image*& slot, Gdiplus::Image* image) {
  if (slot == image) return;
  delete slot;
  slot = image;
}

}  // namespace Qarno
