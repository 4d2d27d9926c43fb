// Qarno::ChunkArchive - the read-only archive (type 3) over one large data
// file whose layout the engine-wide resource manifest gives: name -> {size,
// absolute position in the data file, digest}, filled once at open and
// never changed. Streams are pack streams over the archive's read-only
// handle, read in place (the bytes are whatever the file holds there,
// usually compressed blocks). Entries the manifest places outside the data
// file are kept but not served; entries without a name (literal codes) and
// later duplicates of a name are left out, as no lookup could reach them. Made only by the resource manager; every
// lookup holds the storage lock. Cost: one table node per manifest entry.
#pragma once

#include "Common/Hash.h"
#include "Common/MD5.h"
#include "Storage/PackArchive.h"

namespace Qarno {

class ChunkArchive : public PackArchive {
 public:
  ChunkArchive(Lock* lock, StringPtr name) : PackArchive(lock, name) { mReadOnly = 1; }
  ~ChunkArchive() override {}

  // False for a writable request, a data file that does not open, or no
  // manifest in the registry.
  bool Open(StringPtr dataFilePath, bool writable, _dword offset, _dword size);

  _dword GetType() override { return _TYPE_CHUNK; }
  IDataStream* OpenStream(StringPtr name) override;
  bool WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) override;
  bool RemoveResource(StringPtr name) override;
  bool GetResourceInfo(StringPtr name, _dword& size, MD5Code& digest) override;
  bool HasResource(StringPtr name) override;
  // The served entries (those with a place in the data file).
  _dword EnumResources(ArchiveEnumCallback callback, _dword user1, _dword user2) override;

 private:
  struct Entry {
    _dword mSize;
    _dword mPosition;  // absolute in the data file; 0xFFFFFFFF: not in it
    MD5Code mDigest;
  };
  static void AddEntry(const wchar_t* name, _dword size, _dword offset, const MD5Code* digest,
                       const wchar_t* suffix, _dword user1, _dword user2);
  // The served entry of a name, or null.
  const Entry* Served(StringPtr name) const;

  Hash<String, Entry> mEntries;
};

}  // namespace Qarno
