// Qarno::DiskStream - a stream over one open file, which it owns (taken
// over from the caller's File). The size is the file's size when the
// stream was made; the digest is all zero (plain files carry none).
#pragma once

#include "Platform/File.h"
#include "Storage/DataStream.h"

namespace Qarno {

class DiskStream : public DataStream {
 public:
  DiskStream(Lock* lock, StringPtr name, File& file);
  ~DiskStream() override;

  bool Read(void* destination, _dword size, _dword offset) override;
  bool Write(const void* source, _dword size, _dword offset) override;

 private:
  File mFile;
};

}  // namespace Qarno
