// Qarno::ResourceManager - the one owner of the storage layer, behind
// IResourceManager, in the registry slot Engine::mResourceManager (the
// constructor enters it there, the destructor clears it).
//
// It owns the archives (in the order they were added: the lookup order
// depends on it), finds a resource by name across them, hands out streams
// and loads, writes, copies, moves and compares resources, all under one
// re-entrant lock that every archive and stream it makes shares. Streams
// are counted and listed; the destructor reports any still alive and
// orphans them, so they never touch the freed lock or archives. The archive
// list itself changes without the lock (UI thread only).
#pragma once

#include "Common/Array.h"
#include "Common/Link.h"
#include "Common/Stack.h"
#include "Common/String.h"
#include "Platform/Lock.h"
#include "Storage/IResourceManager.h"

namespace Qarno {

class DataStream;

class ResourceManager final : public IResourceManager {
 public:
  ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // The manager in the registry slot, or null; never creates one.
  static ResourceManager* GetInstance();
  // Gives one reference of a storage stream back; true when it was the last.
  static bool DropStream(IDataStream* stream);

  // Called by every stream's constructor and destructor.
  void AddLiveStream(DataStream* stream);
  void RemoveLiveStream(DataStream* stream);
  _dword GetStreamCount() const { return mStreamCount; }
  Lock* GetLock() { return &mLock; }

  void Release() override;
  void SetOpenStreamCallback(StreamOpenedCallback callback) override { mOpenStreamCallback = callback; }

  IDataArchive* CreateDiskArchive(StringPtr name, StringPtr rootFolder) override;
  IDataArchive* CreateHashArchive(StringPtr name, StringPtr packPath, StringPtr basePackPath, _dword maxItems,
                                  _dword baseOffset, _dword baseSize) override;
  IDataArchive* CreateHashArchive(StringPtr name, StringPtr packPath, _dword maxItems) override;
  IDataArchive* CreateMemArchive(StringPtr name, StringPtr extensionKey) override;
  IDataArchive* CreateReservedArchive(StringPtr first, StringPtr second) override;
  IDataArchive* OpenDiskArchive(StringPtr name, StringPtr rootFolder, StringPtr baseFolder,
                                const Buffer* manifest) override;
  IDataArchive* OpenHashArchive(StringPtr name, StringPtr packPath, StringPtr basePackPath, _dword offset,
                                _dword size, _dword baseOffset, _dword baseSize) override;
  IDataArchive* OpenHashArchive(StringPtr name, StringPtr packPath, bool writable, _dword offset,
                                _dword size) override;
  IDataArchive* OpenChunkArchive(StringPtr name, StringPtr dataFilePath, bool writable, _dword offset,
                                 _dword size) override;
  IDataArchive* OpenMemArchive(StringPtr name, StringPtr extensionKey, const void* image,
                               _dword imageSize) override;
  IDataArchive* OpenZipArchive(StringPtr name, StringPtr extensionKey, StringPtr zipPath) override;
  IDataArchive* OpenZipArchive(StringPtr name, StringPtr extensionKey, const void* zipData,
                               _dword zipSize) override;

  _dword GetArchiveCount() override { return mArchives.Length(); }
  IDataArchive* GetArchive(_dword index) override;
  IDataArchive* FindArchive(StringPtr extensionKey) override;
  void CopyArchive(IDataArchive* source, IDataArchive* destination) override;
  void MoveArchive(IDataArchive* source, IDataArchive* destination) override;
  void CloseArchive(IDataArchive*& archive) override;
  void CloseAllArchives() override;

  IDataStream* CreateMemStream(StringPtr name, const Buffer& data, const MD5Code& digest) override;
  IDataStream* CreateMemStream(StringPtr name, _dword size, const MD5Code& digest) override;
  IDataStream* OpenStream(StringPtr name) override;
  IDataStream* AddRefStream(IDataStream* stream) override;
  bool ReleaseStream(IDataStream*& stream) override;

