// Qarno::IDataStream - one resource's bytes as the storage layer hands
// them out: a name, a size, a digest, reads and writes at byte offsets and
// whole-stream reading and writing with optional (de)compression.
//
// Streams are reference counted and made only by the resource manager and
// the archives; a caller gives its reference back with the manager's
// ReleaseStream. The slot order below is part of the interface.
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class Buffer;
struct MD5Code;

class IDataStream {
 public:
  virtual void SetName(StringPtr name) = 0;
  virtual StringPtr GetName() = 0;
  // The stream's own memory block, or null when it has none.
  virtual const void* GetBuffer() = 0;
  virtual _dword GetSize() = 0;
  virtual MD5Code& GetDigest(MD5Code& digest) = 0;
  virtual bool Read(void* destination, _dword size, _dword offset) = 0;
  virtual bool Write(const void* source, _dword size, _dword offset) = 0;
  // The first 20 bytes are a compressed-block header.
  virtual bool IsCompressed() = 0;
  // The whole stream into `out`, decompressed when asked.
  virtual bool ReadAll(Buffer& out, bool decompress) = 0;
  // The buffer's bytes from offset 0; with `compress` the buffer is first
  // made a zlib block in place (the caller's buffer changes).
  virtual bool WriteAll(Buffer& in, bool compress) = 0;

 protected:
  ~IDataStream() {}
};

}  // namespace Qarno
