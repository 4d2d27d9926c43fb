/*
 * Serves resources by name out of one big data file, using a table built from the manifest when
 * the archive opens. Open has the manifest call AddEntry for each of its entries, which turns
 * relative offsets into file positions and stores them under normalised names. Later lookups go
 * through Served, which hides entries without a position, and OpenStream wraps a found range in a
 * PackStream over the shared file handle.
 */
#include "Storage/ChunkArchive.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/System.h"
#include "Storage/ManifestRecord.h"
#include "Storage/PackStream.h"
#include "Storage/ResourceManifest.h"
#include "Storage/StorageName.h"

namespace Qarno {

// Manifest callback; `user1` carries the archive, as the function is static.
void ChunkArchive::AddEntry(const wchar_t* name, _dword size, _dword offset, const MD5Code* digest,
                            const wchar_t* suffix, _dword user1, _dword user2) {
  (void) suffix, (void) user2;
  ChunkArchive* archive = (ChunkArchive*) (uintptr_t) user1;
  // Stays in force when the sum wraps: offset 0xFFFFFF00 with start 0x200 gives 0x100, which is
  // below the offset, so the entry is stored but not served.
  _dword position = ManifestRecord::_NO_OFFSET;
  // A position past 4 GiB cannot be read through a 32-bit pack stream.
  if (offset != ManifestRecord::_NO_OFFSET && offset + archive->mStartOffset >= offset)
    position = offset + archive->mStartOffset;
  // Lookups normalise the name and find the first entry of a key: an entry
  // given by a literal code (no name) or a later duplicate could never be found.
  String key = StorageName::Normalize(name);
  if (key.Length() == 0 || archive->mEntries.Find(key).IsValid()) return;
  archive->mEntries.Insert(key, Entry{size, position, *digest});
}

bool ChunkArchive::Open(StringPtr dataFilePath, bool writable, _dword offset, _dword size) {
  if (writable) return false;
  ResourceManifest* manifest = ResourceManifest::GetInstance();
  if (manifest == _null) return false;
  // A file that fails to open ends the call before the table is touched.
  if (!OpenFile(dataFilePath, false, offset, size)) return false;
  LockOwner owner(mLock);
  manifest->EnumEntries(&AddEntry, (_dword) (uintptr_t) this, 0);
  return true;
}

// The caller must hold the storage lock. The result points into `mEntries`, so it is used before
// the lock is let go.
const ChunkArchive::Entry* ChunkArchive::Served(StringPtr name) const {
  wchar_t key[StorageName::_MAX_NAME];
  Hash<String, Entry>::Iterator found = mEntries.Find(StorageName::Normalize(key, name));
  if (!found.IsValid() || found.Value().mPosition == ManifestRecord::_NO_OFFSET) return _null;
  return &found.Value();
}

IDataStream* ChunkArchive::OpenStream(StringPtr name) {
  LockOwner owner(mLock);
  const Entry* entry = Served(name);
  if (entry == _null) return _null;
  if (GetEngine()->mCheckMainThreadIO && Platform::IsMainThread())
    Log::Trace(L"[RM] Load resource in main thread : %ls", name.GetData());
  wchar_t scratch[StorageName::_MAX_NAME];
  // The stream gets the address of the archive's own handle, not a handle of its own, so it can
  // read only while the archive keeps that file open.
  return new PackStream(mLock, StringFormatter::CombinePath(scratch, mName, name), entry->mSize, entry->mDigest,
                        &mReadOnlyFile, entry->mPosition);
}

bool ChunkArchive::WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) {
  (void) name, (void) data, (void) size, (void) digest;
  return false;
}

bool ChunkArchive::RemoveResource(StringPtr name) {
  (void) name;
  return false;
}

// On false, `size` and `digest` are left as they were.
bool ChunkArchive::GetResourceInfo(StringPtr name, _dword& size, MD5Code& digest) {
  LockOwner owner(mLock);
  const Entry* entry = Served(name);
  if (entry == _null) return false;
  size = entry->mSize;
  digest = entry->mDigest;
  return true;
}

bool ChunkArchive::HasResource(StringPtr name) {
  LockOwner owner(mLock);
  return Served(name) != _null;
}

// A null callback just counts. The callback runs with the storage lock held.
_dword ChunkArchive::EnumResources(ArchiveEnumCallback callback, _dword user1, _dword user2) {
  LockOwner owner(mLock);
  _dword served = 0;
  for (Hash<String, Entry>::Iterator i = mEntries.GetHead(); i.IsValid(); ++i) {
    if (i.Value().mPosition == ManifestRecord::_NO_OFFSET) continue;
    served++;
    if (callback != _null) callback(i.Key().GetData(), user1, user2);
  }
  return served;
}

}  // namespace Qarno
