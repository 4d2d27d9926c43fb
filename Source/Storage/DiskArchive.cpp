/*
 * Serves resources as loose files from a root folder, with an optional base folder behind it for
 * names the root lacks. A name first goes through MapName, which applies the manifest and refuses
 * paths that leave the folder; then the root is tried, and after it the base unless the name is in
 * the deleted set. Writes go to the root alone, so removing a base resource only records its name
 * in the list file. Create or Open must set the root before other calls, and the public operations
 * hold the storage lock.
 */
#include "Storage/DiskArchive.h"

#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Platform/FileSystem.h"
#include "Platform/System.h"
#include "Storage/DeletedNameList.h"
#include "Storage/DiskStream.h"
#include "Storage/StorageName.h"

namespace Qarno {

namespace {

String JoinPath(StringPtr folder, StringPtr name) { return String(folder.GetData()) + L"\\" + name.GetData(); }

// Carries the caller's callback and arguments through ListFiles, whose own user value holds the
// address of this struct.
struct WalkContext {
  ArchiveEnumCallback mCallback;
  _dword mUser1, mUser2;
  _dword mCount;
  bool mAtRoot;
};

void ReportFile(const wchar_t* path, _dword user1, _dword user2) {
  (void) user2;
  WalkContext& walk = *(WalkContext*) user1;
  // The root's deleted-name list is the archive's own record, no resource.
  if (walk.mAtRoot && StringPtr(path).Equals(DeletedNameList::_FILE_NAME)) return;
  walk.mCount++;
  // `path` is passed on as ListFiles gives it, without going back through the manifest's name
  // mapping.
  if (walk.mCallback != _null) walk.mCallback(path, walk.mUser1, walk.mUser2);
}

void ReportMainThreadLoad(StringPtr name) {
  if (GetEngine()->mCheckMainThreadIO && Platform::IsMainThread())
    Log::Trace(L"[RM] Load resource in main thread : %ls", name.GetData());
}

}  // namespace

DiskArchive::DiskArchive(Lock* lock, StringPtr name) : DataArchive(lock, name) {}

DiskArchive::~DiskArchive() {
  LockOwner owner(mLock);
  // Writes the set a last time, unless `mLeavesListFile` says the file on disk must stay as it is.
  if (!mLeavesListFile) SaveDeletedNames();
}

// An empty `rootFolder` means the current directory; a missing folder is created with its parents.
bool DiskArchive::Create(StringPtr rootFolder) {
  LockOwner owner(mLock);
  if (rootFolder[0] != 0 && !Platform::DirectoryExists(rootFolder) && !Platform::CreateDirectoryTree(rootFolder))
    return false;
  // Stored as a full path, so a later change of the current directory does not move the archive.
  mRootFolder = rootFolder[0] != 0 ? Platform::GetFullDirectoryPath(rootFolder) : Platform::GetCurrentDirectory();
  return mRootFolder.Length() > 0;
}

// Unlike Create, makes no folder: a named root or base that is missing fails the call. An empty
// base means there is none.
bool DiskArchive::Open(StringPtr rootFolder, StringPtr baseFolder, const Buffer* manifest) {
  LockOwner owner(mLock);
  if (rootFolder[0] != 0 && !Platform::DirectoryExists(rootFolder)) return false;
  if (baseFolder[0] != 0 && !Platform::DirectoryExists(baseFolder)) return false;
  mRootFolder = rootFolder[0] != 0 ? Platform::GetFullDirectoryPath(rootFolder) : Platform::GetCurrentDirectory();
  if (baseFolder[0] != 0) {
    mBaseFolder = Platform::GetFullDirectoryPath(baseFolder);
    // The list hides base files only, so it is read just when there is a base. Its result is not
    // checked: an unreadable list does not stop the open.
    DeletedNameList::Read(JoinPath(mRootFolder, DeletedNameList::_FILE_NAME), mDeletedNames);
  }
  if (manifest != _null && manifest->GetBuffer() != _null && manifest->GetSize() > 0) {
    Buffer bytes;
    if (!bytes.Assign(manifest->GetBuffer(), manifest->GetSize(), true) || !Compression::Decompress(bytes))
      return false;
    // Cleared only once the new manifest has unpacked, so a damaged one leaves the old entries in
    // place.
    mManifest.Clear();
    mManifest.ReadBinary(bytes);
    mVersion = mManifest.mVersion;
  }
  return true;
}

// The check comes last, on the final path, because the manifest may map a harmless name to another
// one. Callers must not use `mapped` when this returns false.
bool DiskArchive::MapName(StringPtr name, String& mapped) {
  mapped = StorageName::Normalize(mManifest.ResolveName(name));
  return StorageName::IsConfined(mapped);
}

bool DiskArchive::IsDeleted(StringPtr mapped) { return mDeletedNames.Find(String(mapped.GetData())).IsValid(); }

// The root is tried before the deleted set, so a file written there after its name was removed is
// found again. On false, `path` may still hold the last path tried.
bool DiskArchive::FindMapped(const String& mapped, String& path) {
  path = JoinPath(mRootFolder, mapped);
  if (Platform::FileExists(path)) return true;
  if (mBaseFolder.Length() == 0 || IsDeleted(mapped)) return false;
  path = JoinPath(mBaseFolder, mapped);
  return Platform::FileExists(path);
}

bool DiskArchive::FindFile(StringPtr name, String& path) {
  LockOwner owner(mLock);
  String mapped;
  return MapName(name, mapped) && FindMapped(mapped, path);
}

// Gives the place in the root where the name belongs, whether or not a file exists there.
bool DiskArchive::GetRootPath(StringPtr name, String& path) {
  LockOwner owner(mLock);
  String mapped;
  if (!MapName(name, mapped)) return false;
  path = JoinPath(mRootFolder, mapped);
  return true;
}

IDataStream* DiskArchive::OpenStream(StringPtr name) {
  LockOwner owner(mLock);
  String mapped;
  if (!MapName(name, mapped)) return _null;
  File file;
  // Opens directly instead of calling FindMapped, so the file that was found is also the one that
  // is read. The fallback follows the same order and the same deleted test.
  if (!file.OpenRead(JoinPath(mRootFolder, mapped))) {
    if (mBaseFolder.Length() == 0 || IsDeleted(mapped)) return _null;
    if (!file.OpenRead(JoinPath(mBaseFolder, mapped))) return _null;
  }
  ReportMainThreadLoad(mapped);
  wchar_t scratch[StorageName::_MAX_NAME];
  // The stream's name is the archive name joined with the mapped name, not the disk path.
  return new DiskStream(mLock, StringFormatter::CombinePath(scratch, mName, mapped), file);
}

bool DiskArchive::WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) {
  (void) digest;
  LockOwner owner(mLock);
  String mapped;
  if (!MapName(name, mapped)) return false;
  // Goes to the root even when the base has the name, so the new file hides the base copy and that
  // one stays unchanged.
  return Platform::WriteFile(JoinPath(mRootFolder, mapped), data, size);
}

