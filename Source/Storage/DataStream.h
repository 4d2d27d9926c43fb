// Qarno::DataStream - the common body of the three stream kinds (memory,
// disk file, pack range): reference count, storage lock, name, size and
// digest, and the whole-stream operations built on Read and Write.
//
// Every live stream is counted by the resource manager that exists when it
// is made, and sits in that manager's list of live streams. A manager that
// goes away first orphans its streams (Orphan): they stop taking its lock
// and pack streams forget the archive file, so a late read fails instead of
// touching freed objects. Read and Write of every kind hold the storage
// lock, and so do joining and leaving the live list and the manager's
// AddRefStream and ReleaseStream (streams are released on downloader
// workers beside the UI thread); the accessors do not. No log lines:
// callers report failures.
#pragma once

#include "Common/MD5.h"
#include "Common/String.h"
#include "Platform/Lock.h"
#include "Storage/IDataStream.h"

namespace Qarno {

class File;
class ResourceManager;

// A plain reference count, 1 at construction.
class ReferencedObject {
 public:
  _dword GetRefCount() const { return mRefCount; }
  _dword AddRef() { return ++mRefCount; }
  // Never below 0.
  _dword DecRef() { return mRefCount > 0 ? --mRefCount : 0; }

 protected:
  _dword mRefCount = 1;
};

class DataStream : public IDataStream, public ReferencedObject {
 public:
  DataStream(Lock* lock, StringPtr name, _dword size, const MD5Code& digest);
  virtual ~DataStream();

  void SetName(StringPtr name) override;
  StringPtr GetName() override { return mName; }
  const void* GetBuffer() override { return _null; }
  _dword GetSize() override { return mSize; }
  MD5Code& GetDigest(MD5Code& digest) override;
  bool IsCompressed() override;
  bool ReadAll(Buffer& out, bool decompress) override;
  bool WriteAll(Buffer& in, bool compress) override;

  // The manager's lock the stream was made with; null once orphaned.
  Lock* GetStorageLock() const { return mLock; }
  // The owning manager is gone: no lock from now on, no archive file.
  virtual void Orphan();
  // An archive closes: a stream over `file` can no longer read it.
  virtual void ForgetFile(const File* file) { (void) file; }

  // True when [offset, offset + n) lies inside `size` (no 32-bit wrap).
  static bool IsInside(_dword offset, _dword n, _dword size) { return offset <= size && n <= size - offset; }

  // Links of the owning manager's list of live streams.
  DataStream* mPrev = _null;
  DataStream* mNext = _null;

 protected:
  Lock* mLock;
  String mName;
  _dword mSize;
  MD5Code mDigest;
  ResourceManager* mOwner;
};

}  // namespace Qarno
