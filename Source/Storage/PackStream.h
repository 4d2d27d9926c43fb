// Qarno::PackStream - a stream over a byte range of a pack file that its
// archive owns (the stream keeps only a pointer: release it before the
// archive closes; an archive that closes first makes its reads fail).
// Reads and writes are descrambled/scrambled for their resource positions
// while the manager holds a pack key, so a range equals the same range of
// a whole read.
#pragma once

#include "Storage/DataStream.h"

namespace Qarno {

class PackStream : public DataStream {
 public:
  PackStream(Lock* lock, StringPtr name, _dword size, const MD5Code& digest, File* file, _dword position);

  bool Read(void* destination, _dword size, _dword offset) override;
  bool Write(const void* source, _dword size, _dword offset) override;
  void Orphan() override;
  void ForgetFile(const File* file) override;

 private:
  File* mFile;
  _dword mPosition;
};

}  // namespace Qarno
