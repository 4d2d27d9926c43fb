/*
 * Named resources are opened, written, removed and queried here across a list of archives, with a
 * plain disk folder as the last resort. The public calls take the storage lock, pack their
 * arguments into a Request and hand it to Lookup, which picks the archives and their order;
 * TryArchive adds the search folders and Dispatch makes the one real archive call. Loads, copies
 * and compares are built on those calls and take the same lock again while holding it, so it must
 * be re-entrant. Opened streams are reference counted and listed, so that closing an archive or
 * deleting the manager can detach the ones still in use.
 */
#include "Storage/ResourceManager.h"

#include <new>

#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/Log.h"
#include "Common/MD5.h"
#include "Common/Memory.h"
#include "Common/StringFormatter.h"
#include "Platform/FileSystem.h"
#include "Storage/ChunkArchive.h"
#include "Storage/DataStream.h"
#include "Storage/DiskArchive.h"
#include "Storage/HashArchive.h"
#include "Storage/MemArchive.h"
#include "Storage/MemStream.h"
#include "Storage/StorageName.h"
#include "Storage/ZipArchive.h"

namespace Qarno {

namespace {

// The real manager, so that a stand-in in the registry slot is never
// taken for one.
ResourceManager* sInstance = _null;

// Only a backslash counts, so a name such as "a/b" would pass for a bare one.
bool HasSeparator(StringPtr name) { return name.FindChar(L'\\') >= 0; }

}  // namespace

// ---- creation and the registry -------------------------------------------------------

ResourceManager::ResourceManager()
    : mOpenStreamCallback(_null), mStreamCount(0), mFailedLoads(0) {
  // Both places are set because GetInstance answers only while they agree.
  sInstance = this;
  GetEngine()->mResourceManager = this;
}

// Streams are detached before the archives are deleted, so none is left holding a file or lock
// that is about to go. With the live list empty by then, the archives can be deleted directly
// instead of through DeleteArchive.
ResourceManager::~ResourceManager() {
  if (mStreamCount != 0) {
    const wchar_t* dashes = L"----------------------------------------------------------------------------";
    Log::Failure(L"%ls", dashes);
    Log::Failure(L"[RD] Caution! DataStream leaks : %d", (int) mStreamCount);
    Log::Failure(L"%ls", dashes);
  } else {
    Log::Trace(L"[RD] Congratulations! No data stream leaks!");
  }
  // Streams still alive lose the lock and the archive files with us.
  while (DataStream* stream = mLiveStreams.GetHead()) {
    // Taking the head out of the list is what moves the loop on, since each turn asks for the head
    // again.
    mLiveStreams.Remove(stream);
    stream->Orphan();
  }
  mStreamCount = 0;
  for (_dword i = 0; i < mArchives.Length(); i++) delete mArchives[i];
  mArchives = Array<IDataArchive*>();
  // The slot is cleared only while it still names this object, so another manager put there since
  // stays registered.
  if (GetEngine()->mResourceManager == this) GetEngine()->mResourceManager = _null;
  if (sInstance == this) sInstance = _null;
}

// The concrete type comes from sInstance, so the slot is compared and never cast. When another
// implementation sits in the slot the result is null, and callers have to cope with that.
ResourceManager* ResourceManager::GetInstance() {
  IResourceManager* slot = GetEngine()->mResourceManager;
  return slot != _null && slot == sInstance ? sInstance : _null;
}

// The constructor fills the registry slot itself, so the next call finds the object made here. A
// failed allocation gives null.
IResourceManager* GetResourceManager() {
  IResourceManager* manager = GetEngine()->mResourceManager;
  if (manager != _null) return manager;
  Log::Trace(L"[KL] ResourceManager Created");
  return new (std::nothrow) ResourceManager();
}

// The object must come from new, as in GetResourceManager, and its pointer is dead after this
// call.
void ResourceManager::Release() { delete this; }

// Streams come and go on every thread that uses the storage (downloader
// workers release theirs beside the UI thread): the list and the count
// change under the storage lock only.
void ResourceManager::AddLiveStream(DataStream* stream) {
  LockOwner owner(mLock);
  mLiveStreams.Append(stream);
  mStreamCount++;
}

void ResourceManager::RemoveLiveStream(DataStream* stream) {
  LockOwner owner(mLock);
  mLiveStreams.Remove(stream);
  // The test keeps the count from running below zero.
  if (mStreamCount > 0) mStreamCount--;
}

// ---- archives ------------------------------------------------------------------------

IDataArchive* ResourceManager::Added(IDataArchive* archive, bool ok, const wchar_t* success,
                                     const wchar_t* failure, StringPtr a, StringPtr b, StringPtr c) {
  // Ownership of the archive ends here either way: it joins mArchives or is deleted, and the
  // caller sees null. The three texts are passed whatever the format uses, and surplus arguments
  // are ignored. The place in mArchives matters later, because Lookup asks keyed archives from the
  // oldest and the others from the newest.
  if (!ok) {
    Log::Failure(failure, a.GetData(), b.GetData(), c.GetData());
    delete archive;
    return _null;
  }
  mArchives.Append(archive);
  Log::Trace(success, a.GetData(), b.GetData(), c.GetData());
  return archive;
}

// The same hand-over of ownership as Added, without the log lines.
IDataArchive* ResourceManager::AddedQuietly(IDataArchive* archive, bool ok) {
  if (!ok) {
    delete archive;
    return _null;
  }
  mArchives.Append(archive);
  return archive;
}

IDataArchive* ResourceManager::CreateDiskArchive(StringPtr name, StringPtr rootFolder) {
  DiskArchive* archive = new DiskArchive(&mLock, name);
  return Added(archive, archive->Create(rootFolder), L"[RM] Create disk archive successful : %ls => %ls",
               L"[RM] Create disk archive failed : %ls => %ls", rootFolder, name, L"");
}

IDataArchive* ResourceManager::CreateHashArchive(StringPtr name, StringPtr packPath, StringPtr basePackPath,
                                                 _dword maxItems, _dword baseOffset, _dword baseSize) {
  HashArchive* archive = new HashArchive(&mLock, name);
  // The base pack is opened first and read-only. If that fails, the && stops before Create, so
  // packPath is not touched for an archive that would be thrown away.
  bool ok = archive->Open(basePackPath, false, baseOffset, baseSize) && archive->Create(packPath, maxItems);
  return Added(archive, ok, L"[RM] Create hash archive successful : %ls, %ls, %ls",
               L"[RM] Create hash archive failed : %ls, %ls, %ls", packPath, basePackPath, name);
}

IDataArchive* ResourceManager::CreateHashArchive(StringPtr name, StringPtr packPath, _dword maxItems) {
  HashArchive* archive = new HashArchive(&mLock, name);
  return Added(archive, archive->Create(packPath, maxItems), L"[RM] Create hash archive successful : %ls => %ls",
               L"[RM] Create hash archive failed : %ls => %ls", packPath, name, L"");
}

IDataArchive* ResourceManager::CreateMemArchive(StringPtr name, StringPtr extensionKey) {
  // An empty memory archive has nothing to open, so success is passed as a constant and the
  // failure text is not used.
  return Added(new MemArchive(&mLock, name, extensionKey), true, L"[RM] Create memory archive successful : %ls",
               L"", name, L"", L"");
}

IDataArchive* ResourceManager::CreateReservedArchive(StringPtr first, StringPtr second) {
  (void) first, (void) second;
  return _null;
}

IDataArchive* ResourceManager::OpenDiskArchive(StringPtr name, StringPtr rootFolder, StringPtr baseFolder,
                                               const Buffer* manifest) {
  DiskArchive* archive = new DiskArchive(&mLock, name);
  return Added(archive, archive->Open(rootFolder, baseFolder, manifest),
               L"[RM] Open disk archive successful : %ls, %ls, %ls", L"[RM] Open disk archive failed : %ls, %ls, %ls",
               name, rootFolder, baseFolder);
}

IDataArchive* ResourceManager::OpenHashArchive(StringPtr name, StringPtr packPath, StringPtr basePackPath,
                                               _dword offset, _dword size, _dword baseOffset, _dword baseSize) {
  HashArchive* archive = new HashArchive(&mLock, name);
  // The base is opened read-only and then the pack itself as writable; a failure of either
  // discards the whole archive.
  bool ok = archive->Open(basePackPath, false, baseOffset, baseSize) && archive->Open(packPath, true, offset, size);
  return Added(archive, ok, L"[RM] Open hash archive successful : %ls, %ls, %ls",
               L"[RM] Open hash archive failed : %ls, %ls, %ls", packPath, basePackPath, name);
}

IDataArchive* ResourceManager::OpenHashArchive(StringPtr name, StringPtr packPath, bool writable, _dword offset,
                                               _dword size) {
  HashArchive* archive = new HashArchive(&mLock, name);
  return Added(archive, archive->Open(packPath, writable, offset, size),
               L"[RM] Open hash archive successful : %ls => %ls", L"[RM] Open hash archive failed : %ls => %ls",
               packPath, name, L"");
}

IDataArchive* ResourceManager::OpenChunkArchive(StringPtr name, StringPtr dataFilePath, bool writable,
                                                _dword offset, _dword size) {
  ChunkArchive* archive = new ChunkArchive(&mLock, name);
  return Added(archive, archive->Open(dataFilePath, writable, offset, size),
               L"[RM] Open chunk archive successful : %ls => %ls", L"[RM] Open chunk archive failed : %ls => %ls",
               dataFilePath, name, L"");
}

IDataArchive* ResourceManager::OpenMemArchive(StringPtr name, StringPtr extensionKey, const void* image,
                                              _dword imageSize) {
  MemArchive* archive = new MemArchive(&mLock, name, extensionKey);
  return Added(archive, archive->LoadImage(image, imageSize), L"[RM] Open memory archive successful : %ls, %ls",
               L"[RM] Open memory archive failed : %ls, %ls", name, extensionKey, L"");
}

IDataArchive* ResourceManager::OpenZipArchive(StringPtr name, StringPtr extensionKey, StringPtr zipPath) {
  // The zip slots log nothing.
  ZipArchive* archive = new ZipArchive(&mLock, name, extensionKey);
  return AddedQuietly(archive, archive->Open(zipPath));
}

IDataArchive* ResourceManager::OpenZipArchive(StringPtr name, StringPtr extensionKey, const void* zipData,
                                              _dword zipSize) {
  ZipArchive* archive = new ZipArchive(&mLock, name, extensionKey);
  return AddedQuietly(archive, archive->Open(zipData, zipSize));
}

IDataArchive* ResourceManager::GetArchive(_dword index) {
  return index < mArchives.Length() ? mArchives[index] : _null;
}

IDataArchive* ResourceManager::FindArchive(StringPtr extensionKey) {
  // Archives without a key have an empty one, so an empty argument would otherwise match the first
  // of them.
  if (extensionKey[0] == 0) return _null;
  for (_dword i = 0; i < mArchives.Length(); i++)
    if (mArchives[i]->GetExtensionKey().Equals(extensionKey)) return mArchives[i];
  return _null;
}

// The caller takes the archive out of mArchives or drops the list; this only detaches the streams
// and deletes.
void ResourceManager::DeleteArchive(IDataArchive* archive) {
  // Pack streams still open on the archive's files can read no more.
  _dword type = archive->GetType();
  if (type == IDataArchive::_TYPE_HASH || type == IDataArchive::_TYPE_CHUNK) {
    // Hash and chunk archives are the two types handled as PackArchive here, so the type test has
    // to come before the cast. Streams stay alive and listed; they only drop the two file objects,
    // which must be done while the archive can still name them.
    PackArchive* pack = static_cast<PackArchive*>(archive);
    for (DataStream* s = mLiveStreams.GetHead(); s != _null; s = s->mNext) {
      s->ForgetFile(pack->GetWritableFile());
      s->ForgetFile(pack->GetReadOnlyFile());
    }
  }
  delete archive;
}

// Only an archive found in the list is deleted, so a pointer that was closed before is compared
// but not followed. The caller's pointer becomes null in either case.
void ResourceManager::CloseArchive(IDataArchive*& archive) {
  for (_dword i = 0; archive != _null && i < mArchives.Length(); i++) {
    if (mArchives[i] != archive) continue;
    mArchives.RemoveAt(i);
    DeleteArchive(archive);
    break;
  }
  archive = _null;
}

void ResourceManager::CloseAllArchives() {
  for (_dword i = 0; i < mArchives.Length(); i++) DeleteArchive(mArchives[i]);
  mArchives = Array<IDataArchive*>();
}

// ---- copying and moving archives -----------------------------------------------------

struct ArchiveTransfer {
  ResourceManager* mManager;
  IDataArchive* mSource;
  IDataArchive* mDestination;
  bool mMove;

