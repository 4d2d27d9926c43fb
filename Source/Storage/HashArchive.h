// Qarno::HashArchive - the hash pack: many resources in one file, found by
// the 128-bit resource code of their names. One archive may join a
// read-only base pack (opened first) and a writable pack laid over it;
// writes and removals go to the writable pack, and a base resource is
// hidden by a tombstone record there.
//
// File layout (little-endian; header and table positions count from the
// pack's start offset, positions stored in records are absolute):
//   header, 40 bytes: "PSH\0", u32 1, u32 version, 24 reserved bytes
//     (zero while open for writing; a writable open writes "PSH\0" into
//     12-15 when it closes), u32 max item count (64..65536, and the
//     table it makes must lie in the file)
//   item table: count records of 72 bytes (PackItem), record i at
//     start + 40 + 72 i, each XORed with RecordKeyByte(72 i)
//   chunks: a 16-byte header (u32 "USE", u32 chunk length, u32 0, u32 name
//     bytes), the normalised name in UTF-16 XORed with the record's name
//     key, then the data (scrambled while the manager holds a pack key)
//
// Allocation: free chunks are records with magic 0 and a chunk, kept in
// mFreeItems sorted by offset; a new item takes the first free chunk that
// is long enough (whole when it fits exactly, else cut from its front) or
// goes to the end of the file; a freed chunk joins its free neighbours,
// and free space at the end of the file is cut off. A write places and
// writes the new item before the old one is dropped, and a cut free chunk
// is written back only once the item has a record, so a failed write never
// loses the old data or leaks space.
//
// Opening checks every record against the file (positions, lengths, name
// and data placement, no two chunks overlapping) before it changes any
// byte: a damaged pack fails with one logged line and stays as it was.
// All operations hold the storage lock; streams use the archive's files,
// so they must be released before the archive closes.
#pragma once

#include "Common/Array.h"
#include "Common/Hash.h"
#include "Common/MD5.h"
#include "Storage/PackArchive.h"

namespace Qarno {

const _dword _PACK_MAGIC = 0x00485350;
const _dword _CHUNK_USE_CODE = 0x00455355;
const _dword _CHUNK_DEL_CODE = 0x004C4544;
const _dword _CHUNK_NOT_CODE = 0x00544F4E;

struct PackItem {
  _dword mMagicCode;
  _dword mChunkOffset;
  _dword mChunkLength;
  _dword mDataOffset;
  _dword mDataSize;
  _dword mCompressed;
  _dword mNameOffset;
  _dword mNameLength;
  _dword mNameKey;
  _dword mNameCode[3];
  _dword mFromBase;
  _dword mReserved;
  MD5Code mDigest;
};
static_assert(sizeof(PackItem) == 72, "a pack record is 72 bytes");

class HashArchive : public PackArchive {
 public:
  static constexpr _dword _HEADER_SIZE = 40;
  static constexpr _dword _MIN_ITEMS = 64;
  static constexpr _dword _MAX_ITEMS = 65536;
  static constexpr _dword _CHUNK_HEADER_SIZE = 16;
  // Units of a stored name: the chunk header and name fit in 2048 bytes.
  static constexpr _dword _MAX_NAME_UNITS = 1016;

  HashArchive(Lock* lock, StringPtr name);
  ~HashArchive() override;

  // Base first (read-only), then the writable pack.
  bool Open(StringPtr path, bool writable, _dword offset, _dword size);
  bool Create(StringPtr path, _dword maxItems);

  _dword GetType() override { return _TYPE_HASH; }
  void SetVersion(_dword version) override;
  IDataStream* OpenStream(StringPtr name) override;
  bool WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) override;
  bool RemoveResource(StringPtr name) override;
  bool GetResourceInfo(StringPtr name, _dword& size, MD5Code& digest) override;
  bool HasResource(StringPtr name) override;
  _dword EnumResources(ArchiveEnumCallback callback, _dword user1, _dword user2) override;

 private:
  // Where a new item goes: its record, and the free chunk it takes whole
  // (mExact) or is cut from, if any.
  struct Allocation {
    PackItem* mRecord;
    PackItem* mFree;
    bool mExact;
  };
  typedef Hash<MD5Code, PackItem*> CodeTable;

  bool WriteItem(StringPtr name, const void* data, _dword size, const MD5Code& digest, bool tombstone);
  bool AllocateItem(_dword length, Allocation& allocation);
  // Frees the record's chunk, joining free neighbours and cutting free
  // space off the end of the file; records to write back go to `rewrite`
  // (null while opening: then the chunk is only listed).
  void AddFreeChunk(PackItem* record, Array<PackItem*>* rewrite);
  // Into mFreeItems at its place by chunk offset, joining nothing.
  void InsertFree(PackItem* record);
  bool WriteRecord(const PackItem* record);
  bool WriteRecords(const Array<PackItem*>& records);
  bool CheckRecords(StringPtr path, const PackItem* items, _dword count, _qword fileSize);
  static MD5Code CodeOf(const PackItem& item) {
    return MD5Code(item.mNameCode[0], item.mNameCode[1], item.mNameCode[2], 0);
  }

  _dword mCursor = 0;
  _dword mItemCount = 0;
  PackItem* mItems = _null;
  Array<PackItem*> mFreeItems;
  PackItem* mBaseItems = _null;
  _dword mBaseCount = 0;
  _byte mHasWritableTable = 0;
  CodeTable mCodes;
};

}  // namespace Qarno