bool DiskArchive::RemoveResource(StringPtr name) {
  LockOwner owner(mLock);
  String mapped;
  if (!MapName(name, mapped)) return false;
  String rootPath = JoinPath(mRootFolder, mapped);
  // A root file is really deleted, and without a base this is the only way to remove anything.
  if (mBaseFolder.Length() == 0 || Platform::FileExists(rootPath)) return Platform::DeleteFile(rootPath);
  // A name already hidden, or absent from the base too, counts as not found.
  if (IsDeleted(mapped) || !Platform::FileExists(JoinPath(mBaseFolder, mapped))) return false;
  mDeletedNames.Insert(mapped, 1);
  // Saved at once, so the removal does not wait for the destructor.
  return SaveDeletedNames();
}

bool DiskArchive::GetResourceInfo(StringPtr name, _dword& size, MD5Code& digest) {
  LockOwner owner(mLock);
  MD5Code stored;
  // FindByName is used in place of MapName because it also fills in the manifest's digest for the
  // name.
  String mapped = StorageName::Normalize(mManifest.FindByName(name, stored));
  if (!StorageName::IsConfined(mapped)) return false;
  String path;
  if (!FindMapped(mapped, path)) return false;
  File file;
  if (!file.OpenRead(path)) return false;
  _qword length = file.GetSize();
  file.Close();
  // A file of 4 GiB or more reports 0xFFFFFFFF, not its length modulo 2^32.
  size = length > 0xFFFFFFFFull ? 0xFFFFFFFF : (_dword) length;
  // An all-default digest means the manifest gave none; only then is the whole file hashed, which
  // costs a full read.
  digest = stored != MD5Code() ? stored : Platform::GetFileMD5(path);
  return true;
}

bool DiskArchive::HasResource(StringPtr name) {
  LockOwner owner(mLock);
  String mapped, path;
  return MapName(name, mapped) && FindMapped(mapped, path);
}

_dword DiskArchive::EnumResources(ArchiveEnumCallback callback, _dword user1, _dword user2) {
  LockOwner owner(mLock);
  WalkContext walk = {callback, user1, user2, 0, true};
  Platform::ListFiles(mRootFolder, true, &ReportFile, (_dword) (uintptr_t) &walk, 0);
  // From here a file with the list's name is reported like any other, since only the root's copy
  // belongs to the archive.
  walk.mAtRoot = false;
  if (mBaseFolder.Length() > 0) Platform::ListFiles(mBaseFolder, true, &ReportFile, (_dword) (uintptr_t) &walk, 0);
  return walk.mCount;
}

bool DiskArchive::SaveDeletedNames() {
  // Without a root, as when Open or Create failed early, there is nowhere to save and that counts
  // as success.
  if (mRootFolder.Length() == 0) return true;
  return DeletedNameList::Write(JoinPath(mRootFolder, DeletedNameList::_FILE_NAME), mDeletedNames);
}

}  // namespace Qarno