  // The walk passes plain _dword values, so the transfer's address travels in user1 and has to fit
  // into 32 bits. The result is true whatever One managed to do, so one resource that fails is not
  // reported to the walk as a reason to stop.
  static bool Each(const wchar_t* name, _dword user1, _dword user2) {
    (void) user2;
    ArchiveTransfer& t = *(ArchiveTransfer*) user1;
    t.One(name);
    return true;
  }

  // Disk to disk works on files by path and never opens a stream. Other pairs read the bytes
  // through a stream and write them with the source's digest.
  void One(StringPtr name) {
    if (mSource->GetType() == IDataArchive::_TYPE_DISK && mDestination->GetType() == IDataArchive::_TYPE_DISK) {
      // Through the archives' own folders, not the current one.
      DiskArchive* source = static_cast<DiskArchive*>(mSource);
      DiskArchive* destination = static_cast<DiskArchive*>(mDestination);
      String from, to, rootFile;
      if (!source->FindFile(name, from) || !destination->GetRootPath(name, to)) return;
      // A file is moved directly only if the one found is the one under the source's own root. If
      // it was found at another path, it is copied and the source is then told to remove the name,
      // so the file outside the root is not moved away.
      if (mMove && source->GetRootPath(name, rootFile) && rootFile == from) {
        Platform::MoveFile(from, to);
      } else if (Platform::CopyFile(from, to) && mMove) {
        source->RemoveResource(name);
      }
      return;
    }
    IDataStream* stream = mSource->OpenStream(name);
    if (stream == _null) return;
    Buffer bytes;
    // A stream that has its bytes in memory is used in place, without a copy; a null buffer means
    // they must be read into bytes below.
    const void* data = stream->GetBuffer();
    _dword size = stream->GetSize();
    bool ok = true;
    if (data == _null) {
      ok = stream->ReadAll(bytes, false);
      // Bytes are passed on as stored, since ReadAll is told not to decompress. A chunk source is
      // the exception: its bytes are decompressed before they go to the destination.
      if (ok && mSource->GetType() == IDataArchive::_TYPE_CHUNK) ok = Compression::Decompress(bytes);
      data = bytes.GetBuffer();
      size = bytes.GetBuffer() != _null ? bytes.GetSize() : 0;
    }
    MD5Code digest;
    stream->GetDigest(digest);
    // The source goes only once its bytes are written.
    if (ok && mDestination->WriteResource(name, data, size, digest) && mMove) mSource->RemoveResource(name);
    // This comes last because data may point into the stream's own buffer, which the write above
    // still needs.
    ResourceManager::DropStream(stream);
  }
};

void ResourceManager::TransferArchive(IDataArchive* source, IDataArchive* destination, bool move) {
  // A chunk archive is not accepted as a destination; the call then ends with nothing copied and
  // nothing logged.
  if (source == _null || destination == _null || destination->GetType() == IDataArchive::_TYPE_CHUNK) return;
  // Onto itself the walk would meet its own writes for ever.
  if (source == destination) {
    Log::Failure(move ? L"[RM] Move archive onto itself refused : %ls" : L"[RM] Copy archive onto itself refused : %ls",
                 source->GetName().GetData());
    return;
  }
  ArchiveTransfer transfer = {this, source, destination, move};
  // The transfer lives on this stack frame, so the walk has to make its callbacks before
  // EnumResources returns.
  source->EnumResources(&ArchiveTransfer::Each, (_dword) (uintptr_t) &transfer, 0);
}

void ResourceManager::CopyArchive(IDataArchive* source, IDataArchive* destination) {
  TransferArchive(source, destination, false);
}

void ResourceManager::MoveArchive(IDataArchive* source, IDataArchive* destination) {
  TransferArchive(source, destination, true);
}

// ---- streams -------------------------------------------------------------------------

IDataStream* ResourceManager::CreateMemStream(StringPtr name, const Buffer& data, const MD5Code& digest) {
  // The stream gets its own clone of the bytes, so the caller may change or free data afterwards.
  LockOwner owner(mLock);
  _dword size = data.GetBuffer() != _null ? data.GetSize() : 0;
  void* block = size > 0 ? Memory::CloneRefBuffer(data.GetBuffer(), size) : _null;
  // A null block is normal for empty data; only with a size above 0 does it mean that the clone
  // failed.
  if (size > 0 && block == _null) return _null;
  return new MemStream(&mLock, name, size, digest, block, true);
}

IDataStream* ResourceManager::CreateMemStream(StringPtr name, _dword size, const MD5Code& digest) {
  LockOwner owner(mLock);
  return new MemStream(&mLock, name, size, digest, _null, false);
}

// The callback runs with the storage lock held and before the caller has the stream. It is given
// the normalized name, not the text that was asked for, and it is not called when the lookup
// fails.
IDataStream* ResourceManager::OpenStream(StringPtr name) {
  LockOwner owner(mLock);
  wchar_t scratch[StorageName::_MAX_NAME];
  StringPtr key = StorageName::Normalize(scratch, name);
  // The initializer goes by position: kind, data, size, digest, out size, out digest, stream. The
  // stream starts as null, and TryFolder relies on that to tell an opened stream from the other
  // kinds of request.
  Request request = {_OPEN, _null, 0, _null, _null, _null, _null};
  if (!Lookup(key, request)) return _null;
  if (mOpenStreamCallback != _null) mOpenStreamCallback(key.GetData(), request.mStream);
  return request.mStream;
}

// The count, and at 0 the stream's end (its block, shared with a memory
// archive entry, and its place in the live list), under the storage lock
// the stream was made with; an orphaned stream has none left.
IDataStream* ResourceManager::AddRefStream(IDataStream* stream) {
  if (stream == _null) return _null;
  DataStream* data = static_cast<DataStream*>(stream);
  LockOwner owner(data->GetStorageLock());
  data->AddRef();
  return stream;
}

// True means that this was the last reference and the stream is gone; false covers both a null
// stream and one that others still hold.
bool ResourceManager::DropStream(IDataStream* stream) {
  if (stream == _null) return false;
  DataStream* data = static_cast<DataStream*>(stream);
  // The lock is fetched from the stream before the delete, and the owner releases it afterwards
  // without going back to the stream.
  LockOwner owner(data->GetStorageLock());
  if (data->DecRef() > 0) return false;
  delete data;
  return true;
}

// The caller's pointer is cleared even if other references keep the stream alive.
bool ResourceManager::ReleaseStream(IDataStream*& stream) {
  bool last = DropStream(stream);
  stream = _null;
  return last;
}

// ---- the lookup ----------------------------------------------------------------------

ResourceManager::Answer ResourceManager::Dispatch(IDataArchive* archive, StringPtr name, Request& request) {
  // Three answers are possible because a write has to tell "refused" from "not meant for this
  // archive". The pointers a kind needs, such as mDigest for writes or mOutSize for _INFO, must be
  // set by whoever fills the request, as they are used unchecked.
  bool yes = false;
  switch (request.mKind) {
    case _OPEN:
      request.mStream = archive->OpenStream(name);
      yes = request.mStream != _null;
      break;
    case _WRITE:
    case _WRITE_TO_FOLDER: {
      _dword type = archive->GetType();
      // Memory and chunk archives are passed over for writes. With _NO here Lookup would end the
      // write at them; _NOT_ASKED lets it go on to the next archive.
      if (type == IDataArchive::_TYPE_MEMORY || type == IDataArchive::_TYPE_CHUNK) return _NOT_ASKED;
      yes = archive->WriteResource(name, request.mData, request.mSize, *request.mDigest);
      break;
    }
    case _REMOVE:
      yes = archive->RemoveResource(name);
      break;
    case _EXISTS:
      yes = archive->HasResource(name);
      break;
    case _INFO:
      yes = archive->GetResourceInfo(name, *request.mOutSize, *request.mOutDigest);
      break;
  }
  return yes ? _YES : _NO;
}

// The name is tried as given first. Only if that fails, and only for opening, existence and info,
// is it tried again under the search folders, so a write or a removal cannot land in a search
// folder by accident.
ResourceManager::Answer ResourceManager::TryArchive(IDataArchive* archive, StringPtr name, Request& request) {
  Answer answer = Dispatch(archive, name, request);
  if (answer == _YES || (answer == _NO && IsWrite(request))) return answer;
  if (request.mKind != _OPEN && request.mKind != _EXISTS && request.mKind != _INFO) return answer;
  // A name that already carries a folder is taken as exact and is not searched for.
  if (HasSeparator(name)) return answer;
  StringPtr archiveName = archive->GetName();
  _dword archiveLength = archiveName.Length();
  wchar_t scratch[StorageName::_MAX_NAME];
  // The folder added last is asked first. The index counts from the length down to 1 and is used
  // as i - 1, since an unsigned value could not pass below 0 to end the loop.
  for (_dword i = mSearchFolders.Length(); i > 0; i--) {
    StringPtr full = StringFormatter::CombinePath(scratch, mSearchFolders[i - 1].mFolder, name);
    // An archive without a name is asked for the whole combined path. A named one takes part only
    // if its name equals the folder of that path, and is asked for what follows.
    if (archiveLength == 0) {
      if (Dispatch(archive, full, request) == _YES) return _YES;
    } else if (StringFormatter::GetPathName(full, true).Equals(archiveName)) {
      if (Dispatch(archive, full.GetData() + archiveLength + 1, request) == _YES) return _YES;
    }
  }
  return answer;
}

// A temporary disk archive on the stack serves a single request, so files go through the same
// Dispatch as archived resources.
bool ResourceManager::TryFolder(StringPtr name, Request& request) {
  DiskArchive folder(&mLock, L"");
  folder.LeaveListFile();  // a lookup never changes the folder's own files
  StringPtr asked = name;
  // Declared outside the branch because asked refers to its text until Dispatch is done; a string
  // local to the branch would be gone by then.
  String file;
  bool ok;
  if (StringFormatter::IsFullPath(name)) {
    // A full path: the archive is the path's own folder, asked for the file.
    String parent = StringFormatter::GetPathName(name, true);
    file = StringFormatter::GetFileName(name, true, false);
    asked = file;
    // A write sets the folder up with Create and everything else with Open. A path with no folder
    // part fails before either is called.
    ok = parent.Length() > 0 && (IsWrite(request) ? folder.Create(parent) : folder.Open(parent, L"", _null));
  } else {
    ok = folder.Open(L"", L"", _null);
  }
  if (!ok || Dispatch(&folder, asked, request) != _YES) return false;
  // For a full path the archive was asked for the file name alone, so the stream is given back the
  // name the caller used.
  if (request.mStream != _null) request.mStream->SetName(name);
  return true;
}

// Archives are asked in a fixed order: first those keyed to the name's extension, then the unkeyed
// ones with a name, then the unkeyed ones without. The plain folder comes last. With no archives
// at all, or for a full path, the folder is used at once.
bool ResourceManager::Lookup(StringPtr name, Request& request) {
  if (mArchives.Length() == 0 || StringFormatter::IsFullPath(name)) return TryFolder(name, request);
  bool write = IsWrite(request);
  // A write meant for a folder skips the keyed archives altogether.
  if (request.mKind != _WRITE_TO_FOLDER) {
    StringPtr extension = StorageName::ExtensionOf(name);
    if (extension.Length() > 0) {
      // Side resources (".info") live in their keyed archives only: the
      // first one asked that lacks the name ends the lookup.
      bool info = extension == L"info";
      for (_dword i = 0; i < mArchives.Length(); i++) {
        // Keyed archives are asked in the order they were added, the opposite of the loop further
        // down.
        if (!mArchives[i]->GetExtensionKey().Equals(extension)) continue;
        Answer answer = TryArchive(mArchives[i], name, request);
        if (answer == _YES) return true;
        // _NOT_ASKED falls through on purpose. Writing "a.png" while a memory archive is keyed to
        // "png" passes over that archive and goes on to the unkeyed ones.
        if (answer == _NO && (write || info)) return false;  // the archive asked to write answers
      }
    }
  }
  for (int stage = 0; stage < 2; stage++) {
    for (_dword i = mArchives.Length(); i > 0; i--) {
      IDataArchive* archive = mArchives[i - 1];
      // A keyed archive answers for its own extension only, so it is left out here even if the
      // loop above did not ask it.
      if (archive->GetExtensionKey()[0] != 0) continue;
      // Stage 0 lets named archives through and stage 1 unnamed ones. For a named archive the test
      // is true != true in stage 0, so it is asked, and true != false in stage 1, so it is
      // skipped.
      if ((archive->GetName()[0] != 0) != (stage == 0)) continue;
      _dword type = archive->GetType();
      // Packs cannot take a write meant for a folder. Memory archives need no test here, because
      // Dispatch answers _NOT_ASKED for them.
      if (request.mKind == _WRITE_TO_FOLDER && (type == IDataArchive::_TYPE_HASH || type == IDataArchive::_TYPE_CHUNK))
        continue;
      Answer answer = TryArchive(archive, name, request);
      if (answer == _YES) return true;
      // The first archive that was really asked to write decides; a refusal does not send the data
      // to an older archive.
      if (answer == _NO && write) return false;
    }
  }
  // With a disk archive in the list the lookup ends here, so its misses are not answered from the
  // plain folder.
  for (_dword i = 0; i < mArchives.Length(); i++)
    if (mArchives[i]->GetType() == IDataArchive::_TYPE_DISK) return false;
  return TryFolder(name, request);
}

bool ResourceManager::WriteResource(StringPtr name, const Buffer& data, const MD5Code& digest) {
  // A null buffer is written as zero bytes, and its size is not consulted.
  return WriteResource(name, data.GetBuffer(), data.GetBuffer() != _null ? data.GetSize() : 0, digest);
}

bool ResourceManager::WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) {
  LockOwner owner(mLock);
  Request request = {_WRITE, data, size, &digest, _null, _null, _null};
  wchar_t key[StorageName::_MAX_NAME];
  return Lookup(StorageName::Normalize(key, name), request);
}

