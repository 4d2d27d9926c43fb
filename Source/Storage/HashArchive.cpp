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

// Keeps only the chunk of a record that becomes a free chunk.
void MakeFree(PackItem* item) {
  _dword offset = item->mChunkOffset, length = item->mChunkLength;
  ClearRecord(item);
  item->mChunkOffset = offset;
  item->mChunkLength = length;
}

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
  delete[] mItems;
  delete[] mBaseItems;
  mCodes.Clear();
}

// ---- opening and creating ------------------------------------------------------------

bool HashArchive::CheckRecords(StringPtr path, const PackItem* items, _dword count, _qword fileSize) {
  _qword tableEnd = (_qword) mStartOffset + _HEADER_SIZE + (_qword) 72 * count;
  struct Span {
    _qword mBegin, mEnd;
    _dword mIndex;
  };
  std::vector<Span> spans;
  for (_dword i = 0; i < count; i++) {
    const PackItem& r = items[i];
    bool item = r.mMagicCode == _CHUNK_USE_CODE || r.mMagicCode == _CHUNK_DEL_CODE;
    bool free = r.mMagicCode == 0 && r.mChunkOffset != 0;
    if (!item && !free) continue;
    _qword begin = r.mChunkOffset, end = begin + r.mChunkLength;
    bool ok = begin >= tableEnd && end <= fileSize && r.mChunkLength > 0;
    if (ok && item) {
      _qword nameEnd = begin + _CHUNK_HEADER_SIZE + r.mNameLength;
      ok = r.mNameLength % 2 == 0 && r.mNameLength <= 2 * _MAX_NAME_UNITS &&
           r.mNameOffset == begin + _CHUNK_HEADER_SIZE && r.mDataOffset == nameEnd &&
           nameEnd + r.mDataSize == end && (r.mMagicCode == _CHUNK_USE_CODE || r.mDataSize == 0);
    }
    if (!ok) {
      Log::Failure(L"[RM] Item record error: %ls 0x%x", path.GetData(), 72 * i);
      return false;
    }
    spans.push_back(Span{begin, end, i});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.mBegin < b.mBegin; });
  for (size_t k = 1; k < spans.size(); k++) {
    if (spans[k].mBegin < spans[k - 1].mEnd) {
      Log::Failure(L"[RM] Item chunks overlap: %ls 0x%x", path.GetData(), 72 * spans[k].mIndex);
      return false;
    }
  }
  return true;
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
      } else if (r.mMagicCode == 0) {
        if (writable) AddFreeChunk(&r, _null);
      } else {
        Log::Trace(L"[RM] Invalid magic code 0x%x, offset 0x%x", r.mMagicCode, 72 * i);
      }
    }
  }
  if (writable) {
    delete[] mItems;
    mItems = items;
    mItemCount = count;
    mHasWritableTable = 1;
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
  delete[] mItems;
  mItems = items;
  mItemCount = count;
  mHasWritableTable = 1;
  mReadOnly = 0;
  return true;
}

// ---- records and free chunks ---------------------------------------------------------

bool HashArchive::WriteRecord(const PackItem* record) {
  _dword index = (_dword) (record - mItems);
  PackItem copy = *record;
  ScrambleRecord(copy, index);
  return mWritableFile.Seek((_qword) mStartOffset + _HEADER_SIZE + (_qword) 72 * index) &&
         mWritableFile.Write(&copy, sizeof(copy));
}

bool HashArchive::WriteRecords(const Array<PackItem*>& records) {
  bool ok = true;
  for (_dword i = 0; i < records.Length(); i++) ok = WriteRecord(records[i]) && ok;
  return ok;
}

bool HashArchive::AllocateItem(_dword length, Allocation& allocation) {
  allocation = Allocation{_null, _null, false};
  if (!mHasWritableTable) return false;
  for (_dword k = 0; k < mFreeItems.Length(); k++) {
    PackItem* free = mFreeItems[k];
    if (free->mChunkLength < length) continue;
    allocation.mFree = free;
    if (free->mChunkLength == length) {
      allocation.mRecord = free;
      allocation.mExact = true;
      return true;
    }
    break;
  }
  // A record first: a cut chunk is written back only once there is one.
  for (_dword n = 0; n < mItemCount; n++) {
    _dword i = (mCursor + n) % mItemCount;
    if (mItems[i].mChunkOffset != 0) continue;
    if (mItems[i].mMagicCode == _CHUNK_USE_CODE)
      AssertFailed(L"freeitem->mMagicCode != _CHUNK_USE_CODE", sSourceFile, 330);
    mCursor = i;
    allocation.mRecord = &mItems[i];
    return true;
  }
  allocation.mFree = _null;
  return false;
}

void HashArchive::InsertFree(PackItem* record) {
  _dword k = 0;
  while (k < mFreeItems.Length() && mFreeItems[k]->mChunkOffset < record->mChunkOffset) k++;
  mFreeItems.InsertAt(k, record);
}

