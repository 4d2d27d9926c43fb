// Qarno::ResourceDownloader - the storage layer's fetcher of missing
// resources, behind IResourceDownloader, in the registry slot
// Engine::mResourceDownloader (the constructor enters it, the destructor
// clears it and reports leaked tasks).
//
// Resources that the manifest places in its data file are fetched in
// chunks of _CHUNK_SIZE bytes through the downloaders' queues; a chunk's
// fragment list records which byte runs arrived, so repeated, overlapping
// and out-of-order pieces are merged once and credited to every resource
// that overlaps them (ResourceDownloaderChunks.cpp). Resources given by an
// "http://" address or missing from the manifest are fetched whole.
// Finished resources are checked against their engine digest and written
// through the resource manager.
//
// Checks that keep failing (a data file that no longer matches its
// manifest, a disk that takes nothing) hold back the whole downloader:
// from _FAILURES_BEFORE_HOLD failed checks in a row, with none passing in
// between, no work is handed out for a while (1 s, doubling with every
// further failure after the wait up to 30 s); the first check that passes
// ends it. Each resource also backs off on its own (DownloadRes).
//
// Locking: one lock, mLock, serialises the downloader, its tasks, its
// resources and chunks and the downloaders' queues. The downloaders'
// threads call back (ready, data, drop) with it held; the finish
// callbacks of load tasks run on those threads with it held. Storage work
// done under it takes the storage lock inside (never the other way
// round). Deleting downloaders happens outside the lock, because deleting
// one waits for its thread, which may be waiting for the lock.
#pragma once

#include "Common/Array.h"
#include "Common/Hash.h"
#include "Common/MD5.h"
#include "Common/String.h"
#include "Platform/Lock.h"
#include "Platform/Tick.h"
#include "Storage/IResourceDownloader.h"

namespace Qarno {

class DownloadRes;
class DownloadTask;
class IDownloader;

class ResourceDownloader : public IResourceDownloader {
 public:
  static constexpr _dword _CHUNK_SIZE = 65536;
  static constexpr _dword _SPEED_SECONDS = 10;
  static constexpr _dword _FAILURES_BEFORE_HOLD = 8;
  static constexpr _dword _FIRST_HOLD = 1000;
  static constexpr _dword _LAST_HOLD = 30000;
  // A fragment list entry: where a missing (0) or a received (-1) run, or
  // the end of the wanted range (-1, last entry), starts.
  struct Fragment {
    _dword mOffset;
    int mFlag;
  };
  struct ChunkRes {
    DownloadRes* mRes;
    _dword mFinished;  // bytes credited to it from this chunk
  };
  struct Chunk {
    int mFlag;  // requests made; -1 once every byte arrived
    Array<Fragment> mFrags;
    Array<ChunkRes> mReses;
    _dword mFailures;   // ranges given up in a row
    Platform::TickDeadline mRetry;  // not requested again before it
  };

  ResourceDownloader();
  ~ResourceDownloader() override;
  ResourceDownloader(const ResourceDownloader&) = delete;
  ResourceDownloader& operator=(const ResourceDownloader&) = delete;

  static ResourceDownloader* GetInstance() { return (ResourceDownloader*) GetEngine()->mResourceDownloader; }

  void SetLogging(bool logging) override { mLogging = logging; }
  bool IsLogging() override { return mLogging; }
  void SetRequestCallback(DownloadRequestCallback callback) override { mRequestCallback = callback; }
  IDownloader* CreateCopyDownloader(StringPtr source) override;
  IDownloader* CreateWebDownloader(StringPtr address, void* session) override;
  void DeleteDownloader(IDownloader** downloader) override;
  void DeleteAllDownloaders() override;
  _dword GetDownloaderCount() override { return mDownloaders.Length(); }
  IDownloader* GetDownloader(_dword index) override;
  IDownloadTask* NewTask(_dword priority, _dword kind) override;
  IDownloadTask* NewLoadTask(_dword priority, _dword kind, DownloadFinishCallback callback, _dword user) override;
  void ReleaseTask(IDownloadTask** task) override;
  void ReleaseAllTasks() override;
  bool IsPaused() override;
  void Pause() override;
  void Resume() override;
  void OpenChunks() override;
  void CloseChunks() override;
  float GetSpeed(_dword seconds) override;
  _dword GetReceivedBytes() override { return mReceived; }
  void ResetReceivedBytes() override { mReceived = 0; }
  void EnumDownloads(DownloadEnumCallback callback, _dword user) override;

