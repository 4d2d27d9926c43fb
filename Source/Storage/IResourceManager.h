// Qarno::IResourceManager - the engine's storage owner, as its callers see it.
//
// One manager per process, kept in Engine::mResourceManager (its constructor
// enters it there, its destructor clears the slot). It owns the archives,
// finds a resource by name across them in a fixed order, hands out
// reference-counted streams and loads resources whole into buffers; all of
// it under one re-entrant storage lock. The slot order below is part of the
// interface: implementations keep it.
//
// Texts are wide; a "bool" is one byte; digests are MD5Code. A stream from
// OpenStream or CreateMemStream carries one reference for the caller, given
// back with ReleaseStream.
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class Buffer;
struct MD5Code;
class IDataArchive;
class IDataStream;

// Called once per resource with (name, user word 1, user word 2); true goes on.
typedef bool (*ArchiveEnumCallback)(const wchar_t* name, _dword user1, _dword user2);
// Called after each successful OpenStream with the normalised name.
typedef void (*StreamOpenedCallback)(const wchar_t* name, IDataStream* stream);

class IResourceManager {
 public:
  // Destructor and free.
  virtual void Release() = 0;
  virtual void SetOpenStreamCallback(StreamOpenedCallback callback) = 0;

  virtual IDataArchive* CreateDiskArchive(StringPtr name, StringPtr rootFolder) = 0;
  virtual IDataArchive* CreateHashArchive(StringPtr name, StringPtr packPath, StringPtr basePackPath,
                                          _dword maxItems, _dword baseOffset, _dword baseSize) = 0;
  virtual IDataArchive* CreateHashArchive(StringPtr name, StringPtr packPath, _dword maxItems) = 0;
  virtual IDataArchive* CreateMemArchive(StringPtr name, StringPtr extensionKey) = 0;
  // Always null.
  virtual IDataArchive* CreateReservedArchive(StringPtr first, StringPtr second) = 0;
  virtual IDataArchive* OpenDiskArchive(StringPtr name, StringPtr rootFolder, StringPtr baseFolder,
                                        const Buffer* manifest) = 0;
  virtual IDataArchive* OpenHashArchive(StringPtr name, StringPtr packPath, StringPtr basePackPath,
                                        _dword offset, _dword size, _dword baseOffset, _dword baseSize) = 0;
  virtual IDataArchive* OpenHashArchive(StringPtr name, StringPtr packPath, bool writable, _dword offset,
                                        _dword size) = 0;
  virtual IDataArchive* OpenChunkArchive(StringPtr name, StringPtr dataFilePath, bool writable,
                                         _dword offset, _dword size) = 0;
  virtual IDataArchive* OpenMemArchive(StringPtr name, StringPtr extensionKey, const void* image,
                                       _dword imageSize) = 0;
  virtual IDataArchive* OpenZipArchive(StringPtr name, StringPtr extensionKey, StringPtr zipPath) = 0;
  virtual IDataArchive* OpenZipArchive(StringPtr name, StringPtr extensionKey, const void* zipData,
                                       _dword zipSize) = 0;

  virtual _dword GetArchiveCount() = 0;
  // Null when index >= count.
  virtual IDataArchive* GetArchive(_dword index) = 0;
  virtual IDataArchive* FindArchive(StringPtr extensionKey) = 0;
  virtual void CopyArchive(IDataArchive* source, IDataArchive* destination) = 0;
  virtual void MoveArchive(IDataArchive* source, IDataArchive* destination) = 0;
  // Deletes a listed archive; the caller's pointer is nulled in every case.
  virtual void CloseArchive(IDataArchive*& archive) = 0;
  virtual void CloseAllArchives() = 0;

  virtual IDataStream* CreateMemStream(StringPtr name, const Buffer& data, const MD5Code& digest) = 0;
  virtual IDataStream* CreateMemStream(StringPtr name, _dword size, const MD5Code& digest) = 0;
  virtual IDataStream* OpenStream(StringPtr name) = 0;
  virtual IDataStream* AddRefStream(IDataStream* stream) = 0;
  // True when the last reference went; the caller's pointer is nulled.
  virtual bool ReleaseStream(IDataStream*& stream) = 0;

  virtual bool WriteResource(StringPtr name, const Buffer& data, const MD5Code& digest) = 0;
  virtual bool WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) = 0;
  virtual bool WriteResourceFile(StringPtr name, const Buffer& data, const MD5Code& digest) = 0;
  virtual bool WriteResourceFile(StringPtr name, const void* data, _dword size, const MD5Code& digest) = 0;
  virtual bool RemoveResource(StringPtr name) = 0;
  virtual bool GetResourceInfo(StringPtr name, _dword& size, MD5Code& digest) = 0;
  virtual bool HasResource(StringPtr name) = 0;

  virtual void PushLoadStack(StringPtr name) = 0;
  virtual void PopLoadStack() = 0;
  virtual void ResetFailedLoads() = 0;
  virtual _dword GetFailedLoads() = 0;
  virtual void SetPackKey(StringPtr key) = 0;
  virtual StringPtr GetPackKey() = 0;

  // The resource, or else its "%ls.info" side resource into `info`.
  virtual bool LoadResourceOrInfo(StringPtr name, Buffer& data, Buffer& info, bool decompress) = 0;
  // The whole resource into `data` (named after the stream); a miss is
  // logged with the load stack.
  virtual bool LoadResource(StringPtr name, Buffer& data, bool decompress) = 0;
  virtual bool CopyResource(StringPtr source, StringPtr destination) = 0;
  virtual bool MoveResource(StringPtr source, StringPtr destination) = 0;
  virtual bool CompareResources(StringPtr first, StringPtr second) = 0;

  virtual _dword GetSearchFolderCount() = 0;
  virtual StringPtr GetSearchFolder(_dword index) = 0;
  virtual void AddSearchFolder(StringPtr folder) = 0;
  virtual void RemoveSearchFolder(StringPtr folder) = 0;
  virtual void ClearSearchFolders() = 0;
  // Sum over the archives; with a null callback the number of resources.
  virtual _dword EnumResources(ArchiveEnumCallback callback, _dword user1, _dword user2) = 0;

 protected:
  // Destroyed through Release only.
  ~IResourceManager() {}
};

}  // namespace Qarno
