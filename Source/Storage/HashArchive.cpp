#include "Storage/HashArchive.h"

#include <algorithm>
#include <new>
#include <vector>

#include "Common/Assert.h"
#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/Encryption.h"
#include "Common/Log.h"
#include "Common/Memory.h"
#include "Common/StringFormatter.h"
#include "Platform/System.h"
#include "Storage/PackScramble.h"
#include "Storage/PackStream.h"
#include "Storage/StorageName.h"

namespace Qarno {

namespace {

const wchar_t* const sSourceFile = L"..\\..\\Source\\Storage\\HashArchive";

void ScrambleRecord(PackItem& item, _dword index) { ScrambleBytes(&item, sizeof(PackItem), RecordKeyByte(72 * index)); }

void ClearRecord(PackItem* item) { Memory::MemSet(item, 0, sizeof(PackItem)); }

// The code a name is found by: a literal "<" code, or the resource code.
MD5Code NameCode(StringPtr name) {
  wchar_t scratch[StorageName::_MAX_NAME];
  return MD5Code::FromName(scratch, name, L"");
}

}  // namespace

HashArchive::HashArchive(Lock* lock, StringPtr name) : PackArchive(lock, name) {}

HashArchive::~HashArchive() {
  LockOwner owner(mLock);
  if (mHasWritableTable && mWritableOpen) {
    _byte flag[24] = {0x50, 0x53, 0x48, 0x00};
    if (mWritableFile.Seek((_qword) mStartOffset + 12)) mWritableFile.Write(flag, sizeof(flag));
  }
  ClearFreeList();
  delete[] mItems;
  delete[] mBaseItems;
  mCodes.Clear();
}

// ---- opening and creating ------------------------------------------------------------

bool HashArchive::CheckRecords(StringPtr path, PackItem* items, _dword count, _qword fileSize) {
  _qword tableEnd = (_qword) mStartOffset + _HEADER_SIZE + (_qword) 72 * count;
  struct Span {
    _qword mBegin, mEnd;
    _dword mIndex;
  };
  std::vector<Span> used, free;
  // Free records past the file, over an item or over an earlier free chunk
  // are stale hints: their bytes stay where they are, their records become
  // unused.
  auto stale = [&](_dword i) {
    Log::Trace(L"[RM] Stale free chunk record: %ls 0x%x", path.GetData(), 72 * i);
    ClearRecord(&items[i]);
  };
  for (_dword i = 0; i < count; i++) {
    const PackItem& r = items[i];
    bool item = r.mMagicCode == _CHUNK_USE_CODE || r.mMagicCode == _CHUNK_DEL_CODE;
    bool isFree = r.mMagicCode == 0 && r.mChunkOffset != 0;
    if (!item && !isFree) continue;
    _qword begin = r.mChunkOffset, end = begin + r.mChunkLength;
    bool ok = begin >= tableEnd && end <= fileSize && r.mChunkLength > 0;
    if (isFree) {
      if (ok)
        free.push_back(Span{begin, end, i});
      else
        stale(i);
      continue;
    }
    _qword nameEnd = begin + _CHUNK_HEADER_SIZE + r.mNameLength;
    ok = ok && r.mNameLength % 2 == 0 && r.mNameLength <= 2 * _MAX_NAME_UNITS &&
         r.mNameOffset == begin + _CHUNK_HEADER_SIZE && r.mDataOffset == nameEnd && nameEnd + r.mDataSize == end &&
         (r.mMagicCode == _CHUNK_USE_CODE || r.mDataSize == 0);
    if (!ok) {
      Log::Failure(L"[RM] Item record error: %ls 0x%x", path.GetData(), 72 * i);
      return false;
    }
    used.push_back(Span{begin, end, i});
  }
  auto byBegin = [](const Span& a, const Span& b) {
    return a.mBegin < b.mBegin || (a.mBegin == b.mBegin && a.mIndex < b.mIndex);
  };
  std::sort(used.begin(), used.end(), byBegin);
  for (size_t k = 1; k < used.size(); k++) {
    if (used[k].mBegin < used[k - 1].mEnd) {
      Log::Failure(L"[RM] Item chunks overlap: %ls 0x%x", path.GetData(), 72 * used[k].mIndex);
      return false;
    }
  }
  std::sort(free.begin(), free.end(), byBegin);
  size_t next = 0;
  _qword freeEnd = 0;
  for (const Span& f : free) {
    while (next < used.size() && used[next].mEnd <= f.mBegin) next++;
    bool overItem = next < used.size() && used[next].mBegin < f.mEnd;
    if (overItem || f.mBegin < freeEnd) {
      stale(f.mIndex);
      continue;
    }
    freeEnd = f.mEnd;
  }
  return true;
}

void HashArchive::ListFreeSpace(_qword fileSize) {
  ClearFreeList();
  _qword tableEnd = (_qword) mStartOffset + _HEADER_SIZE + (_qword) 72 * mItemCount;
  struct Span {
    _qword mBegin, mEnd;
    PackItem* mFree;
  };
  std::vector<Span> spans;
  for (_dword i = 0; i < mItemCount; i++) {
    PackItem& r = mItems[i];
    if (r.mChunkOffset == 0) continue;
    _qword begin = r.mChunkOffset, end = begin + r.mChunkLength;
    // Records of an unknown kind keep their bytes too, where they lie in the pack.
    if (end <= tableEnd || begin >= fileSize) continue;
    spans.push_back(Span{begin, end, r.mMagicCode == 0 ? &r : _null});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.mBegin < b.mBegin; });
  // Positions are 32-bit: space beyond 4 GiB is never handed out.
  const _qword limit = fileSize < 0xFFFFFFFFull ? fileSize : 0xFFFFFFFFull;
  _qword cursor = tableEnd;
  for (const Span& span : spans) {
    if (span.mBegin > cursor && cursor < limit)
      ListDetached((_dword) cursor, (_dword) ((span.mBegin < limit ? span.mBegin : limit) - cursor));
    if (span.mFree != _null) mFreeItems.Append(span.mFree);
    if (span.mEnd > cursor) cursor = span.mEnd;
  }
  if (cursor < limit) ListDetached((_dword) cursor, (_dword) (limit - cursor));
}