  // The side of tasks and downloaders, under the lock.
  Lock* GetLock() { return &mLock; }
  DownloadRequestCallback GetRequestCallback() const { return mRequestCallback; }
  // The shared record of a source, one more reference for the caller.
  DownloadRes* GetResource(StringPtr key, StringPtr source, DownloadTask* task);
  // One reference back; the record goes at 0.
  void ReleaseResource(DownloadRes* res);
  void MoveTask(DownloadTask* task, _dword priority, bool isNew);
  void CountTask(int change) { mLiveTasks += change; }
  void OnDownloaderReady(IDownloader* downloader);
  void OnDownloaderData(IDownloader* downloader, DownloadRes* res, const void* data, _dword length, _dword offset);
  void OnDownloaderDrop(IDownloader* downloader, DownloadRes* res, _dword begin, _dword end);
  // The outcome of a finished resource's check (digest and store).
  void OnResourceChecked(bool passed, _dword now);
  // Failed checks hold back the scheduling at `now`.
  bool IsHeldBack(_dword now) const { return mHoldWait != 0 && Platform::TicksSince(mHoldStart, now) < mHoldWait; }

  // Read-only views for tests and reports.
  _dword GetChunkCount() const { return mResChunkCount; }
  const Chunk* GetChunk(_dword id) const { return id < mResChunkCount ? mResChunks[id] : _null; }
  _dword GetResourceRecordCount() const { return mReses.Length(); }
  _dword GetLiveTaskCount() const { return mLiveTasks; }

 private:
  static void ReadyThunk(IDownloader* downloader);
  static void DataThunk(IDownloader* downloader, DownloadRes* res, const void* data, _dword length, _dword offset);
  static void DropThunk(IDownloader* downloader, DownloadRes* res, _dword begin, _dword end);
  IDownloader* Adopt(IDownloader* downloader);
  Array<DownloadTask*>& ListOf(_dword priority);
  void AdvanceSpeed();
  void LoadFinishedTasks();

  // The chunk/fragment model (ResourceDownloaderChunks.cpp).
  bool SpanOf(const DownloadRes* res, _dword& c1, _dword& c2) const;
  void AddToChunks(DownloadRes* res);
  void RemoveFromChunks(DownloadRes* res, _dword except);
  void ResetChunks(DownloadRes* res);
  void FreeChunk(_dword id);
  void RequestChunks(IDownloader* downloader, _dword c1, _dword c2);
  void MergePiece(const _byte* data, _dword length, _dword offset);
  void MergePart(const _byte* data, _dword length, _dword offset);
  bool Credit(_dword id, const _byte* data, _dword begin, _dword end, _dword dataOffset);

  Lock mLock;
  bool mLogging;
  DownloadRequestCallback mRequestCallback;
  Array<IDownloader*> mDownloaders;
  Array<DownloadTask*> mTasks[4];
  Array<DownloadTask*> mLoadTasks;
  DownloadTask* mInternalTask;
  Hash<String, DownloadRes*> mReses;
  Chunk** mResChunks;
  _dword mResChunkCount;
  _dword mDataLength;
  _dword mNextIndex;
  int mLiveTasks;
  _dword mSecondStart;
  _dword mReceived;
  _dword mSpeed[_SPEED_SECONDS];
  _dword mFailedInRow;
  _dword mHoldStart;
  _dword mHoldWait;  // 0: not held back

  friend class ResourceDownloaderTestAccess;
};

}  // namespace Qarno
