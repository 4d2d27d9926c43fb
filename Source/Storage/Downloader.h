// Qarno::Downloader - the body of every downloader: the resource
// downloader's lock (not owned), the callbacks, the name, the index, the
// paused flag, the worker thread (10 ms interval) and the request queue.
//
// The worker asks for work when the queue is empty, performs one request
// at a time (Download, given by the web and copy downloaders) and drains
// its queue within one pass. A whole-resource request is never repeated; a
// range that did not arrive whole goes back to the end of the queue and is
// tried again after a back-off (100 ms, doubling to 1.6 s), at most
// _MAX_ATTEMPTS times, then dropped and reported through the drop
// callback. The queue is shared with the scheduler under the lock; the
// request being performed belongs to the worker alone.
//
// The callbacks are set, read and called under the lock, so once a setter
// returns the old callback is neither running nor called again. A whole
// resource counts as delivered only when the data callback took it; every
// other request that leaves the queue holding a resource goes through the
// drop callback, which gives the resource's reference back.
#pragma once

#include "Common/Queue.h"
#include "Common/String.h"
#include "Platform/Lock.h"
#include "Platform/Thread.h"
#include "Platform/Tick.h"
#include "Storage/IDownloader.h"

namespace Qarno {

class Downloader : public IDownloader {
 public:
  static constexpr _dword _UNKNOWN = 0xFFFFFFFF;
  static constexpr _dword _INTERVAL = 10;
  static constexpr _dword _MAX_ATTEMPTS = 5;

  struct Request {
    String mName;  // empty for a byte range
    String mText;
    DownloadRes* mResource;
    _dword mBegin;  // whole-resource requests: _UNKNOWN
    _dword mEnd;    // exclusive
    _dword mReceived;
    _dword mAttempts;
    Platform::TickDeadline mNotBefore;  // of the next attempt (none at first)
    bool mDelivered;    // a whole resource went to the data callback
  };

  Downloader(Lock* lock, StringPtr name, _dword index);
  ~Downloader() override;

  StringPtr GetName() override { return mName; }
  void SetReadyCallback(DownloaderReadyCallback callback) override;
  void SetDataCallback(DownloaderDataCallback callback) override;
  void SetDropCallback(DownloaderDropCallback callback) override;
  void AddRequest(DownloadRes* resource, _dword begin, _dword end) override;
  void AddFileRequest(DownloadRes* resource, StringPtr name, StringPtr text) override;
  bool IsPaused() override { return mPaused != 0; }
  void SetPaused(bool paused) override { mPaused = paused ? 1 : 0; }
  _dword GetIndex() override { return mIndex; }
  _dword GetQueueLength();

  // A piece of `request` at `offset` within it: counted, made absolute and
  // handed to the data callback. Bytes past a range's end are cut off.
  void OnData(Request* request, const void* data, _dword length, _dword offset);
  // Performs one request; true when it was carried out (a range may still
  // have arrived in part).
  virtual bool Download(Request* request) = 0;

 protected:
  // Subclasses stop the worker before their own members go.
  void StopWorker() { mThread.Stop(); }
  bool IsStopping() const { return mThread.IsStopped(); }

  Lock* mLock;
  DownloaderReadyCallback mReadyCallback;
  DownloaderDataCallback mDataCallback;
  DownloaderDropCallback mDropCallback;
  String mName;
  _dword mIndex;
  volatile _byte mPaused;
  Thread mThread;

 private:
  static bool Work(Thread* thread, _dword self, _dword unused);
  void Enqueue(Request* request);
  // The request leaves the queue for good.
  void Drop(Request* request, bool delivered);

  Qarno::Queue<Request*> mRequests;
};

}  // namespace Qarno
