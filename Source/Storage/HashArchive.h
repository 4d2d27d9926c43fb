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
// mFreeItems sorted by offset; a new chunk takes the first free chunk that
// is long enough (whole when it fits exactly, else cut from its front) or
// goes to the end of the file; a freed chunk joins its free neighbours,
// and free space at the end of the file is cut off. Free space that no
// record holds (left by a crash, a failed write, or freed while every
// record is in use) is listed in memory only (detached entries, owned by
// the list) and found again at each writable open from the gaps between
// the chunks.
//
// Crash safety: the item records are the truth, free records only hints.
// An item's bytes are written before a record points at them, and a
// record stops pointing at bytes before they are listed free, so a file
// cut off after any write holds the old item or the new one, never two
// items over the same bytes. An overwrite writes the new chunk, then the
// old record in place (a full table can overwrite), then frees the old
// chunk. A free record that is stale (over an item or another free chunk,
// or past the end) is dropped at open, since a failed or unfinished write
// of a hint may leave one; damage to an item record still fails the open.
// Overwriting a base resource writes the new item and then its tombstone;
// when the tombstone finds no room the new item goes again. Cut off in
// between, the new item stays behind the base one of its code: a code is
// listed once, and a write or removal of it drops every writable item of
// that code.
//
// Opening checks every record against the file (positions, lengths, name
// and data placement, no two items overlapping) before it changes any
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
  // Where a new chunk goes: into the free chunk mFree, taken whole when
  // mExact, else cut from its front; without one at the end of the file.
  struct Placement {
    PackItem* mFree;
    bool mExact;
    _dword mOffset;
    _qword mFileEnd;
  };
  typedef Hash<MD5Code, PackItem*> CodeTable;

  // Writes an item (a resource, or a tombstone) into `record` in place of
  // the item it holds (whose chunk is then freed), or into a record of its
  // own when `record` is null; the record written, or null with every
  // table and list as before. The code table is the caller's.
  PackItem* WriteItem(StringPtr name, const void* data, _dword size, const MD5Code& digest, bool tombstone,
                      PackItem* record);
  bool Place(_dword length, Placement& placement);
  // Every entry of a code leaves the code table (first first); PutBack
  // enters them again. DropWritable frees the writable items among them
  // but `kept`; one that cannot be freed stays found (false).
  void TakeEntries(const MD5Code& code, Array<PackItem*>& entries);
  void PutBack(const MD5Code& code, const Array<PackItem*>& entries);
  bool DropWritable(const MD5Code& code, const Array<PackItem*>& entries, const PackItem* kept);
  // An unused record (no chunk) of the writable table, from the cursor on.
  PackItem* FindUnusedRecord();
  // Frees [offset, offset + length): joins free neighbours, keeps the
  // joined chunk in a table record where there is one (`spare`, a record
  // that stops holding an item, is one candidate), cuts free space off the
  // end of the file. The spare is written first; when that fails nothing
  // changes and the result is false. Other free records are hints: their
  // writes may fail.
  bool FreeSpace(_dword offset, _dword length, PackItem* spare);
  // Into mFreeItems at its place by chunk offset, joining nothing.
  void InsertFree(PackItem* record);
  // A free chunk that no record holds.
  void ListDetached(_dword offset, _dword length);
  // A free-list entry that leaves it for good: a table record is cleared
  // (for the caller to write), a detached one deleted.
  void DropFree(PackItem* record);
  void ClearFreeList();
  bool IsTableRecord(const PackItem* record) const {
    return mItems != _null && record >= mItems && record < mItems + mItemCount;
  }
  // Writes a table record at its place; a detached entry has none (true).
  bool WriteRecord(const PackItem* record);
  // False for damage; stale free records are cleared (in memory only).
  bool CheckRecords(StringPtr path, PackItem* items, _dword count, _qword fileSize);
  // The free list of a writable open: its free records and the gaps.
  void ListFreeSpace(_qword fileSize);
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
