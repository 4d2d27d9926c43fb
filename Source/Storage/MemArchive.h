// Qarno::MemArchive - resources held in memory: name -> {counted block,
// size, digest}. Names are kept in lower-case path form, with "." and the
// extension key appended when the key is set and the name's extension
// differs. Streams share the entry's block (one more reference), so they
// outlive a replaced entry or the archive. All table work holds the
// storage lock. LoadImage fills it from an archive image.
#pragma once

#include "Common/Hash.h"
#include "Common/MD5.h"
#include "Storage/DataArchive.h"
#include "Storage/StorageName.h"

namespace Qarno {

class MemArchive : public DataArchive {
 public:
  MemArchive(Lock* lock, StringPtr name, StringPtr extensionKey);
  ~MemArchive() override;

  // False for a damaged image or a record cut short; earlier records stay.
  bool LoadImage(const void* image, _dword size);

  _dword GetType() override { return _TYPE_MEMORY; }
  IDataStream* OpenStream(StringPtr name) override;
  bool WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) override;
  bool RemoveResource(StringPtr name) override;
  bool GetResourceInfo(StringPtr name, _dword& size, MD5Code& digest) override;
  bool HasResource(StringPtr name) override;
  _dword EnumResources(ArchiveEnumCallback callback, _dword user1, _dword user2) override;

 private:
  struct Entry {
    void* mBlock;
    _dword mSize;
    MD5Code mDigest;
  };
  // The table key of `name`, written into `scratch` (no allocation: every
  // lookup makes one); empty when it does not fit.
  StringPtr KeyOf(wchar_t (&scratch)[StorageName::_MAX_NAME], StringPtr name) const;

  String mKeySuffix;
  Hash<String, Entry> mEntries;
};

}  // namespace Qarno
