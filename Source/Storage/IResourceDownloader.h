// Qarno::IResourceDownloader - the storage layer's fetcher of missing
// resources, as its callers see it: downloaders (web or copy) that it
// owns, download tasks by priority, the chunk table of the manifest's data
// file, and the received-bytes and speed figures. One process-wide object
// in the registry slot Engine::mResourceDownloader.
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class IDownloader;
class IDownloadTask;

// A task asked for a resource: (source text, task).
typedef void (*DownloadRequestCallback)(const wchar_t* source, IDownloadTask* task);
// A load task's resources are all loaded: (task, user word).
typedef void (*DownloadFinishCallback)(IDownloadTask* task, _dword user);
// One resource of a listed task: (source, length, finished bytes, task
// kind, task priority, user word).
typedef void (*DownloadEnumCallback)(const wchar_t* source, _dword length, _dword finished, _dword kind,
                                     _dword priority, _dword user);

class IResourceDownloader {
 public:
  virtual ~IResourceDownloader() {}
  virtual void SetLogging(bool logging) = 0;
  virtual bool IsLogging() = 0;
  virtual void SetRequestCallback(DownloadRequestCallback callback) = 0;
  virtual IDownloader* CreateCopyDownloader(StringPtr source) = 0;
  // `session` is a web session handle (owned by the downloader from now
  // on) or null for a new one.
  virtual IDownloader* CreateWebDownloader(StringPtr address, void* session) = 0;
  virtual void DeleteDownloader(IDownloader** downloader) = 0;
  virtual void DeleteAllDownloaders() = 0;
  virtual _dword GetDownloaderCount() = 0;
  virtual IDownloader* GetDownloader(_dword index) = 0;
  virtual IDownloadTask* NewTask(_dword priority, _dword kind) = 0;
  // Paused and loading until its owner resumes it and its data is there.
  virtual IDownloadTask* NewLoadTask(_dword priority, _dword kind, DownloadFinishCallback callback,
                                     _dword user) = 0;
  virtual void ReleaseTask(IDownloadTask** task) = 0;
  virtual void ReleaseAllTasks() = 0;
  virtual bool IsPaused() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void OpenChunks() = 0;
  virtual void CloseChunks() = 0;
  // KiB per second over the last min(seconds, 10) seconds.
  virtual float GetSpeed(_dword seconds) = 0;
  virtual _dword GetReceivedBytes() = 0;
  virtual void ResetReceivedBytes() = 0;
  virtual void EnumDownloads(DownloadEnumCallback callback, _dword user) = 0;
};

}  // namespace Qarno
