// Qarno::DownloadTask - the resource downloader's task: text, kind,
// priority, flags, the last computed progress, the finish callback of a
// load task, its resources (one reference each) and, once loaded, their
// bytes as memory streams (one reference each, released with the task).
// Every operation that reads or changes the resources takes the
// downloader's lock; GetProgress recomputes at most every 100 ms.
#pragma once

#include "Common/Array.h"
#include "Common/String.h"
#include "Platform/Lock.h"
#include "Storage/IDownloadTask.h"
#include "Storage/IResourceDownloader.h"

namespace Qarno {

class DownloadRes;
class DownloadTask;
class ResourceDownloader;


class DownloadTask final : public IDownloadTask {
 public:
  enum {
    _BULK = 0x1,      // added from the manifest in bulk: no duplicate test
    _PAUSED = 0x2,
    _LOADING = 0x4,   // a load task waiting for its data
    _COMPLETE = 0x8,
  };
  // Counted for a resource of unknown length.
  static constexpr _dword _UNKNOWN_SIZE = 262144;

  DownloadTask(ResourceDownloader* owner, _dword priority, _dword kind, DownloadFinishCallback callback,
               _dword user);
  ~DownloadTask();
  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  float GetProgress() override;
  _dword GetTotalBytes() override { return mTotalBytes; }
  _dword GetFinishedBytes() override { return mFinishedBytes; }
  _dword GetResourceCount() override;
  _dword GetFinishedCount() override { return mFinishedCount; }
  String GetResourceName(_dword index) override;
  _dword GetResourceLength(_dword index) override;
  _dword GetResourceFinished(_dword index) override;
  Array<String> GetResourceNames() override;
  Array<String> GetFinishedNames() override;
  Array<String> GetUnfinishedNames() override;
  _dword GetKind() override { return mKind; }
  void AddStream(IDataStream* stream) override;
  IDataStream* GetStream(_dword index) override;
  _dword GetPriority() override { return mPriority; }
  void SetPriority(_dword priority) override;
  String GetText() override;
  void SetText(StringPtr text) override;
  void Pause() override;
  void Resume() override;
  bool IsPaused() override { return (mFlag & _PAUSED) != 0; }
  bool AddResource(StringPtr source, StringPtr name) override;
  void AddTaggedResources(StringPtr tag) override;
  void AddAllResources() override;
  void AddNeededResources() override;
  void AnnounceResources() override;

  // The downloader's side, under its lock.
  bool IsComplete() const;
  void Load();
  _dword mFlag;
  _dword mPriority;
  Array<DownloadRes*> mReses;

 private:
  static void AddEntry(const wchar_t* name, _dword size, _dword offset, const struct MD5Code* digest,
                       const wchar_t* suffix, _dword user1, _dword user2);
  Array<String> Names(int which);

  ResourceDownloader* mOwner;
  Lock* mLock;
  String mText;
  _dword mKind;
  _dword mTick;
  float mProgress;
  _dword mTotalBytes;
  _dword mFinishedBytes;
  _dword mFinishedCount;
  DownloadFinishCallback mCallback;
  _dword mUser;
  Array<IDataStream*> mStreams;
  String mTag;  // of the tagged walk in progress
};

}  // namespace Qarno
