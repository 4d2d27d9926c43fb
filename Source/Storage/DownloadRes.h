// Qarno::DownloadRes - the shared record of one resource being fetched:
// reference counted across the tasks and the queued whole-resource
// requests that hold it, it gathers the bytes in a memory stream of the
// resource manager, checks the engine digest once every byte is there and
// then stores the resource through the manager. Used only under the
// resource downloader's lock.
//
// A record whose check fails, or whose bytes cannot be stored, is reset and
// fetched again: one fetched whole gets its unknown length back (so it is
// queued whole again), one of length 0 cannot get other bytes and is marked
// broken instead of finishing again. Failed fetches and checks push the
// next attempt back (IsDue), up to 5 s; a failure is logged once per
// back-off, however often a neighbour's chunk brings its bytes meanwhile.
// Every check's outcome also goes to the owner, which holds back the whole
// downloader while checks keep failing.
#pragma once

#include "Common/MD5.h"
#include "Common/String.h"
#include "Platform/Tick.h"

namespace Qarno {

class IDataStream;
class IResourceManager;
class ResourceDownloader;

class DownloadRes {
 public:
  static constexpr _dword _UNKNOWN = 0xFFFFFFFF;

  DownloadRes(ResourceDownloader* owner, StringPtr key, StringPtr source, bool direct, _dword length,
              _dword offset, const MD5Code& digest);
  ~DownloadRes();
  DownloadRes(const DownloadRes&) = delete;
  DownloadRes& operator=(const DownloadRes&) = delete;

  // A piece at `offset` within the resource (a whole resource: all of it).
  void Add(const void* data, _dword length, _dword offset);
  void Finish();
  void Reset();

  bool IsFinished() const { return !mBroken && mFinished == mLength; }
  // Not waiting out a back-off.
  bool IsDue(_dword now) const { return mRetry.IsReached(now); }
  // One more failed fetch or check: the next attempt waits longer.
  void Failed(_dword now);

  _dword mRefCount;
  String mKey;
  String mSource;
  _byte mDirect;
  _dword mLength;
  _dword mOffset;
  _dword mFinished;
  MD5Code mDigest;
  IDataStream* mStream;

  ResourceDownloader* mOwner;
  // Fetched whole (its length was unknown when it was made).
  _byte mWhole;
  // A whole-resource request for it is queued or running.
  _byte mQueued;
  // Of length 0 with a digest that empty input does not have.
  _byte mBroken;
  _dword mFailures;
  Platform::TickDeadline mRetry;

 private:
  // Writes the finished bytes through the manager; false when they could not be stored.
  bool Store(IResourceManager* manager, const void* bytes, _dword size);
  // A failed check or store: the record starts again.
  void Rejected(_dword now);
};

}  // namespace Qarno