bool ResourceManager::WriteResourceFile(StringPtr name, const Buffer& data, const MD5Code& digest) {
  return WriteResourceFile(name, data.GetBuffer(), data.GetBuffer() != _null ? data.GetSize() : 0, digest);
}

bool ResourceManager::WriteResourceFile(StringPtr name, const void* data, _dword size, const MD5Code& digest) {
  LockOwner owner(mLock);
  // This kind is the whole difference from WriteResource: Lookup then leaves out the keyed, hash
  // and chunk archives.
  Request request = {_WRITE_TO_FOLDER, data, size, &digest, _null, _null, _null};
  wchar_t key[StorageName::_MAX_NAME];
  return Lookup(StorageName::Normalize(key, name), request);
}

bool ResourceManager::RemoveResource(StringPtr name) {
  LockOwner owner(mLock);
  Request request = {_REMOVE, _null, 0, _null, _null, _null, _null};
  wchar_t key[StorageName::_MAX_NAME];
  return Lookup(StorageName::Normalize(key, name), request);
}

bool ResourceManager::GetResourceInfo(StringPtr name, _dword& size, MD5Code& digest) {
  LockOwner owner(mLock);
  Request request = {_INFO, _null, 0, _null, &size, &digest, _null};
  wchar_t key[StorageName::_MAX_NAME];
  return Lookup(StorageName::Normalize(key, name), request);
}

