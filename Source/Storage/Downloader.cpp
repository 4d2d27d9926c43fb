/*
 * Runs a worker thread that takes requests from a queue and passes their bytes on to callbacks.
 * Work goes round in a loop: the ready callback refills an empty queue, the subclass's Download
 * performs the front request, and the count kept by OnData decides whether a range is done, queued
 * again or dropped. Queue and callbacks are used under the lock, but Download is called outside
 * it, so requests can be added meanwhile.
 */
#include "Storage/Downloader.h"

#include "Common/Assert.h"
#include "Platform/Tick.h"

namespace Qarno {

namespace {
const _dword _FIRST_BACKOFF = 100;
}

Downloader::Downloader(Lock* lock, StringPtr name, _dword index)
    : mLock(lock), mReadyCallback(_null), mDataCallback(_null), mDropCallback(_null), mName(name.GetData()),
      mIndex(index), mPaused(0) {
  // The worker may run before the subclass is constructed. With an empty queue and no ready
  // callback, Work returns before it reaches the virtual Download.
  mThread.PostTask(&Work, (_dword) (uintptr_t) this, 0);
  mThread.Start(_INTERVAL, false);
}

Downloader::~Downloader() {
  // Stopped before the lock is taken, since the worker needs that same lock to get to its end.
  mThread.Stop();
  LockOwner owner(mLock);
  while (mRequests.Length() > 0) {
    Request* request = mRequests.Front();
    mRequests.Pop();
    Drop(request, false);
  }
}

void Downloader::SetReadyCallback(DownloaderReadyCallback callback) {
  LockOwner owner(mLock);
  mReadyCallback = callback;
}

void Downloader::SetDataCallback(DownloaderDataCallback callback) {
  LockOwner owner(mLock);
  mDataCallback = callback;
}

void Downloader::SetDropCallback(DownloaderDropCallback callback) {
  LockOwner owner(mLock);
  mDropCallback = callback;
}

_dword Downloader::GetQueueLength() {
  LockOwner owner(mLock);
  return mRequests.Length();
}

void Downloader::Enqueue(Request* request) {
  LockOwner owner(mLock);
  // A full ring grows to 16 requests, then doubles.
  if (mRequests.Length() == mRequests.Capacity()) mRequests.Grow(mRequests.Capacity() == 0 ? 16 : mRequests.Capacity());
  mRequests.Push(request);
}

void Downloader::AddRequest(DownloadRes* resource, _dword begin, _dword end) {
  if (mThread.IsStopped()) return;
  Enqueue(new Request{String(), String(), resource, begin, end, 0, 0, Platform::TickDeadline::None(), false});
}

void Downloader::AddFileRequest(DownloadRes* resource, StringPtr name, StringPtr text) {
  if (mThread.IsStopped()) return;
  Enqueue(new Request{String(name.GetData()), String(text.GetData()), resource, _UNKNOWN, _UNKNOWN, 0, 0,
                      Platform::TickDeadline::None(), false});
}

void Downloader::OnData(Request* request, const void* data, _dword length, _dword offset) {
  if (request->mBegin != _UNKNOWN && request->mEnd != _UNKNOWN) {
    // Never more than the range asked for.
    _dword wanted = request->mEnd - request->mBegin;
    // Tested first, or the subtraction below would wrap. For the range 1000 to 1500, a piece of
    // 200 bytes at offset 400 is cut to 100 and handed on at 1400.
    if (offset >= wanted) return;
    if (length > wanted - offset) length = wanted - offset;
    offset += request->mBegin;
  }
  request->mReceived += length;
  LockOwner owner(mLock);
  if (mDataCallback == _null) return;
  if (request->mResource != _null) request->mDelivered = true;
  mDataCallback(this, request->mResource, data, length, offset);
}

void Downloader::Drop(Request* request, bool delivered) {
  LockOwner owner(mLock);
  DownloaderDropCallback callback = mDropCallback;
  bool whole = request->mBegin == _UNKNOWN || request->mEnd == _UNKNOWN;
  // A range is reported even without a resource; a whole request without one has no reference to
  // give back and ends silently.
  if (callback != _null && !delivered && (request->mResource != _null || !whole))
    callback(this, request->mResource, request->mBegin, request->mEnd);
  delete request;
}

bool Downloader::Work(Thread* thread, _dword self, _dword unused) {
  (void) unused;
  Downloader* d = (Downloader*) (uintptr_t) self;
  // Drains the queue, asking for more whenever it is empty; returns (to
  // sleep one interval) when nothing is left to do or everything queued
  // is backing off.
  for (_dword waiting = 0;;) {
    if (thread->IsStopped()) return false;
    if (d->mPaused) return true;
    _dword count;
    {
      LockOwner owner(d->mLock);
      // Paused while this pass began: no new work is asked for.
      if (d->mPaused) return true;
      count = d->mRequests.Length();
      if (count == 0 && d->mReadyCallback != _null) {
        // Runs under the lock and may add requests through Enqueue, which locks again, so the lock
        // must be re-entrant and the count is read anew.
        d->mReadyCallback(d);
        count = d->mRequests.Length();
      }
    }
    // `waiting` counts the requests put back in a row. With three backing off, the fourth round
    // finds 3 >= 3 and sleeps instead of spinning.
    if (count == 0 || waiting >= count) return true;
    Request* request;
    {
      LockOwner owner(d->mLock);
      // The lock was released after the count, but only the worker pops while it runs, so the
      // front request is still there.
      request = d->mRequests.Front();
      d->mRequests.Pop();
    }
    if (!request->mNotBefore.IsReached(Platform::GetTickCount())) {
      d->Enqueue(request);
      waiting++;
      continue;
    }
    waiting = 0;
    bool ok = d->Download(request);
    bool whole = request->mBegin == _UNKNOWN || request->mEnd == _UNKNOWN;
    if (whole || request->mName.Length() > 0) {
      d->Drop(request, request->mDelivered);
    } else if (request->mReceived == request->mEnd - request->mBegin) {
      // A range that Download could not carry out is dropped at once; one that merely came up
      // short uses up an attempt.
      delete request;
    } else if (!ok || ++request->mAttempts >= _MAX_ATTEMPTS || thread->IsStopped()) {
      d->Drop(request, false);
    } else {
      // Tried again in full after a back-off.
      request->mReceived = 0;
      // The attempt is already counted, so the shift runs from 0 to 3: waits of 100, 200, 400 and
      // 800 ms, and the fifth short attempt drops the request.
      _dword backOff = _FIRST_BACKOFF << (request->mAttempts - 1);
      request->mNotBefore = Platform::TickDeadline(Platform::GetTickCount(), backOff);
      d->Enqueue(request);
    }
  }
}

}  // namespace Qarno