void HashArchive::AddFreeChunk(PackItem* record, Array<PackItem*>* rewrite) {
  _dword offset = record->mChunkOffset, length = record->mChunkLength;
  bool placed = false;
  for (_dword k = 0; k < mFreeItems.Length() && !placed; k++) {
    PackItem* free = mFreeItems[k];
    if (rewrite != _null && free->mChunkOffset == offset + length) {
      free->mChunkOffset = offset;
      free->mChunkLength += length;
      ClearRecord(record);
      rewrite->Append(free);
      placed = true;
    } else if (rewrite != _null && free->mChunkOffset + free->mChunkLength == offset) {
      free->mChunkLength += length;
      if (k + 1 < mFreeItems.Length() && mFreeItems[k + 1]->mChunkOffset == free->mChunkOffset + free->mChunkLength) {
        PackItem* next = mFreeItems[k + 1];
        free->mChunkLength += next->mChunkLength;
        mFreeItems.RemoveAt(k + 1);
        ClearRecord(next);
        rewrite->Append(next);
      }
      ClearRecord(record);
      rewrite->Append(free);
      placed = true;
    }
  }
  if (!placed) {
    MakeFree(record);
    InsertFree(record);
  }
  if (rewrite == _null) return;
  rewrite->Append(record);
  PackItem* last = mFreeItems.Length() > 0 ? mFreeItems.Last() : _null;
  if (last == _null) {
    AssertFailed(L"mFreeItems.Length( ) > 0", sSourceFile, 420);
    return;
  }
  _qword fileLength = mWritableFile.GetSize();
  _qword end = (_qword) last->mChunkOffset + last->mChunkLength;
  if (end > fileLength) AssertFailed(L"lastitem->mChunkOffset + lastitem->mChunkLength <= filelength", sSourceFile, 428);
  if (end == fileLength && mWritableFile.Truncate(last->mChunkOffset)) {
    mFreeItems.RemoveAt(mFreeItems.Length() - 1);
    ClearRecord(last);
    rewrite->Append(last);
  }
}

// ---- items ---------------------------------------------------------------------------

bool HashArchive::WriteItem(StringPtr name, const void* data, _dword size, const MD5Code& digest,
                            bool tombstone) {
  LockOwner owner(mLock);
  wchar_t scratch[StorageName::_MAX_NAME];
  MD5Code code = MD5Code::FromName(scratch, name, L"");
  _dword units = String::LengthWide(scratch);
  if (units > _MAX_NAME_UNITS || name.Length() >= StorageName::_MAX_NAME) {
    Log::Failure(L"[RM] Resource name too long: %ls", name.GetData());
    return false;
  }
  _dword nameLength = 2 * units;
  _qword chunkLength = (_qword) _CHUNK_HEADER_SIZE + nameLength + size;
  if (chunkLength > 0xFFFFFFFFull) return false;
  Allocation allocation;
  if (!AllocateItem((_dword) chunkLength, allocation)) return false;

  _qword fileEnd = mWritableFile.GetSize();
  _qword chunk = allocation.mFree != _null ? allocation.mFree->mChunkOffset : fileEnd;
  if (chunk + chunkLength > 0xFFFFFFFFull) return false;  // positions are 32-bit
  PackItem item;
  ClearRecord(&item);
  item.mMagicCode = tombstone ? _CHUNK_DEL_CODE : _CHUNK_USE_CODE;
  item.mChunkOffset = (_dword) chunk;
  item.mChunkLength = (_dword) chunkLength;
  item.mNameOffset = (_dword) chunk + _CHUNK_HEADER_SIZE;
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
  bool ok = mWritableFile.Seek(chunk) && mWritableFile.Write(head, _CHUNK_HEADER_SIZE + nameLength);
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
  if (!ok) {
    if (allocation.mFree == _null) mWritableFile.Truncate(fileEnd);  // nothing half-appended stays
    return false;
  }

  // The bytes are in place: now the free chunk, then the record.
  PackItem* record = allocation.mRecord;
  if (allocation.mFree != _null) {
    if (allocation.mExact) {
      mFreeItems.Remove(allocation.mFree);
    } else {
      PackItem before = *allocation.mFree;
      allocation.mFree->mChunkOffset += item.mChunkLength;
      allocation.mFree->mChunkLength -= item.mChunkLength;
      if (!WriteRecord(allocation.mFree)) {
        *allocation.mFree = before;
        return false;
      }
    }
  }
  PackItem previous = *record;
  *record = item;
  if (!WriteRecord(record)) {
    *record = previous;
    if (allocation.mExact) InsertFree(record);
    return false;
  }
  if (!tombstone) mCodes.Insert(code, record);
  return true;
}

bool HashArchive::WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) {
  LockOwner owner(mLock);
  MD5Code code = NameCode(name);
  CodeTable::Iterator old = mCodes.Find(code);
  PackItem* previous = old.IsValid() ? old.Value() : _null;
  // The new item first; the old one goes only once the new one is written.
  if (!WriteItem(name, data, size, digest, false)) return false;
  if (previous == _null) return true;
  mCodes.Remove(code);  // the first entry of the code: the old item
  if (previous->mFromBase) return WriteItem(name, _null, 0, previous->mDigest, true);
  Array<PackItem*> rewrite;
  AddFreeChunk(previous, &rewrite);
  return WriteRecords(rewrite);
}

bool HashArchive::RemoveResource(StringPtr name) {
  LockOwner owner(mLock);
  MD5Code code = NameCode(name);
  CodeTable::Iterator found = mCodes.Find(code);
  if (!found.IsValid()) return false;
  PackItem* record = found.Value();
  if (record->mFromBase) {
    // Hidden only once the tombstone is written.
    if (!WriteItem(name, _null, 0, record->mDigest, true)) return false;
    mCodes.Remove(code);
    return true;
  }
  Array<PackItem*> rewrite;
  AddFreeChunk(record, &rewrite);
  mCodes.Remove(code);
  return WriteRecords(rewrite);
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
  if (callback == _null) return mCodes.Length();
  // The callback may remove the entry it is given (a move): count the visits.
  _dword visited = 0;
  for (CodeTable::Iterator i = mCodes.GetHead(); i.IsValid(); ++i, ++visited) {
    String name = String(L"<") + i.Key().ToText();
    if (!callback(name.GetData(), user1, user2)) return 0xFFFFFFFF;
  }
  return visited;
}

}  // namespace Qarno
