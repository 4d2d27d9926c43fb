// Qarno::PackArchive - the common body of archives over one pack file:
// a writable and a read-only handle (both owned), the writable-open flag,
// the pack's start offset in its file and its size (kept, not used).
#pragma once

#include "Platform/File.h"
#include "Storage/DataArchive.h"

namespace Qarno {

class PackArchive : public DataArchive {
 public:
  PackArchive(Lock* lock, StringPtr name) : DataArchive(lock, name) {}

  // Writable: opened for writing, else (falling back) for reading and the
  // archive marked read-only. Read-only: for reading. Seeks to the offset.
  bool OpenFile(StringPtr path, bool writable, _dword offset, _dword size);

  const File* GetWritableFile() const { return &mWritableFile; }
  const File* GetReadOnlyFile() const { return &mReadOnlyFile; }

 protected:
  File mWritableFile;
  File mReadOnlyFile;
  _byte mWritableOpen = 0;
  _dword mStartOffset = 0;
  _dword mSize = 0;
};

}  // namespace Qarno
