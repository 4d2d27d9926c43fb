/*
 * Hands download work to the downloaders and takes back their bytes or their dropped requests.
 * Tasks sit in four lists by priority and point to resource records shared by source; a ready
 * downloader scans the lists from 3 down to 0 for a whole fetch or a chunk. Results come back
 * through static thunks, which find the downloader object in the engine slot. A queued whole fetch
 * holds its own reference on the record, so it must end in a data or a drop call.
 */
#include "Storage/ResourceDownloader.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/System.h"
#include "Platform/Tick.h"
#include "Storage/CopyDownloader.h"
#include "Storage/DownloadRes.h"
#include "Storage/DownloadTask.h"
#include "Storage/IResourceManager.h"
#include "Storage/ResourceManifest.h"
#include "Storage/StorageName.h"
#include "Storage/WebDownloader.h"

namespace Qarno {

namespace {

// Time budget of one pass over the load tasks. It is checked between tasks, so one long Load can
// exceed it.
const double _LOAD_PASS_MS = 30.0;

const wchar_t* PriorityText(_dword priority) {
  return priority == 3 ? L"High" : priority == 2 ? L"Normal" : L"Low";
}

}  // namespace

// ---- life cycle ----------------------------------------------------------------------

ResourceDownloader::ResourceDownloader()
    : mLogging(false), mRequestCallback(_null), mInternalTask(_null), mResChunks(_null), mResChunkCount(0),
      mDataLength(0), mNextIndex(0), mLiveTasks(0), mSecondStart(Platform::GetTickCount()), mReceived(0),
      mFailedInRow(0), mHoldStart(0), mHoldWait(0) {
  for (_dword i = 0; i < _SPEED_SECONDS; i++) mSpeed[i] = 0;
  mLock.SetEnabled(true);
  GetEngine()->mResourceDownloader = this;
}

ResourceDownloader::~ResourceDownloader() {
  // The internal task is no leak: 3 live tasks including it are reported as 2.
  int leaks = mLiveTasks - (mInternalTask != _null ? 1 : 0);
  if (leaks == 0) {
    Log::Failure(L"[RD] Congratulations! No resource loader leaks!");
  } else {
    const wchar_t* dashes = L"----------------------------------------------------------------------------";
    Log::Failure(L"%ls", dashes);
    Log::Failure(L"[RD] Caution! DownloadTask leaks : %d", leaks);
    Log::Failure(L"%ls", dashes);
  }
  // Must come before the slot is cleared and the records go: requests dropped here reach this
  // object through the slot and give back their references.
  DeleteAllDownloaders();
  ReleaseAllTasks();
  CloseChunks();
  if (GetEngine()->mResourceDownloader == this) GetEngine()->mResourceDownloader = _null;
  // Records still referenced by nothing that is left.
  while (mReses.Length() > 0) {
    DownloadRes* res = mReses.GetHead().Value();
    mReses.Remove(mReses.GetHead().Key());
    delete res;
  }
}

// ---- downloaders ---------------------------------------------------------------------

void ResourceDownloader::ReadyThunk(IDownloader* downloader) {
  // The engine slot supplies the object, since the callback carries only the downloader. Once the
  // slot is empty, the call does nothing.
  if (ResourceDownloader* self = GetInstance()) self->OnDownloaderReady(downloader);
}

void ResourceDownloader::DataThunk(IDownloader* downloader, DownloadRes* res, const void* data, _dword length,
                                   _dword offset) {
  if (ResourceDownloader* self = GetInstance()) self->OnDownloaderData(downloader, res, data, length, offset);
}

void ResourceDownloader::DropThunk(IDownloader* downloader, DownloadRes* res, _dword begin, _dword end) {
  if (ResourceDownloader* self = GetInstance()) self->OnDownloaderDrop(downloader, res, begin, end);
}

IDownloader* ResourceDownloader::Adopt(IDownloader* downloader) {
  LockOwner owner(mLock);
  downloader->SetReadyCallback(&ReadyThunk);
  downloader->SetDataCallback(&DataThunk);
  downloader->SetDropCallback(&DropThunk);
  mDownloaders.Append(downloader);
  return downloader;
}

IDownloader* ResourceDownloader::CreateCopyDownloader(StringPtr source) {
  return Adopt(new CopyDownloader(&mLock, source, mNextIndex++));
}

IDownloader* ResourceDownloader::CreateWebDownloader(StringPtr address, void* session) {
  return Adopt(new WebDownloader(&mLock, address, mNextIndex++, (WebSession::Handle) session));
}

void ResourceDownloader::DeleteDownloader(IDownloader** downloader) {
  if (downloader == _null || *downloader == _null) return;
  bool listed;
  {
    LockOwner owner(mLock);
    // Only a downloader still in the list is deleted, so a pointer already taken out by
    // DeleteAllDownloaders is not deleted twice. The lock is released before the delete, which
    // waits for the thread.
    listed = mDownloaders.Remove(*downloader);
  }
  if (!listed) return;
  delete *downloader;
  *downloader = _null;
}

void ResourceDownloader::DeleteAllDownloaders() {
  // The list lets them go before they are deleted, so no one finds a
  // downloader being deleted there. No new work and no more data reach
  // them; the drop callback stays: through it, requests still queued or
  // running give their resources' references back.
  Array<IDownloader*> downloaders;
  {
    LockOwner owner(mLock);
    downloaders = mDownloaders;
    mDownloaders = Array<IDownloader*>();
    for (_dword i = 0; i < downloaders.Length(); i++) {
      downloaders[i]->SetReadyCallback(_null);
      downloaders[i]->SetDataCallback(_null);
    }
  }
  // Outside the lock: each waits for its thread, which may wait for the lock.
  for (_dword i = 0; i < downloaders.Length(); i++) delete downloaders[i];
}

IDownloader* ResourceDownloader::GetDownloader(_dword index) {
  return index < mDownloaders.Length() ? mDownloaders[index] : _null;
}

bool ResourceDownloader::IsPaused() {
  LockOwner owner(mLock);
  // Downloaders with an empty name are ignored here, as in Pause and Resume. With no named one the
  // answer is true.
  for (_dword i = 0; i < mDownloaders.Length(); i++)
    if (mDownloaders[i]->GetName().Length() > 0 && !mDownloaders[i]->IsPaused()) return false;
  return true;
}

void ResourceDownloader::Pause() {
  LockOwner owner(mLock);
  for (_dword i = 0; i < mDownloaders.Length(); i++)
    if (mDownloaders[i]->GetName().Length() > 0) mDownloaders[i]->SetPaused(true);
}

void ResourceDownloader::Resume() {
  LockOwner owner(mLock);
  for (_dword i = 0; i < mDownloaders.Length(); i++)
    if (mDownloaders[i]->GetName().Length() > 0) mDownloaders[i]->SetPaused(false);
}

// ---- tasks ---------------------------------------------------------------------------

Array<DownloadTask*>& ResourceDownloader::ListOf(_dword priority) {
  // List 0 takes every priority outside 1 to 3: a 7 lands in the list that is scanned last.
  return mTasks[priority >= 1 && priority <= 3 ? priority : 0];
}

void ResourceDownloader::MoveTask(DownloadTask* task, _dword priority, bool isNew) {
  LockOwner owner(mLock);
  // The old list is found through task->mPriority, so that field must still hold the old value
  // here; changed earlier, the task would stay in its old list as well.
  if (!isNew) ListOf(task->mPriority).Remove(task);
  ListOf(priority).Append(task);
}

IDownloadTask* ResourceDownloader::NewTask(_dword priority, _dword kind) {
  LockOwner owner(mLock);
  DownloadTask* task = new DownloadTask(this, priority, kind, _null, 0);
  MoveTask(task, priority, true);
  return task;
}

IDownloadTask* ResourceDownloader::NewLoadTask(_dword priority, _dword kind, DownloadFinishCallback callback,
                                               _dword user) {
  LockOwner owner(mLock);
  DownloadTask* task = new DownloadTask(this, priority, kind, callback, user);
  // Set before the task enters a list. The scheduler and LoadFinishedTasks both pass over paused
  // tasks, so it is left alone while its resources are being added.
  task->mFlag = DownloadTask::_PAUSED | DownloadTask::_LOADING;
  MoveTask(task, priority, true);
  mLoadTasks.Append(task);
  return task;
}

void ResourceDownloader::ReleaseTask(IDownloadTask** task) {
  if (task == _null || *task == _null) return;
  LockOwner owner(mLock);
  DownloadTask* t = static_cast<DownloadTask*>(*task);
  // The task leaves both lists before it is deleted, so no later scan meets a dead pointer.
  ListOf(t->mPriority).Remove(t);
  mLoadTasks.Remove(t);
  if (t == mInternalTask) mInternalTask = _null;
  delete t;
  *task = _null;
}

void ResourceDownloader::ReleaseAllTasks() {
  LockOwner owner(mLock);
  for (_dword p = 0; p < 4; p++) {
    Array<DownloadTask*> tasks = mTasks[p];
    mTasks[p] = Array<DownloadTask*>();
    for (_dword i = 0; i < tasks.Length(); i++)
      if (tasks[i] != mInternalTask) delete tasks[i];
  }
  // Load tasks are also in the priority lists, so they are dealt with above and only the pointers
  // are dropped here.
  mLoadTasks = Array<DownloadTask*>();
}

void ResourceDownloader::EnumDownloads(DownloadEnumCallback callback, _dword user) {
  if (callback == _null) return;
  LockOwner owner(mLock);
  // List 0 and tasks of kind 0 are not reported. A resource shared by two tasks is reported once
  // for each.
  for (_dword p = 3; p >= 1; p--) {
    for (_dword i = 0; i < mTasks[p].Length(); i++) {
      DownloadTask* task = mTasks[p][i];
      if (task->GetKind() == 0) continue;
      for (_dword r = 0; r < task->mReses.Length(); r++) {
        DownloadRes* res = task->mReses[r];
        callback(res->mSource.GetData(), res->mLength, res->mFinished, task->GetKind(), task->mPriority, user);
      }
    }
  }
}

// ---- resources -----------------------------------------------------------------------

DownloadRes* ResourceDownloader::GetResource(StringPtr key, StringPtr source, DownloadTask* task) {
  LockOwner owner(mLock);
  bool direct = source.StartsWith(L"http://");
  // This text is the record's key: an address is kept as given, other sources are normalized so
  // that spellings with the same normal form share one record.
  String src = direct ? String(source.GetData()) : StorageName::Normalize(source);
  // Runs for each request, also when the record already exists.
  if (mRequestCallback != _null) mRequestCallback(src.GetData(), task);
  if (mLogging && task != mInternalTask)
    Log::Trace(L"[DL] Start to download : %ls (%ls) (%ls)", key.GetData(), src.GetData(),
               PriorityText(task != _null ? task->mPriority : 0));
  Hash<String, DownloadRes*>::Iterator found = mReses.Find(src);
  if (found.IsValid()) {
    found.Value()->mRefCount++;
    return found.Value();
  }
  _dword length = 0, offset = 0;
  MD5Code digest;
  IResourceManager* manager = GetEngine()->mResourceManager;
  bool exists = !direct && manager != _null && manager->HasResource(key);
  if (!exists) {
    ResourceManifest* manifest = ResourceManifest::GetInstance();
    String suffix;
    // Without an entry both values are unknown. An entry without an offset loses its length too,
    // because the scheduler recognises a whole fetch by the unknown length.
    if (manifest == _null || !manifest->GetEntry(key, length, offset, digest, suffix)) {
      length = DownloadRes::_UNKNOWN;
      offset = DownloadRes::_UNKNOWN;
    } else if (offset == DownloadRes::_UNKNOWN) {
      length = DownloadRes::_UNKNOWN;
    }
  }
  DownloadRes* res = new DownloadRes(this, key, src, direct, length, offset, digest);
  mReses.Insert(src, res);
  if (exists) {
    res->mFinished = res->mLength;
  } else {
    res->Reset();
    if (!direct && !res->IsFinished() && !res->mBroken && mResChunks != _null) AddToChunks(res);
  }
  return res;
}

void ResourceDownloader::ReleaseResource(DownloadRes* res) {
  LockOwner owner(mLock);
  // The test for 0 keeps a spent count from wrapping round to 0xFFFFFFFF.
  if (res == _null || res->mRefCount == 0 || --res->mRefCount > 0) return;
  Hash<String, DownloadRes*>::Iterator listed = mReses.Find(res->mSource);
  // The source may be listed with a different record by now; that entry must stay.
  if (listed.IsValid() && listed.Value() == res) mReses.Remove(res->mSource);
  RemoveFromChunks(res, 0xFFFFFFFF);
  delete res;
}

// ---- scheduling ----------------------------------------------------------------------

void ResourceDownloader::OnDownloaderReady(IDownloader* downloader) {
  LockOwner owner(mLock);
  enum { _SLOT_A, _SLOT_B, _SLOT_C };
  const _dword none = 0xFFFFFFFF;
  // Slots in order of choice: A is an unrequested chunk at priority 2 or 3; B is one already
  // requested at 2 or 3, or an unrequested one below; C is one already requested below 2. The
  // first chunk to fill a slot keeps it. If chunk 5, requested once, is met at priority 3, it
  // takes B; an unrequested chunk 9 at priority 1 then finds B taken, and 5 is requested again.
  _dword slots[3] = {none, none, none};
  bool named = downloader->GetName().Length() > 0;
  _dword now = Platform::GetTickCount();
  // A hold skips only the scan; complete load tasks are still loaded at the end.
  bool stop = IsHeldBack(now);
  for (int p = 3; p >= 0 && !stop; p--) {
    Array<DownloadTask*>& tasks = mTasks[p];
    for (_dword t = 0; t < tasks.Length() && !stop; t++) {
      DownloadTask* task = tasks[t];
      if (task->IsPaused()) continue;
      for (_dword r = 0; r < task->mReses.Length() && !stop; r++) {
        DownloadRes* res = task->mReses[r];
        // A downloader with a name takes the resources that are not direct, one without a name the
        // direct ones.
        if (res->IsFinished() || res->mBroken || (res->mDirect != 0) == named || !res->IsDue(now)) continue;
        if (res->mLength == DownloadRes::_UNKNOWN) {
          if (res->mQueued) continue;  // one whole fetch at a time
          // Reference of the queued fetch: the record survives even if its task lets go first. The
          // data or drop callback gives it back.
          res->mRefCount++;
          res->mQueued = 1;
          downloader->AddFileRequest(res, res->mDirect ? res->mSource : res->mKey, task->GetText());
          stop = true;
          break;
        }
        _dword c1, c2;
        if (mResChunks == _null || !SpanOf(res, c1, c2)) continue;
        bool high = p >= 2;
        for (_dword c = c1; c <= c2; c++) {
          Chunk* chunk = mResChunks[c];
          if (chunk == _null || chunk->mFlag == -1) continue;
          if (!chunk->mRetry.IsReached(now)) continue;
          if (chunk->mFlag > 0) {
            _dword& slot = slots[high ? _SLOT_B : _SLOT_C];
            if (slot == none) slot = c;
          } else {
            _dword& slot = slots[high ? _SLOT_A : _SLOT_B];
            if (slot == none) slot = c;
            // Priorities only fall from here on, so nothing later could fill a better slot.
            stop = true;
            break;
          }
        }
      }
    }
  }
  for (int s = _SLOT_A; s <= _SLOT_C; s++) {
    if (slots[s] == none) continue;
    RequestChunks(downloader, slots[s], slots[s]);
    break;
  }
  LoadFinishedTasks();
}

void ResourceDownloader::LoadFinishedTasks() {
  _qword started = Platform::GetPerformanceCounter();
  for (_dword i = 0; i < mLoadTasks.Length();) {
    DownloadTask* task = mLoadTasks[i];
    if (task->IsPaused()) {
      i++;
      continue;
    }
    if (task->IsComplete()) {
      // Taken out before Load, so work done inside Load does not find it in this list. The index
      // stays, as the next task moves into its place.
      mLoadTasks.RemoveAt(i);
      task->Load();
    } else {
      i++;
    }
    // Checked after the work, so a pass handles at least one unpaused task if there is one; the
    // rest wait for the next ready call.
    if (Platform::GetElapsedMs(started, Platform::GetPerformanceCounter()) >= _LOAD_PASS_MS) break;
  }
}

// ---- receiving -----------------------------------------------------------------------

void ResourceDownloader::AdvanceSpeed() {
  _dword elapsed = Platform::TicksSince(mSecondStart, Platform::GetTickCount());
  if (elapsed < 1000) return;
  // The window moves by the seconds that passed, however many calls it took.
  _dword steps = elapsed / 1000;
  // Runs from the oldest slot down, so each value is read before it is overwritten. After 2500 ms
  // steps is 2: slot 9 takes slot 7, slot 2 takes slot 0, and slots 1 and 0 become 0.
  for (_dword i = _SPEED_SECONDS; i > 0; i--) mSpeed[i - 1] = i - 1 >= steps ? mSpeed[i - 1 - steps] : 0;
  // Moves by whole seconds only, so the 500 ms left over in that example count towards the next
  // step.
  mSecondStart += steps * 1000;
}

float ResourceDownloader::GetSpeed(_dword seconds) {
  LockOwner owner(mLock);
  AdvanceSpeed();
  _dword n = seconds < _SPEED_SECONDS ? seconds : _SPEED_SECONDS;
  if (n == 0) return 0.0f;
  double sum = 0;
  for (_dword i = 0; i < n; i++) sum += mSpeed[i];
  // In units of 1024 bytes per second: 204800 bytes over 2 seconds give 100. The running second in
  // slot 0 counts as a full one.
  return (float) (sum / 1024.0 / n);
}

void ResourceDownloader::OnDownloaderData(IDownloader* downloader, DownloadRes* res, const void* data,
                                          _dword length, _dword offset) {
  (void) downloader;
  LockOwner owner(mLock);
  AdvanceSpeed();
  mReceived += length;
  mSpeed[0] += length;
  // With a record the bytes belong to a whole fetch; without one they are a piece of the data file
  // and go to the chunks.
  if (res != _null) {
    res->mQueued = 0;
    // Only a resource still waiting for its whole bytes takes them.
    if (res->mLength == DownloadRes::_UNKNOWN && !res->IsFinished()) res->Add(data, length, offset);
    // Gives back the reference taken when the fetch was queued. The record may be deleted here, so
    // it is not touched afterwards.
    ReleaseResource(res);
    return;
  }
  MergePiece((const _byte*) data, length, offset);
}

void ResourceDownloader::OnResourceChecked(bool passed, _dword now) {
  LockOwner owner(mLock);
  if (passed) {
    mFailedInRow = 0;
    mHoldWait = 0;
    return;
  }
  mFailedInRow++;
  // Failures of work handed out before the hold do not lengthen it.
  if (mFailedInRow < _FAILURES_BEFORE_HOLD || IsHeldBack(now)) return;
  // The 8th failure in a row waits 1000 ms. The wait stays set after it runs out, so the next
  // failures outside a hold give 2000, 4000, 8000, 16000 and then 30000, as 32000 is over the
  // limit.
  mHoldWait = mHoldWait == 0 ? _FIRST_HOLD : mHoldWait * 2 < _LAST_HOLD ? mHoldWait * 2 : _LAST_HOLD;
  mHoldStart = now;
  Log::Failure(L"[DL] Checks keep failing (%u in a row) : downloads wait %u ms", mFailedInRow, mHoldWait);
}

void ResourceDownloader::OnDownloaderDrop(IDownloader* downloader, DownloadRes* res, _dword begin, _dword end) {
  (void) downloader;
  LockOwner owner(mLock);
  _dword now = Platform::GetTickCount();
  if (res != _null) {
    res->mQueued = 0;
    // Must precede the release, which may delete the record.
    res->Failed(now);
    ReleaseResource(res);
    return;
  }
  if (mResChunks == _null || end <= begin) return;
  // The end is exclusive: 65536 to 131072 touches chunk 1 only. Empty ranges were turned away
  // above, since end - 1 would wrap at 0.
  for (_dword c = begin / _CHUNK_SIZE; c <= (end - 1) / _CHUNK_SIZE && c < mResChunkCount; c++) {
    Chunk* chunk = mResChunks[c];
    if (chunk == _null || chunk->mFlag == -1) continue;
    // Given up ranges wait longer each time: 0.2 s doubling to 5 s.
    _dword wait = 200;
    // Uses the count before this drop: 0 earlier failures give 200 ms, 2 give 800, and 5 give
    // 6400, which is cut to 5000 below.
    for (_dword i = 0; i < chunk->mFailures && wait < 5000; i++) wait *= 2;
    chunk->mFailures++;
    chunk->mRetry = Platform::TickDeadline(now, wait < 5000 ? wait : 5000);
  }
}

}  // namespace Qarno