bool HashArchive::Open(StringPtr path, bool writable, _dword offset, _dword size) {
  LockOwner owner(mLock);
  const wchar_t* p = path.GetData();
  if (!OpenFile(path, writable, offset, size)) {
    Log::Failure(L"[RM] Open archive file failed: %ls", p);
    return false;
  }
  File& file = writable ? mWritableFile : mReadOnlyFile;
  _dword token[2];
  if (!file.Read(token, sizeof(token))) {
    Log::Failure(L"[RM] Can't read file token: %ls", p);
    return false;
  }
  if (token[0] != _PACK_MAGIC || token[1] != 1) {
    Log::Failure(L"[RM] Magic error: %ls 0x%x 0x%x", p, token[0], token[1]);
    return false;
  }
  _dword version;
  if (!file.Read(&version, 4)) {
    Log::Failure(L"[RM] Read version failed: %ls", p);
    return false;
  }
  _byte reserved[24];
  if (!file.Read(reserved, sizeof(reserved))) {
    Log::Failure(L"[RM] Read reserved failed: %ls", p);
    return false;
  }
  _dword count;
  if (!file.Read(&count, 4)) {
    Log::Failure(L"[RM] Read max file item count failed: %ls", p);
    return false;
  }
  if (count < _MIN_ITEMS || count > _MAX_ITEMS) {
    Log::Failure(L"[RM] Max file item count error: %ls 0x%x", p, count);
    return false;
  }
  // The table must lie in the file before it is allocated: one that runs
  // past the end cannot be read.
  bool inFile = (_qword) offset + _HEADER_SIZE + (_qword) 72 * count <= file.GetSize();
  PackItem* items = inFile ? new (std::nothrow) PackItem[count] : _null;
  if (items == _null || !file.Read(items, 72 * count)) {
    delete[] items;
    Log::Failure(L"[RM] Read file items failed: %ls", p);
    return false;
  }
  for (_dword i = 0; i < count; i++) ScrambleRecord(items[i], i);
  if (!CheckRecords(path, items, count, file.GetSize())) {
    delete[] items;
    return false;
  }
  // Every check passed: only now is the file changed.
  if (writable) {
    _byte zeros[24] = {0};
    if (!file.Seek((_qword) offset + 12) || !file.Write(zeros, sizeof(zeros))) {
      delete[] items;
      Log::Failure(L"[RM] Clear package flag failed: %ls", p);
      return false;
    }
  }
  mVersion = version;
  for (_dword i = 0; i < count; i++) {
    PackItem& r = items[i];
    if (r.mMagicCode == _CHUNK_USE_CODE) {
      r.mFromBase = writable ? 0 : 1;
      mCodes.Insert(CodeOf(r), &r);
    } else if (r.mChunkOffset != 0) {
      if (r.mMagicCode == _CHUNK_DEL_CODE) {
        // A tombstone hides the base resource only, never a writable one.
        CodeTable::Iterator found = mCodes.Find(CodeOf(r));
        if (found.IsValid() && found.Value()->mFromBase) mCodes.Remove(CodeOf(r));
      } else if (r.mMagicCode != 0) {
        Log::Trace(L"[RM] Invalid magic code 0x%x, offset 0x%x", r.mMagicCode, 72 * i);
      }
    }
  }
  if (writable) {
    ClearFreeList();
    delete[] mItems;
    mItems = items;
    mItemCount = count;
    mHasWritableTable = 1;
    ListFreeSpace(file.GetSize());
  } else {
    delete[] mBaseItems;
    mBaseItems = items;
    mBaseCount = count;
  }
  return true;
}

