#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/MemoryImage.h"

namespace Qarno {

Gdiplus::Image* LoadImageFromMemory(const Buffer& bytes) {
  if (bytes.GetSize() == 0) return _null;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.GetSize());
  if (block == _null) return _null;
  void* data = ::GlobalLock(block);
  if (data == _null) {
    ::GlobalFree(block);
    return _null;
  }
  ::memcpy(data, bytes.GetBuffer(), bytes.GetSize());
  ::GlobalUnlock(block);
  IStream* stream = _null;
  // The stream frees the block when its last reference goes.
  if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream))) {
    ::GlobalFree(block);
    return _null;
  }
  Gdiplus::Image* image = Gdiplus::Image::FromStream(stream, FALSE);
  // The image keeps its own reference to the stream.
  stream->Release();
  if (image != _null && image->GetLastStatus() != Gdiplus::Ok) {
    delete image;
    image = _null;
  }
  return image;
}

}  // namespace Qarno
