/*
 * Each resource is a reference-counted block in a hash table, and lookups and writes pass their
 * name through KeyOf so that one resource has one key. LoadImage feeds an image's records to
 * WriteResource through the LoadRecord callback. The table owns one reference per block and gives
 * it back on replacement, removal or destruction; a stream from OpenStream holds its own.
 */
#include "Storage/MemArchive.h"

#include "Common/Memory.h"
#include "Common/StringFormatter.h"
#include "Storage/ArchiveImage.h"
#include "Storage/MemStream.h"
#include "Storage/StorageName.h"

namespace Qarno {

namespace {
// The image reader supplies only a name and bytes, so loaded entries carry a default-made digest,
// not one computed from the data.
bool LoadRecord(void* context, StringPtr name, const void* data, _dword size) {
  return ((MemArchive*) context)->WriteResource(name, data, size, MD5Code());
}
}  // namespace

MemArchive::MemArchive(Lock* lock, StringPtr name, StringPtr extensionKey) : DataArchive(lock, name) {
  mExtensionKey.AssignText(extensionKey.GetData());
  mKeySuffix = String(L".") + mExtensionKey;
  mKeySuffix.Lowercase();  // appended to names in their lower-case form
}

MemArchive::~MemArchive() {
  // Entries hold bare pointers, so the table's own cleanup would not give these references back.
  for (Hash<String, Entry>::Iterator i = mEntries.GetHead(); i.IsValid(); ++i)
    Memory::ReleaseRefBuffer(i.Value().mBlock);
}

StringPtr MemArchive::KeyOf(wchar_t (&scratch)[StorageName::_MAX_NAME], StringPtr name) const {
  StringPtr key = StorageName::Normalize(scratch, name);
  // With the key "dat", "a.txt" becomes "a.txt.dat" and "a.dat" stays as it is.
  if (mExtensionKey.Length() > 0 && !StorageName::ExtensionOf(key).Equals(mExtensionKey)) {
    // The key may start inside the scratch (a leading ".\" dropped).
    wchar_t* end = scratch + (key.GetData() - scratch) + key.Length();
    // `end` plus the suffix length is where the terminator lands, and that unit must still lie
    // inside the scratch.
    if (end + mKeySuffix.Length() >= scratch + StorageName::_MAX_NAME) return StringPtr();
    String::CopyWide(end, mKeySuffix.GetData(), (_dword) -1);
  }
  return key;
}

bool MemArchive::LoadImage(const void* image, _dword size) {
  // WriteResource takes the same lock again for each record, which works because the storage lock
  // is re-entrant.
  LockOwner owner(mLock);
  return ArchiveImage::Read(image, size, &LoadRecord, this);
}

IDataStream* MemArchive::OpenStream(StringPtr name) {
  LockOwner owner(mLock);
  wchar_t key[StorageName::_MAX_NAME];
  Hash<String, Entry>::Iterator found = mEntries.Find(KeyOf(key, name));
  if (!found.IsValid()) return _null;
  wchar_t scratch[StorageName::_MAX_NAME];
  const Entry& entry = found.Value();
  // Passing false makes the stream add its own reference. The stream is named after the archive
  // and the name as asked for, not the table key.
  return new MemStream(mLock, StringFormatter::CombinePath(scratch, mName, name), entry.mSize, entry.mDigest,
                       entry.mBlock, false);
}

bool MemArchive::WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) {
  LockOwner owner(mLock);
  wchar_t scratch[StorageName::_MAX_NAME];
  String key(KeyOf(scratch, name).GetData());
  // Cloned before the old entry is touched, so a failed allocation leaves that entry intact and
  // `data` may even point into the old block.
  void* block = size > 0 ? Memory::CloneRefBuffer(data, size) : _null;
  if (size > 0 && block == _null) return false;
  Hash<String, Entry>::Iterator old = mEntries.Find(key);
  if (old.IsValid()) {
    Memory::ReleaseRefBuffer(old.Value().mBlock);
    mEntries.Remove(key);
  }
  mEntries.Insert(key, Entry{block, size, digest});
  return true;
}

bool MemArchive::RemoveResource(StringPtr name) {
  LockOwner owner(mLock);
  wchar_t scratch[StorageName::_MAX_NAME];
  StringPtr key = KeyOf(scratch, name);
  Hash<String, Entry>::Iterator found = mEntries.Find(key);
  if (!found.IsValid()) return false;
  Memory::ReleaseRefBuffer(found.Value().mBlock);
  return mEntries.Remove(key);
}

bool MemArchive::GetResourceInfo(StringPtr name, _dword& size, MD5Code& digest) {
  LockOwner owner(mLock);
  wchar_t key[StorageName::_MAX_NAME];
  Hash<String, Entry>::Iterator found = mEntries.Find(KeyOf(key, name));
  if (!found.IsValid()) return false;
  size = found.Value().mSize;
  digest = found.Value().mDigest;
  return true;
}

bool MemArchive::HasResource(StringPtr name) {
  LockOwner owner(mLock);
  wchar_t key[StorageName::_MAX_NAME];
  return mEntries.Find(KeyOf(key, name)).IsValid();
}

_dword MemArchive::EnumResources(ArchiveEnumCallback callback, _dword user1, _dword user2) {
  LockOwner owner(mLock);
  if (callback != _null) {
    // The callback runs with the lock held and in the middle of the table walk.
    for (Hash<String, Entry>::Iterator i = mEntries.GetHead(); i.IsValid(); ++i)
      callback(i.Key().GetData(), user1, user2);
  }
  return mEntries.Length();
}

}  // namespace Qarno