  bool WriteResource(StringPtr name, const Buffer& data, const MD5Code& digest) override;
  bool WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) override;
  bool WriteResourceFile(StringPtr name, const Buffer& data, const MD5Code& digest) override;
  bool WriteResourceFile(StringPtr name, const void* data, _dword size, const MD5Code& digest) override;
  bool RemoveResource(StringPtr name) override;
  bool GetResourceInfo(StringPtr name, _dword& size, MD5Code& digest) override;
  bool HasResource(StringPtr name) override;

  void PushLoadStack(StringPtr name) override;
  void PopLoadStack() override;
  void ResetFailedLoads() override;
  _dword GetFailedLoads() override { return mFailedLoads; }
  void SetPackKey(StringPtr key) override { mPackKey.AssignText(key.GetData()); }
  StringPtr GetPackKey() override { return mPackKey; }

  bool LoadResourceOrInfo(StringPtr name, Buffer& data, Buffer& info, bool decompress) override;
  bool LoadResource(StringPtr name, Buffer& data, bool decompress) override;
  bool CopyResource(StringPtr source, StringPtr destination) override;
  bool MoveResource(StringPtr source, StringPtr destination) override;
  bool CompareResources(StringPtr first, StringPtr second) override;

  _dword GetSearchFolderCount() override { return mSearchFolders.Length(); }
  StringPtr GetSearchFolder(_dword index) override;
  void AddSearchFolder(StringPtr folder) override;
  void RemoveSearchFolder(StringPtr folder) override;
  void ClearSearchFolders() override;
  _dword EnumResources(ArchiveEnumCallback callback, _dword user1, _dword user2) override;

 private:
  ~ResourceManager();

  enum LookupKind { _OPEN, _WRITE, _WRITE_TO_FOLDER, _REMOVE, _EXISTS, _INFO };
  enum Answer { _NOT_ASKED, _NO, _YES };
  struct Request {
    LookupKind mKind;
    const void* mData;
    _dword mSize;
    const MD5Code* mDigest;
    _dword* mOutSize;
    MD5Code* mOutDigest;
    IDataStream* mStream;
  };
  struct SearchFolder {
    String mFolder;
    _dword mReferences;
  };

  // The lookup over the archives; the name is in path-key form.
  bool Lookup(StringPtr name, Request& request);
  Answer TryArchive(IDataArchive* archive, StringPtr name, Request& request);
  Answer Dispatch(IDataArchive* archive, StringPtr name, Request& request);
  // The temporary disk archive over the current folder (or, for a full
  // path, over the path's own folder). It leaves the folder's deleted-name
  // list and the process's current folder as they were.
  bool TryFolder(StringPtr name, Request& request);
  bool IsWrite(const Request& request) const {
    return request.mKind == _WRITE || request.mKind == _WRITE_TO_FOLDER;
  }
  IDataArchive* Added(IDataArchive* archive, bool ok, const wchar_t* success, const wchar_t* failure,
                      StringPtr a, StringPtr b, StringPtr c);
  IDataArchive* AddedQuietly(IDataArchive* archive, bool ok);
  void DeleteArchive(IDataArchive* archive);
  void TransferArchive(IDataArchive* source, IDataArchive* destination, bool move);
  void ReportLoadFailure(StringPtr name);
  bool ReadStream(IDataStream* stream, StringPtr name, Buffer& data, bool decompress);

  Lock mLock;
  StreamOpenedCallback mOpenStreamCallback;
  Array<IDataArchive*> mArchives;
  Array<SearchFolder> mSearchFolders;
  Stack<String> mLoadStack;
  _dword mStreamCount;
  _dword mFailedLoads;
  String mPackKey;
  Link<DataStream> mLiveStreams;

  friend struct ArchiveTransfer;
};

// The manager of the registry slot; made (trace "[KL] ResourceManager
// Created") when the slot is empty.
IResourceManager* GetResourceManager();

}  // namespace Qarno
