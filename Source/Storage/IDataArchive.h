// Qarno::IDataArchive - a named store of resources, as the resource
// manager and its callers see every archive kind (disk folder, memory,
// hash pack, chunk file, zip file). Archives are made, listed and deleted
// only by the manager, which owns them. The slot order is part of the
// interface.
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"
#include "Storage/IResourceManager.h"

namespace Qarno {

class Buffer;
struct MD5Code;
class IDataStream;

class IDataArchive {
 public:
  enum { _TYPE_DISK = 0, _TYPE_MEMORY = 1, _TYPE_HASH = 2, _TYPE_CHUNK = 3, _TYPE_ZIP = 5 };

  virtual _dword GetType() = 0;
  virtual StringPtr GetName() = 0;
  virtual StringPtr GetExtensionKey() = 0;
  virtual _dword GetVersion() = 0;
  virtual void SetVersion(_dword version) = 0;
  virtual bool IsReadOnly() = 0;
  // One reference for the caller, or null.
  virtual IDataStream* OpenStream(StringPtr name) = 0;
  virtual bool WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) = 0;
  virtual bool RemoveResource(StringPtr name) = 0;
  virtual bool GetResourceInfo(StringPtr name, _dword& size, MD5Code& digest) = 0;
  virtual bool HasResource(StringPtr name) = 0;
  // With a null callback the number of resources.
  virtual _dword EnumResources(ArchiveEnumCallback callback, _dword user1, _dword user2) = 0;
  // The archive image of every resource (empty when there is none).
  virtual void SaveImage(Buffer& out) = 0;
  virtual ~IDataArchive() {}
};

}  // namespace Qarno
