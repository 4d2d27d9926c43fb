// Qarno::IDownloadTask - a caller's unit of download work: a named set of
// resources with a priority, a kind, a progress value and, for a load
// task, the finished resources as memory streams. Made and deleted by the
// resource downloader (no virtual destructor here: it deletes the task as
// what it made). Index arguments out of range give 0, null or empty text.
#pragma once

#include "Common/Array.h"
#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class IDataStream;

class IDownloadTask {
 public:
  virtual float GetProgress() = 0;
  virtual _dword GetTotalBytes() = 0;
  virtual _dword GetFinishedBytes() = 0;
  virtual _dword GetResourceCount() = 0;
  virtual _dword GetFinishedCount() = 0;
  virtual String GetResourceName(_dword index) = 0;
  virtual _dword GetResourceLength(_dword index) = 0;
  virtual _dword GetResourceFinished(_dword index) = 0;
  virtual Array<String> GetResourceNames() = 0;
  virtual Array<String> GetFinishedNames() = 0;
  virtual Array<String> GetUnfinishedNames() = 0;
  virtual _dword GetKind() = 0;
  virtual void AddStream(IDataStream* stream) = 0;
  virtual IDataStream* GetStream(_dword index) = 0;
  virtual _dword GetPriority() = 0;
  virtual void SetPriority(_dword priority) = 0;
  virtual String GetText() = 0;
  virtual void SetText(StringPtr text) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual bool IsPaused() = 0;
  // The resource at `source` ("http://" address or name) under `name`
  // (the source's own path key when empty); false when it was refused.
  virtual bool AddResource(StringPtr source, StringPtr name) = 0;
  virtual void AddTaggedResources(StringPtr tag) = 0;
  virtual void AddAllResources() = 0;
  virtual void AddNeededResources() = 0;
  virtual void AnnounceResources() = 0;

 protected:
  ~IDownloadTask() {}
};

}  // namespace Qarno
