// Qarno::MemStream - a stream over a counted memory block (owned: one
// reference on the block, which memory archives share with their entries).
// No block while the size is 0; the first Write then sizes it.
#pragma once

#include "Storage/DataStream.h"

namespace Qarno {

class MemStream : public DataStream {
 public:
  // With `block` (a counted buffer, one reference taken over by the
  // stream) or without one (a new block of `size` bytes, none for 0).
  MemStream(Lock* lock, StringPtr name, _dword size, const MD5Code& digest, void* block, bool adoptBlock);
  ~MemStream() override;

  const void* GetBuffer() override { return mBlock; }
  bool Read(void* destination, _dword size, _dword offset) override;
  bool Write(const void* source, _dword size, _dword offset) override;
  // Replaces the block by a copy of the buffer (zlib block first when asked).
  bool WriteAll(Buffer& in, bool compress) override;

 private:
  void* mBlock;
};

}  // namespace Qarno
