// Qarno::ZipArchive - a zip file (type 5) read once, from disk or from
// memory, into a memory archive: the members that the extension key admits
// are inflated (zlib, raw deflate) or copied, checked against their CRC-32
// and kept as counted blocks; nothing is ever written back to the zip.
// Only the local file headers are walked (the central directory is not
// read). Made only by the resource manager; table work holds the storage
// lock. Cost: every admitted member's bytes in memory, one temporary block
// per member while it is read.
#pragma once

#include "Storage/MemArchive.h"

namespace Qarno {

class ZipArchive : public MemArchive {
 public:
  // Members bigger than this are refused before anything is allocated.
  static constexpr _dword _MAX_MEMBER_SIZE = 0x40000000;

  ZipArchive(Lock* lock, StringPtr name, StringPtr extensionKey);

  // False for a short buffer, a bad local header, an encrypted member, an
  // unsupported method, data past the end, a size no deflate stream could
  // have, an inflate error or a CRC mismatch. Members read before the
  // failure stay until the archive is deleted.
  bool Open(const void* data, _dword size);
  // The whole file read, then Open from memory.
  bool Open(StringPtr path);

  _dword GetType() override { return _TYPE_ZIP; }
  // Stored under the archive's name joined with the given name.
  bool WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) override;
  void SaveImage(Buffer& out) override;

 private:
  // One member's bytes into a new block (freed by the caller); null on failure.
  static _byte* ReadMember(const _byte* packed, _dword packedSize, _dword size, _dword method, _dword crc);
};

}  // namespace Qarno
