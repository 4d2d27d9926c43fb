// Worker threads.
//
// The stop request is the interval word set to 0xFFFFFFFF with an atomic
// exchange; the worker reads it between tasks and between passes, never
// inside a task (a long task watches IsStopped itself). Stop also queues an
// empty APC to the worker, so that an alertable sleep - the pass interval or
// a task's own retry wait - ends at once instead of running out. A worker
// that was started suspended is resumed by Stop, sees the request before
// its first task and ends without running anything.
#include "Platform/Thread.h"

namespace Qarno {

Thread::Thread() : mHandle(_null), mThreadId(0), mInterval(_DEFAULT_INTERVAL), mIdle(0) {}

Thread::~Thread() { Stop(); }

bool Thread::CreateEvents() {
  return mStarted.Create(false) && mFinished.Create(true);
}

Thread* Thread::Create(ThreadTaskFunc func, _dword arg) {
  Thread* thread = new Thread();
  thread->PostTask(func, arg, 0);
  DWORD id = 0;
  if (thread->CreateEvents())
    thread->mHandle = ::CreateThread(_null, 0, ThreadProc, thread, CREATE_SUSPENDED, &id);
  if (thread->mHandle == _null) {
    thread->Stop();
    delete thread;
    return _null;
  }
  thread->mThreadId = id;
  ::InterlockedExchange(&thread->mInterval, _DEFAULT_INTERVAL);
  ::ResumeThread(thread->mHandle);
  return thread;
}

bool Thread::Start(_dword interval, bool suspended) {
  if (mHandle != _null) return false;
  // Set before the worker can run: after an earlier stop the interval still
  // holds the stop value, which would end the new worker at once.
  ::InterlockedExchange(&mInterval, (LONG)interval);
  DWORD id = 0;
  if (CreateEvents())
    mHandle = ::CreateThread(_null, 0, ThreadProc, this, suspended ? CREATE_SUSPENDED : 0, &id);
  if (mHandle == _null) {
    Stop();
    return false;
  }
  mThreadId = id;
  if (!suspended) mStarted.Wait(INFINITE);
  return true;
}

void Thread::PostTask(ThreadTaskFunc func, _dword arg1, _dword arg2) {
  if (IsStopped()) return;
  ThreadTask task = {func, arg1, arg2};
  LockOwner owner(mLock);
  Append(task);
}

void Thread::Append(const ThreadTask& task) {
  // A full queue grows to 16 tasks, then doubles.
  if (mTasks.Length() == mTasks.Capacity()) mTasks.Grow(mTasks.Capacity() == 0 ? 16 : mTasks.Capacity());
  mTasks.Push(task);
}

void Thread::ClearTasks() {
  LockOwner owner(mLock);
  while (mTasks.Length() > 0) mTasks.Pop();
}

_dword Thread::GetTaskCount() {
  LockOwner owner(mLock);
  return mTasks.Length();
}

_dword Thread::GetTaskCapacity() {
  LockOwner owner(mLock);
  return mTasks.Capacity();
}

void Thread::Stop() {
  if (mHandle == _null || mThreadId == 0) {
    // Nothing runs; drop what a failed start left behind.
    if (mHandle != _null) ::CloseHandle(mHandle);
    mHandle = _null;
    mThreadId = 0;
    mStarted.Close();
    mFinished.Close();
    ClearTasks();
    return;
  }
  ::InterlockedExchange(&mInterval, (LONG)_STOP_INTERVAL);
  // A worker created suspended has never run: let it run to its end.
  DWORD count;
  do {
    count = ::ResumeThread(mHandle);
  } while (count != (DWORD)-1 && count > 1);
  ::QueueUserAPC(WakeUp, mHandle, 0);
  if (mFinished.IsValid())
    mFinished.Wait(INFINITE);
  else
    ::WaitForSingleObject(mHandle, INFINITE);
  ClearTasks();
  mStarted.Close();
  mFinished.Close();
  ::CloseHandle(mHandle);
  mHandle = _null;
  mThreadId = 0;
}

void WINAPI Thread::WakeUp(ULONG_PTR) {}

DWORD WINAPI Thread::ThreadProc(void* parameter) {
  static_cast<Thread*>(parameter)->Run();
  return 0;
}

void Thread::Run() {
  mStarted.Set();
  for (;;) {
    _dword count;
    {
      LockOwner owner(mLock);
      count = mTasks.Length();
    }
    ::InterlockedExchange(&mIdle, count == 0 ? 1 : 0);
    for (_dword i = 0; i < count && !IsStopped(); i++) {
      ThreadTask task;
      {
        LockOwner owner(mLock);
        if (mTasks.Length() == 0) break;
        task = mTasks.Front();
        mTasks.Pop();
      }
      if (task.mFunc == _null) continue;
      if (task.mFunc(this, task.mArg1, task.mArg2)) {
        LockOwner owner(mLock);
        Append(task);
      }
    }
    _dword interval = (_dword)mInterval;
    if (interval == _STOP_INTERVAL) break;
    bool idle;
    {
      LockOwner owner(mLock);
      idle = mTasks.Length() == 0;
    }
    _dword sleep = interval;
    if (idle) sleep = interval >= _STOP_INTERVAL / 10 ? _STOP_INTERVAL - 1 : interval * 10;
    ::SleepEx(sleep, TRUE);
    if (IsStopped()) break;
  }
  mFinished.Set();
}

}  // namespace Qarno
