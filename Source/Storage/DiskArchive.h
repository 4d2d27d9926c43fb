// Qarno::DiskArchive - an archive over a writable root folder and an
// optional read-only base folder under it.
//
// A name is looked for in the root first, then in the base unless it is in
// the deleted-name set (base files removed through this archive, kept in
// "qarno3d.deleted" in the root). Code names ("<" + hex) are mapped to
// stored names by the manifest record, which also gives stored digests.
// Every name must stay inside the folders (StorageName::IsConfined): a
// name with a drive, a leading '\' or a ".." segment is refused. The
// enumeration walks the root, then the base (the root's list file is left
// out; deleted and doubled base files are reported as found). All
// operations hold the storage lock. Owns its manifest record and texts.
#pragma once

#include "Storage/DataArchive.h"
#include "Storage/ManifestRecord.h"

namespace Qarno {

class Buffer;

class DiskArchive : public DataArchive {
 public:
  DiskArchive(Lock* lock, StringPtr name);
  ~DiskArchive() override;

  // Makes the root (with parents) when missing; the root becomes absolute.
  bool Create(StringPtr rootFolder);
  // Over existing folders (empty root: the current folder); reads the
  // deleted-name list when there is a base, and a binary manifest.
  bool Open(StringPtr rootFolder, StringPtr baseFolder, const Buffer* manifest);

  _dword GetType() override { return _TYPE_DISK; }
  IDataStream* OpenStream(StringPtr name) override;
  bool WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) override;
  bool RemoveResource(StringPtr name) override;
  bool GetResourceInfo(StringPtr name, _dword& size, MD5Code& digest) override;
  bool HasResource(StringPtr name) override;
  _dword EnumResources(ArchiveEnumCallback callback, _dword user1, _dword user2) override;

  // Makes this a passing archive for one lookup (the manager's folder
  // fallback): it never writes the folder's deleted-name list, which
  // belongs to the disk archive opened over that folder, if any.
  void LeaveListFile() { mLeavesListFile = true; }

  StringPtr GetRootFolder() const { return mRootFolder; }
  StringPtr GetBaseFolder() const { return mBaseFolder; }
  // The file that holds the resource now (root, else base unless deleted).
  bool FindFile(StringPtr name, String& path);
  // The root file a write of the resource goes to; false for a refused name.
  bool GetRootPath(StringPtr name, String& path);

 private:
  // The stored name for `name`: manifest mapping, then the confinement check.
  bool MapName(StringPtr name, String& mapped);
  bool IsDeleted(StringPtr mapped);
  bool FindMapped(const String& mapped, String& path);
  bool SaveDeletedNames();

  String mRootFolder;
  String mBaseFolder;
  ManifestRecord mManifest;
  bool mLeavesListFile = false;
};

}  // namespace Qarno