bool ResourceManager::HasResource(StringPtr name) {
  LockOwner owner(mLock);
  Request request = {_EXISTS, _null, 0, _null, _null, _null, _null};
  wchar_t key[StorageName::_MAX_NAME];
  return Lookup(StorageName::Normalize(key, name), request);
}

// ---- loads ---------------------------------------------------------------------------

void ResourceManager::PushLoadStack(StringPtr name) {
  LockOwner owner(mLock);
  // The stack keeps its own string, so the name passed in may go before the matching PopLoadStack.
  mLoadStack.Push(String(name.GetData()));
}

void ResourceManager::PopLoadStack() {
  LockOwner owner(mLock);
  mLoadStack.Pop();
}

// The count is cleared only outside of any load; a nested call must not wipe what the outer loads
// have gathered.
void ResourceManager::ResetFailedLoads() {
  if (mLoadStack.Length() == 0) mFailedLoads = 0;
}

// The stack is printed from the outermost load inwards. Both callers hold the storage lock, which
// keeps the stack still during the walk.
void ResourceManager::ReportLoadFailure(StringPtr name) {
  Log::Failure(L"[RM] Load resource failed : %ls", name.GetData());
  for (_dword i = 0; i < mLoadStack.Length(); i++) {
    if (i == 0)
      Log::Failure(L"[RM] Load Stack : [0] %ls", mLoadStack[0].GetData());
    else
      Log::Failure(L"[RM] +----------- [%d] %ls", (int) i, mLoadStack[i].GetData());
  }
}