bool HashArchive::Create(StringPtr path, _dword maxItems) {
  LockOwner owner(mLock);
  _dword count = maxItems < _MIN_ITEMS ? _MIN_ITEMS : maxItems > _MAX_ITEMS ? _MAX_ITEMS : maxItems;
  if (!mWritableFile.Create(path)) return false;
  // A created pack is a file of its own (a base opened before may have
  // had another start offset).
  mStartOffset = 0;
  mWritableOpen = 0;
  _dword header[10] = {_PACK_MAGIC, 1, mVersion, 0, 0, 0, 0, 0, 0, count};
  PackItem* items = new (std::nothrow) PackItem[count];
  if (items == _null) return false;
  for (_dword i = 0; i < count; i++) {
    ClearRecord(&items[i]);
    items[i].mMagicCode = _CHUNK_NOT_CODE;
    ScrambleRecord(items[i], i);
  }
  bool ok = mWritableFile.Write(header, sizeof(header)) && mWritableFile.Write(items, 72 * count);
  for (_dword i = 0; i < count; i++) ScrambleRecord(items[i], i);
  if (!ok) {
    delete[] items;
    return false;
  }
  ClearFreeList();
  delete[] mItems;
  mItems = items;
  mItemCount = count;
  mHasWritableTable = 1;
  mReadOnly = 0;
  return true;
}

// ---- records and free chunks ---------------------------------------------------------

bool HashArchive::WriteRecord(const PackItem* record) {
  if (!IsTableRecord(record)) return true;
  _dword index = (_dword) (record - mItems);
  PackItem copy = *record;
  ScrambleRecord(copy, index);
  return mWritableFile.Seek((_qword) mStartOffset + _HEADER_SIZE + (_qword) 72 * index) &&
         mWritableFile.Write(&copy, sizeof(copy));
}

PackItem* HashArchive::FindUnusedRecord() {
  for (_dword n = 0; n < mItemCount; n++) {
    _dword i = (mCursor + n) % mItemCount;
    if (mItems[i].mChunkOffset != 0) continue;
    if (mItems[i].mMagicCode == _CHUNK_USE_CODE)
      AssertFailed(L"freeitem->mMagicCode != _CHUNK_USE_CODE", sSourceFile, 330);
    mCursor = i;
    return &mItems[i];
  }
  return _null;
}

bool HashArchive::Place(_dword length, Placement& placement) {
  placement = Placement{_null, false, 0, mWritableFile.GetSize()};
  for (_dword k = 0; k < mFreeItems.Length(); k++) {
    PackItem* free = mFreeItems[k];
    if (free->mChunkLength < length) continue;
    placement.mFree = free;
    placement.mExact = free->mChunkLength == length;
    placement.mOffset = free->mChunkOffset;
    return true;
  }
  if (placement.mFileEnd + length > 0xFFFFFFFFull) return false;  // positions are 32-bit
  placement.mOffset = (_dword) placement.mFileEnd;
  return true;
}

void HashArchive::InsertFree(PackItem* record) {
  _dword k = mFreeItems.Length();
  while (k > 0 && mFreeItems[k - 1]->mChunkOffset > record->mChunkOffset) k--;
  mFreeItems.InsertAt(k, record);
}

void HashArchive::ListDetached(_dword offset, _dword length) {
  if (length == 0) return;
  PackItem* free = new (std::nothrow) PackItem;
  if (free == _null) return;  // the space waits for the next open
  ClearRecord(free);
  free->mChunkOffset = offset;
  free->mChunkLength = length;
  InsertFree(free);
}

