// Qarno::IDownloader - one source of bytes for the resource downloader: a
// worker thread with a queue of requests that asks for work whenever its
// queue is empty and hands every received piece back through its data
// callback. Made, owned and deleted by the resource downloader.
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class DownloadRes;
class IDownloader;

// The queue is empty: the resource downloader may queue work.
typedef void (*DownloaderReadyCallback)(IDownloader* downloader);
// A piece: (downloader, the resource of a whole-resource request or null,
// bytes, count, absolute offset in the data file or in the resource).
typedef void (*DownloaderDataCallback)(IDownloader* downloader, DownloadRes* resource, const void* data,
                                       _dword length, _dword offset);
// A request left the queue without delivering: a whole-resource request
// (its resource's reference goes back) or a range given up after its
// attempts (resource null, begin and end of the range).
typedef void (*DownloaderDropCallback)(IDownloader* downloader, DownloadRes* resource, _dword begin, _dword end);

class IDownloader {
 public:
  virtual StringPtr GetName() = 0;
  virtual void SetReadyCallback(DownloaderReadyCallback callback) = 0;
  virtual void SetDataCallback(DownloaderDataCallback callback) = 0;
  // A byte range [begin, end) of the data file.
  virtual void AddRequest(DownloadRes* resource, _dword begin, _dword end) = 0;
  // A whole resource by address or key; `text` goes with it (the cookie).
  virtual void AddFileRequest(DownloadRes* resource, StringPtr name, StringPtr text) = 0;
  // Stops the worker (a running transfer is aborted) and drops the queue.
  virtual ~IDownloader() {}
  virtual void SetDropCallback(DownloaderDropCallback callback) = 0;
  virtual bool IsPaused() = 0;
  virtual void SetPaused(bool paused) = 0;
  virtual _dword GetIndex() = 0;
};

}  // namespace Qarno