// The stream reference passed in is used up, whether the read succeeds or not.
bool ResourceManager::ReadStream(IDataStream* stream, StringPtr name, Buffer& data, bool decompress) {
  bool ok = stream->ReadAll(data, decompress);
  // The name is taken before DropStream, which may delete the stream.
  data.SetName(stream->GetName());
  if (!ok) Log::Failure(L"[RM] Mapping resource failed : %ls", name.GetData());
  DropStream(stream);
  return ok;
}

bool ResourceManager::LoadResource(StringPtr name, Buffer& data, bool decompress) {
  LockOwner owner(mLock);
  IDataStream* stream = OpenStream(name);
  if (stream == _null) {
    ReportLoadFailure(name);
    // Each failure counts once for every load on the stack: three nested loads add 3, and a
    // failure outside of any load adds 0. The test on sEnabled is what keeps the probe in
    // LoadResourceOrInfo from counting.
    if (Log::sEnabled) mFailedLoads += mLoadStack.Length();
    return false;
  }
  return ReadStream(stream, name, data, decompress);
}

// True can mean two things: data was filled from the resource itself, or only info was filled from
// its ".info" side resource and data was left as it was. A resource that opens but cannot be read
// fails without trying the side resource.
bool ResourceManager::LoadResourceOrInfo(StringPtr name, Buffer& data, Buffer& info, bool decompress) {
  LockOwner owner(mLock);
  IDataStream* stream = OpenStream(name);
  if (stream != _null) return ReadStream(stream, name, data, decompress);
  // The side resource is a probe: it writes nothing and counts nothing.
  _byte enabled = Log::sEnabled;
  Log::sEnabled = 0;
  // For "a.png" this loads "a.png.info". It is decompressed whatever the caller asked for the main
  // resource.
  bool found = LoadResource(StringFormatter::FormatString(L"%ls.info", name.GetData()), info, true);
  // Logging has to be back before ReportLoadFailure below, which reports the failure of the main
  // name.
  Log::sEnabled = enabled;
  if (found) {
    // The buffer's name loses the added ".info", so it names the resource that was asked for.
    info.SetName(StringFormatter::RemoveExtension(info.GetName()));
    return true;
  }
  ReportLoadFailure(name);
  mFailedLoads += mLoadStack.Length();
  return false;
}

