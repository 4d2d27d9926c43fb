// Qarno::DataArchive - the body every archive kind shares: the storage
// lock pointer (the manager's, not owned), the normalised name, the
// extension key, the version, the read-only flag, the deleted-name set of
// disk archives, and SaveImage (the archive image of ArchiveImage.h).
#pragma once

#include "Common/Hash.h"
#include "Common/String.h"
#include "Platform/Lock.h"
#include "Storage/IDataArchive.h"

namespace Qarno {

class DataArchive : public IDataArchive {
 public:
  DataArchive(Lock* lock, StringPtr name);
  ~DataArchive() override {}

  StringPtr GetName() override { return mName; }
  StringPtr GetExtensionKey() override { return mExtensionKey; }
  _dword GetVersion() override { return mVersion; }
  void SetVersion(_dword version) override { mVersion = version; }
  bool IsReadOnly() override { return mReadOnly != 0; }
  // Every resource of this archive, read through its own streams
  // (decompressed); resources without bytes are left out.
  void SaveImage(Buffer& out) override;

 protected:
  Lock* mLock;
  String mName;
  String mExtensionKey;
  _dword mVersion;
  _byte mReadOnly;
  Hash<String, _byte> mDeletedNames;
};

}  // namespace Qarno