void HashArchive::DropFree(PackItem* record) {
  if (IsTableRecord(record))
    ClearRecord(record);
  else
    delete record;
}

void HashArchive::ClearFreeList() {
  for (_dword k = 0; k < mFreeItems.Length(); k++)
    if (!IsTableRecord(mFreeItems[k])) delete mFreeItems[k];
  mFreeItems = Array<PackItem*>();
}

bool HashArchive::FreeSpace(_dword offset, _dword length, PackItem* spare) {
  _dword k = 0;
  while (k < mFreeItems.Length() && mFreeItems[k]->mChunkOffset < offset) k++;
  PackItem* before = k > 0 && mFreeItems[k - 1]->mChunkOffset + mFreeItems[k - 1]->mChunkLength == offset
                         ? mFreeItems[k - 1]
                         : _null;
  PackItem* after = k < mFreeItems.Length() && mFreeItems[k]->mChunkOffset == offset + length ? mFreeItems[k] : _null;
  _dword begin = before != _null ? before->mChunkOffset : offset;
  _dword end = after != _null ? after->mChunkOffset + after->mChunkLength : offset + length;
  // Free space that ends the file is cut off; else the joined chunk stays
  // in a table record where there is one.
  _qword fileLength = mWritableFile.GetSize();
  if (end > fileLength)
    AssertFailed(L"lastitem->mChunkOffset + lastitem->mChunkLength <= filelength", sSourceFile, 428);
  bool cut = end == fileLength;
  PackItem* holder = _null;
  if (!cut) {
    for (PackItem* candidate : {before, after, spare})
      if (holder == _null && candidate != _null && IsTableRecord(candidate)) holder = candidate;
    if (holder == _null) holder = FindUnusedRecord();
  }

  // The spare held an item: its record lets go of the bytes before they count as free.
  if (spare != _null && IsTableRecord(spare)) {
    PackItem released = *spare;
    ClearRecord(spare);
    if (spare == holder) {
      spare->mChunkOffset = begin;
      spare->mChunkLength = end - begin;
    }
    if (!WriteRecord(spare)) {
      *spare = released;
      return false;
    }
  }
  // From here on the records written are hints: a failed write leaves a
  // stale one, which the next open drops.
  for (PackItem* joined : {before, after}) {
    if (joined == _null || joined == holder) continue;
    mFreeItems.Remove(joined);
    bool inTable = IsTableRecord(joined);
    DropFree(joined);
    if (inTable) WriteRecord(joined);
  }
  if (holder == before || holder == after) mFreeItems.Remove(holder);
  if (cut) {
    if (!mWritableFile.Truncate(begin)) ListDetached(begin, end - begin);
    return true;
  }
  if (holder == _null) {
    ListDetached(begin, end - begin);  // every record holds something: listed in memory only
    return true;
  }
  if (holder != spare) {
    ClearRecord(holder);
    holder->mChunkOffset = begin;
    holder->mChunkLength = end - begin;
    WriteRecord(holder);
  }
  InsertFree(holder);
  return true;
}

// ---- items ---------------------------------------------------------------------------