// The bytes are copied as stored, without decompressing, together with the source's digest.
// Without archives both names are plain file paths.
bool ResourceManager::CopyResource(StringPtr source, StringPtr destination) {
  LockOwner owner(mLock);
  if (mArchives.Length() == 0) return Platform::CopyFile(source, destination);
  IDataStream* stream = OpenStream(source);
  if (stream == _null) return false;
  Buffer bytes;
  MD5Code digest;
  stream->GetDigest(digest);
  // A failed read stops before the write, so the destination is not replaced by partial data.
  bool ok = stream->ReadAll(bytes, false) &&
            WriteResource(destination, bytes.GetBuffer(), bytes.GetBuffer() != _null ? bytes.GetSize() : 0, digest);
  DropStream(stream);
  return ok;
}

bool ResourceManager::MoveResource(StringPtr source, StringPtr destination) {
  LockOwner owner(mLock);
  if (mArchives.Length() == 0) return Platform::MoveFile(source, destination);
  // A move onto itself keeps the resource.
  if (StorageName::Normalize(source) == StorageName::Normalize(destination)) return HasResource(source);
  // The source is removed only after the copy succeeded, so a failed move leaves it in place.
  if (!CopyResource(source, destination)) return false;
  RemoveResource(source);
  return true;
}

bool ResourceManager::CompareResources(StringPtr first, StringPtr second) {
  LockOwner owner(mLock);
  if (mArchives.Length() == 0) return Platform::CompareFiles(first, second);
  Buffer a, b;
  // Both sides are decompressed, so a packed and a plain copy of the same content compare as
  // equal. A resource that fails to load makes the result false and is logged like any failed
  // load.
  if (!LoadResource(first, a, true) || !LoadResource(second, b, true)) return false;
  _dword size = a.GetBuffer() != _null ? a.GetSize() : 0;
  // The sizes must match first, because the compare reads the same number of bytes from both
  // buffers.
  if (size != (b.GetBuffer() != _null ? b.GetSize() : 0)) return false;
  return Memory::MemCompare(a.GetBuffer(), b.GetBuffer(), size);
}

