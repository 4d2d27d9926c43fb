/*
 * Keeps the list of shared resource records that make up one download job and reports how far they
 * have come. AddResource turns a name into a key and gets the record from the downloader; the
 * manifest walks feed it through AddEntry. The bytes arrive in the records and not here, so
 * progress and name lists are worked out from the records' own counts. For a load task, Load then
 * turns the stored resources into memory streams, clears _LOADING and calls the finish callback,
 * after which GetStream may be used.
 */
#include "Storage/DownloadTask.h"

#include "Common/Assert.h"
#include "Common/Buffer.h"
#include "Common/Log.h"
#include "Common/MD5.h"
#include "Common/StringFormatter.h"
#include "Platform/Tick.h"
#include "Storage/DownloadRes.h"
#include "Storage/IResourceManager.h"
#include "Storage/ResourceDownloader.h"
#include "Storage/ResourceManifest.h"
#include "Storage/StorageName.h"

namespace Qarno {

namespace {
const float _PROGRESS_CAP = 0.9999f;
const _dword _PROGRESS_INTERVAL = 100;
enum { _ALL_NAMES, _FINISHED_NAMES, _UNFINISHED_NAMES };
}  // namespace

DownloadTask::DownloadTask(ResourceDownloader* owner, _dword priority, _dword kind, DownloadFinishCallback callback,
                           _dword user)
    : mFlag(0), mPriority(priority), mOwner(owner), mLock(owner->GetLock()), mKind(kind), mTick(0),
      mProgress(0.0f), mTotalBytes(0), mFinishedBytes(0), mFinishedCount(0), mCallback(callback), mUser(user) {
  owner->CountTask(1);
}

// The owner must outlive its tasks: its lock, its records and its task count are all used here.
DownloadTask::~DownloadTask() {
  LockOwner owner(mLock);
  for (_dword i = 0; i < mReses.Length(); i++) mOwner->ReleaseResource(mReses[i]);
  mReses = Array<DownloadRes*>();
  IResourceManager* manager = GetEngine()->mResourceManager;
  for (_dword i = 0; i < mStreams.Length(); i++)
    if (manager != _null) manager->ReleaseStream(mStreams[i]);
  mStreams = Array<IDataStream*>();
  mOwner->CountTask(-1);
}

float DownloadTask::GetProgress() {
  if (mFlag & _COMPLETE) return 1.0f;
  // While paused or loading the last value is repeated, and the byte and count getters stay at
  // their last figures too.
  if (mFlag & (_PAUSED | _LOADING)) return mProgress;
  _dword now = Platform::GetTickCount();
  // An mTick of 0 means nothing has been computed yet, so the first call is not held back by the
  // interval.
  if (mTick != 0 && Platform::TicksSince(mTick, now) < _PROGRESS_INTERVAL) return mProgress;
  LockOwner owner(mLock);
  mTick = Platform::StartTick(now);
  _dword total = 0, finished = 0, count = 0;
  for (_dword i = 0; i < mReses.Length(); i++) {
    DownloadRes* res = mReses[i];
    if (res->IsFinished()) count++;
    // An unknown length is estimated, or the sentinel would swamp the sum. A finished resource of
    // 262144 bytes beside one of unknown length gives 262144 / 524288 = 0.5.
    total += res->mLength == DownloadRes::_UNKNOWN ? _UNKNOWN_SIZE : res->mLength;
    finished += res->mFinished;
  }
  mTotalBytes = total;
  mFinishedBytes = finished;
  mFinishedCount = count;
  // Completion goes by finished records, not bytes. A task without resources is complete at once,
  // and the flag then answers later calls until AddResource clears it.
  if (count == mReses.Length()) {
    mProgress = 1.0f;
    mFlag |= _COMPLETE;
  } else {
    mProgress = total == 0 ? 0.0f : (float) finished / (float) total;
    // The byte sums can match while a record is still unfinished: a broken one of length 0 adds
    // nothing to either sum. The cap keeps 1.0 for real completion.
    if (mProgress > _PROGRESS_CAP) mProgress = _PROGRESS_CAP;
  }
  return mProgress;
}

// Takes no lock, so the caller must hold it. An empty list counts as complete.
bool DownloadTask::IsComplete() const {
  for (_dword i = 0; i < mReses.Length(); i++)
    if (!mReses[i]->IsFinished()) return false;
  return true;
}

_dword DownloadTask::GetResourceCount() {
  LockOwner owner(mLock);
  return mReses.Length();
}

String DownloadTask::GetResourceName(_dword index) {
  LockOwner owner(mLock);
  return index < mReses.Length() ? mReses[index]->mKey : String();
}

_dword DownloadTask::GetResourceLength(_dword index) {
  LockOwner owner(mLock);
  return index < mReses.Length() ? mReses[index]->mLength : 0;
}

_dword DownloadTask::GetResourceFinished(_dword index) {
  LockOwner owner(mLock);
  return index < mReses.Length() ? mReses[index]->mFinished : 0;
}

Array<String> DownloadTask::Names(int which) {
  LockOwner owner(mLock);
  Array<String> names;
  for (_dword i = 0; i < mReses.Length(); i++) {
    bool finished = mReses[i]->IsFinished();
    // For _UNFINISHED_NAMES the inner comparison is false, so it equals `finished` just for the
    // unfinished records. Broken records are listed there too.
    if (which == _ALL_NAMES || (which == _FINISHED_NAMES) == finished) names.Append(mReses[i]->mKey);
  }
  return names;
}

Array<String> DownloadTask::GetResourceNames() { return Names(_ALL_NAMES); }
Array<String> DownloadTask::GetFinishedNames() { return Names(_FINISHED_NAMES); }
Array<String> DownloadTask::GetUnfinishedNames() { return Names(_UNFINISHED_NAMES); }

void DownloadTask::AddStream(IDataStream* stream) {
  LockOwner owner(mLock);
  mStreams.Append(stream);
}

IDataStream* DownloadTask::GetStream(_dword index) {
  LockOwner owner(mLock);
  if (!((mFlag & _LOADING) == 0)) AssertFailed(L"( mFlag & _LOADING ) == 0", L"Source/Storage/DownloadTask", 115);
  return index < mStreams.Length() ? mStreams[index] : _null;
}

void DownloadTask::SetPriority(_dword priority) {
  LockOwner owner(mLock);
  if (priority == mPriority) return;
  // The move is made while mPriority still holds the old value, so MoveTask can read both the old
  // and the new one.
  mOwner->MoveTask(this, priority, false);
  mPriority = priority;
}

String DownloadTask::GetText() {
  LockOwner owner(mLock);
  return mText;
}

void DownloadTask::SetText(StringPtr text) {
  LockOwner owner(mLock);
  if (StringPtr(mText) == text) return;
  mText.AssignText(text.GetData());
}

void DownloadTask::Pause() {
  LockOwner owner(mLock);
  mFlag |= _PAUSED;
}

void DownloadTask::Resume() {
  LockOwner owner(mLock);
  mFlag &= ~(_dword) _PAUSED;
}

bool DownloadTask::AddResource(StringPtr source, StringPtr name) {
  LockOwner owner(mLock);
  // An empty name falls back to the source. The normalised key is what duplicates are compared by,
  // so two spellings that normalise alike give one resource.
  String key = StorageName::Normalize(name.Length() > 0 ? name : source);
  // The key names the file the resource is stored in: it stays below the target root.
  if (key.Length() == 0 || !StorageName::IsConfined(key)) return false;
  // The scan grows with the list: adding 10000 manifest entries this way would take about 50
  // million comparisons, so bulk tasks skip it.
  if ((mFlag & _BULK) == 0) {
    for (_dword i = 0; i < mReses.Length(); i++)
      if (mReses[i]->mKey == key) return true;
  }
  DownloadRes* res = mOwner->GetResource(key, source, this);
  if (res == _null) return false;
  // Keeps the total current between two computations; GetProgress later replaces it with a fresh
  // sum.
  if (res->mLength != DownloadRes::_UNKNOWN) mTotalBytes += res->mLength;
  mReses.Append(res);
  // A task that had completed has work again, and with the flag left set GetProgress would go on
  // answering 1.0.
  mFlag &= ~(_dword) _COMPLETE;
  mProgress = 0.0f;
  return true;
}

// Called for a manifest entry, with the task in user1. An empty mTag takes every named entry;
// otherwise one of the suffix's colon-separated words must equal it, so the tag "needed" matches
// "ui:needed".
void DownloadTask::AddEntry(const wchar_t* name, _dword size, _dword offset, const MD5Code* digest,
                            const wchar_t* suffix, _dword user1, _dword user2) {
  (void) size, (void) offset, (void) digest, (void) user2;
  DownloadTask* task = (DownloadTask*) (uintptr_t) user1;
  if (name == _null || name[0] == 0) return;
  if (task->mTag.Length() > 0) {
    Array<String> words;
    StringFormatter::SplitString(suffix, words, L":", L" \t");
    bool tagged = false;
    for (_dword i = 0; i < words.Length() && !tagged; i++) tagged = words[i].Equals(task->mTag);
    if (!tagged) return;
  }
  task->AddResource(name, L"");
}

void DownloadTask::AddTaggedResources(StringPtr tag) {
  LockOwner owner(mLock);
  ResourceManifest* manifest = ResourceManifest::GetInstance();
  mFlag |= _BULK;
  if (manifest == _null) return;
  mTag.AssignText(tag.GetData());
  // AddEntry reads an empty mTag as no filter, which would add the whole manifest.
  if (mTag.Length() == 0) mTag = L"\x1";  // an empty tag matches nothing
  // AddEntry calls AddResource, which takes the lock already held here, so the lock must be
  // re-entrant. The walk has to end before the call returns, because mTag is cleared right after
  // it.
  manifest->EnumEntries(&AddEntry, (_dword) (uintptr_t) this, 0);
  mTag.Assign(StringPtr(), 0);
}

void DownloadTask::AddAllResources() {
  LockOwner owner(mLock);
  ResourceManifest* manifest = ResourceManifest::GetInstance();
  mFlag |= _BULK;
  if (manifest == _null) return;
  mTag.Assign(StringPtr(), 0);
  manifest->EnumEntries(&AddEntry, (_dword) (uintptr_t) this, 0);
}

void DownloadTask::AddNeededResources() { AddTaggedResources(L"needed"); }

void DownloadTask::AnnounceResources() {
  LockOwner owner(mLock);
  DownloadRequestCallback callback = mOwner->GetRequestCallback();
  if (callback == _null) return;
  // The callback gets the source and not the key, and runs with the lock held.
  for (_dword i = 0; i < mReses.Length(); i++) callback(mReses[i]->mSource.GetData(), this);
}

void DownloadTask::Load() {
  if (!(mFlag & _LOADING)) AssertFailed(L"mFlag & _LOADING", L"Source/Storage/DownloadTask", 214);
  IResourceManager* manager = GetEngine()->mResourceManager;
  for (_dword i = 0; i < mReses.Length() && manager != _null; i++) {
    DownloadRes* res = mReses[i];
    if (!res->IsFinished())
      AssertFailed(L"res->mFinished == res->mLength", L"Source/Storage/DownloadTask", 219);
    Buffer bytes;
    // A resource that cannot be loaded is skipped, so stream and resource indexes can differ.
    // Starting without streams, if the second of three fails, GetStream(1) gives the third.
    if (!manager->LoadResource(res->mKey, bytes, true)) continue;
    IDataStream* stream = manager->CreateMemStream(res->mKey, bytes, MD5Code());
    if (stream != _null) mStreams.Append(stream);
  }
  // Cleared before the callback, so that GetStream can be called from inside it without failing
  // its assertion.
  mFlag &= ~(_dword) _LOADING;
  if (mCallback != _null) mCallback(this, mUser);
}

}  // namespace Qarno