PackItem* HashArchive::WriteItem(StringPtr name, const void* data, _dword size, const MD5Code& digest,
                                 bool tombstone, PackItem* record) {
  LockOwner owner(mLock);
  wchar_t scratch[StorageName::_MAX_NAME];
  MD5Code code = MD5Code::FromName(scratch, name, L"");
  _dword units = String::LengthWide(scratch);
  if (units > _MAX_NAME_UNITS || name.Length() >= StorageName::_MAX_NAME) {
    Log::Failure(L"[RM] Resource name too long: %ls", name.GetData());
    return _null;
  }
  if (!mHasWritableTable) return _null;
  _dword nameLength = 2 * units;
  _qword chunkLength = (_qword) _CHUNK_HEADER_SIZE + nameLength + size;
  if (chunkLength > 0xFFFFFFFFull) return _null;
  Placement place;
  if (!Place((_dword) chunkLength, place)) return _null;
  PackItem* replaced = record;
  if (record == _null) {
    // An exact fit takes the free chunk's own record.
    record = place.mExact && IsTableRecord(place.mFree) ? place.mFree : FindUnusedRecord();
    if (record == _null) return _null;
  }

  PackItem item;
  ClearRecord(&item);
  item.mMagicCode = tombstone ? _CHUNK_DEL_CODE : _CHUNK_USE_CODE;
  item.mChunkOffset = place.mOffset;
  item.mChunkLength = (_dword) chunkLength;
  item.mNameOffset = place.mOffset + _CHUNK_HEADER_SIZE;
  item.mNameLength = nameLength;
  item.mDataOffset = item.mNameOffset + nameLength;
  item.mDataSize = size;
  item.mCompressed = Compression::IsCompressed(data, size) ? 1 : 0;
  item.mNameKey = Math::RandomRange(1, 255);
  item.mNameCode[0] = code.mCode[0];
  item.mNameCode[1] = code.mCode[1];
  item.mNameCode[2] = code.mCode[2];
  item.mDigest = digest;

  _byte head[_CHUNK_HEADER_SIZE + 2 * _MAX_NAME_UNITS];
  _dword fields[4] = {_CHUNK_USE_CODE, item.mChunkLength, 0, nameLength};
  Memory::MemCopy(head, fields, sizeof(fields));
  Memory::MemCopy(head + _CHUNK_HEADER_SIZE, scratch, nameLength);
  ScrambleBytes(head + _CHUNK_HEADER_SIZE, nameLength, (_byte) item.mNameKey);
  bool ok = mWritableFile.Seek(place.mOffset) && mWritableFile.Write(head, _CHUNK_HEADER_SIZE + nameLength);
  if (ok && size > 0) {
    MD5Code key;
    if (PackScramble::GetDataKey(key)) {
      Buffer copy;
      ok = copy.Assign(data, size, true);
      if (ok) Encryption::ScrambleWords(copy.GetBuffer(), size, key, 0);
      ok = ok && mWritableFile.Write(copy.GetBuffer(), size);
    } else {
      ok = mWritableFile.Write(data, size);
    }
  }
  // Nothing half-appended stays (what cannot be cut off is free space).
  auto dropTail = [&]() {
    _qword now = mWritableFile.GetSize();
    if (place.mFree == _null && now > place.mFileEnd && !mWritableFile.Truncate(place.mFileEnd))
      ListDetached(place.mOffset, (_dword) ((now < 0xFFFFFFFFull ? now : 0xFFFFFFFFull) - place.mFileEnd));
  };
  if (!ok) {
    dropTail();
    return _null;
  }

  // The bytes are in place. The free chunk lets go of them before the
  // record points there (its record is a hint: a failed write leaves a
  // stale one, which the next open drops).
  PackItem* free = place.mFree;
  PackItem before;
  if (free != _null) {
    before = *free;
    if (place.mExact) {
      mFreeItems.Remove(free);
      if (free != record && IsTableRecord(free)) {
        ClearRecord(free);
        WriteRecord(free);
      }
    } else {
      free->mChunkOffset += item.mChunkLength;
      free->mChunkLength -= item.mChunkLength;
      WriteRecord(free);
    }
  }
  PackItem previous = *record;
  *record = item;
  if (!WriteRecord(record)) {
    // Back as it was: the record, and the space it was to take.
    *record = previous;
    if (free != _null) {
      *free = before;
      if (place.mExact) InsertFree(free);
      if (free != record) WriteRecord(free);
    }
    dropTail();
    return _null;
  }
  // A record that came free (an exact fit's, when the item has its own) may hold the old chunk.
  PackItem* spare = place.mExact && free != record ? free : _null;
  if (spare != _null && !IsTableRecord(spare)) {
    delete spare;
    spare = _null;
  }
  // The old chunk is no item's any more.
  if (replaced != _null) FreeSpace(previous.mChunkOffset, previous.mChunkLength, spare);
  return record;
}

void HashArchive::TakeEntries(const MD5Code& code, Array<PackItem*>& entries) {
  for (CodeTable::Iterator found = mCodes.Find(code); found.IsValid(); found = mCodes.Find(code)) {
    entries.Append(found.Value());
    mCodes.Remove(code);
  }
}

void HashArchive::PutBack(const MD5Code& code, const Array<PackItem*>& entries) {
  for (_dword i = 0; i < entries.Length(); i++) mCodes.Insert(code, entries[i]);
}

bool HashArchive::DropWritable(const MD5Code& code, const Array<PackItem*>& entries, const PackItem* kept) {
  bool ok = true;
  for (_dword i = 0; i < entries.Length(); i++) {
    PackItem* entry = entries[i];
    if (entry == kept || entry->mFromBase) continue;
    if (!FreeSpace(entry->mChunkOffset, entry->mChunkLength, entry)) {
      mCodes.Insert(code, entry);  // still in the file: still found
      ok = false;
    }
  }
  return ok;
}