// ---- search folders and enumeration --------------------------------------------------

StringPtr ResourceManager::GetSearchFolder(_dword index) {
  return index < mSearchFolders.Length() ? StringPtr(mSearchFolders[index].mFolder) : StringPtr();
}

namespace {
String SearchFolderText(StringPtr folder) {
  String text(folder.GetData());
  text.ReplaceChar(L'/', L'\\');
  text.TrimRightChar(L'\\');
  if (text.StartsWith(L".\\")) text.Remove(0, 2);
  return text;
}
}  // namespace

// A folder added again only gains a reference. It keeps its place in the list, so adding it twice
// does not move it ahead in the search order of TryArchive.
void ResourceManager::AddSearchFolder(StringPtr folder) {
  LockOwner owner(mLock);
  String text = SearchFolderText(folder);
  for (_dword i = 0; i < mSearchFolders.Length(); i++) {
    if (mSearchFolders[i].mFolder == text) {
      mSearchFolders[i].mReferences++;
      return;
    }
  }
  mSearchFolders.Append(SearchFolder{text, 1});
}

void ResourceManager::RemoveSearchFolder(StringPtr folder) {
  LockOwner owner(mLock);
  String text = SearchFolderText(folder);
  for (_dword i = 0; i < mSearchFolders.Length(); i++) {
    if (mSearchFolders[i].mFolder != text) continue;
    // The entry goes with its last reference: after two additions, one removal leaves it in use. A
    // folder that is not listed is ignored.
    if (--mSearchFolders[i].mReferences == 0) mSearchFolders.RemoveAt(i);
    return;
  }
}

void ResourceManager::ClearSearchFolders() {
  LockOwner owner(mLock);
  // Entries go whatever their reference counts, so a later RemoveSearchFolder for one of them
  // finds nothing and does no harm.
  mSearchFolders = Array<SearchFolder>();
}

// The callback runs under the storage lock. Archives are walked one by one, so a name held by two
// of them can be met twice, and a walk that ends early in one does not keep the next from
// starting.
_dword ResourceManager::EnumResources(ArchiveEnumCallback callback, _dword user1, _dword user2) {
  LockOwner owner(mLock);
  _dword total = 0;
  for (_dword i = 0; i < mArchives.Length(); i++) total += mArchives[i]->EnumResources(callback, user1, user2);
  return total;
}

}  // namespace Qarno