bool HashArchive::WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) {
  LockOwner owner(mLock);
  MD5Code code = NameCode(name);
  // Every entry of the code: the one found (a base item comes first) and
  // any left behind it by an overwrite that was cut off.
  Array<PackItem*> olds;
  TakeEntries(code, olds);
  PackItem* first = olds.Length() > 0 ? olds[0] : _null;
  PackItem* item;
  if (first != _null && !first->mFromBase) {
    // In place: the new chunk first, then the old record points to it.
    item = WriteItem(name, data, size, digest, false, first);
  } else {
    item = WriteItem(name, data, size, digest, false, _null);
    // A base item needs a tombstone too, else it comes back at the next
    // open: without one the new item goes again.
    if (item != _null && first != _null && WriteItem(name, _null, 0, first->mDigest, true, _null) == _null) {
      FreeSpace(item->mChunkOffset, item->mChunkLength, item);
      item = _null;
    }
  }
  if (item == _null) {
    PutBack(code, olds);
    return false;
  }
  mCodes.Insert(code, item);
  DropWritable(code, olds, item);
  return true;
}

bool HashArchive::RemoveResource(StringPtr name) {
  LockOwner owner(mLock);
  MD5Code code = NameCode(name);
  Array<PackItem*> olds;
  TakeEntries(code, olds);
  if (olds.Length() == 0) return false;
  // A base item is hidden only once its tombstone is written.
  if (olds[0]->mFromBase && WriteItem(name, _null, 0, olds[0]->mDigest, true, _null) == _null) {
    PutBack(code, olds);
    return false;
  }
  return DropWritable(code, olds, _null);
}

// ---- lookups -------------------------------------------------------------------------

void HashArchive::SetVersion(_dword version) {
  LockOwner owner(mLock);
  mVersion = version;
  _qword position = mWritableFile.Tell();
  if (mWritableFile.Seek((_qword) mStartOffset + 8)) mWritableFile.Write(&version, 4);
  mWritableFile.Seek(position);
}

IDataStream* HashArchive::OpenStream(StringPtr name) {
  LockOwner owner(mLock);
  CodeTable::Iterator found = mCodes.Find(NameCode(name));
  if (!found.IsValid()) return _null;
  wchar_t scratch[StorageName::_MAX_NAME];
  if (GetEngine()->mCheckMainThreadIO && Platform::IsMainThread())
    Log::Trace(L"[RM] Load resource in main thread : %ls", name.GetData());
  const PackItem& item = *found.Value();
  File* file = item.mFromBase ? &mReadOnlyFile : &mWritableFile;
  return new PackStream(mLock, StringFormatter::CombinePath(scratch, mName, name), item.mDataSize, item.mDigest,
                        file, item.mDataOffset);
}

bool HashArchive::GetResourceInfo(StringPtr name, _dword& size, MD5Code& digest) {
  LockOwner owner(mLock);
  CodeTable::Iterator found = mCodes.Find(NameCode(name));
  if (!found.IsValid()) return false;
  size = found.Value()->mDataSize;
  digest = found.Value()->mDigest;
  return true;
}

bool HashArchive::HasResource(StringPtr name) {
  LockOwner owner(mLock);
  return mCodes.Find(NameCode(name)).IsValid();
}

_dword HashArchive::EnumResources(ArchiveEnumCallback callback, _dword user1, _dword user2) {
  LockOwner owner(mLock);
  // A code is listed once, by the entry that lookups find.
  auto found = [this](const CodeTable::Iterator& i) { return mCodes.Find(i.Key()).Value() == i.Value(); };
  if (callback == _null) {
    _dword count = 0;
    for (CodeTable::Iterator i = mCodes.GetHead(); i.IsValid(); ++i) count += found(i) ? 1 : 0;
    return count;
  }
  // The codes first: the callback may remove entries (a move removes every
  // entry of its code) or add them.
  Array<MD5Code> codes;
  for (CodeTable::Iterator i = mCodes.GetHead(); i.IsValid(); ++i)
    if (found(i)) codes.Append(i.Key());
  _dword visited = 0;
  for (_dword k = 0; k < codes.Length(); k++) {
    if (!mCodes.Find(codes[k]).IsValid()) continue;
    String name = String(L"<") + codes[k].ToText();
    ++visited;
    if (!callback(name.GetData(), user1, user2)) return 0xFFFFFFFF;
  }
  return visited;
}

}  // namespace Qarno
