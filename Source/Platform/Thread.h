// Qarno::Thread - a worker thread that runs a queue of small tasks.
//
// A task is {function, two 32-bit arguments}; the function returns true to
// be kept for the next pass, false to leave the queue. The worker runs the
// tasks in passes (each task at most once per pass, in queue order), then
// sleeps its interval (100 ms by default), or ten intervals when the pass
// began with an empty queue. Stop asks the worker to end, waits for it and
// drops the tasks still queued without running them; the object may then
// be started again. Cost: one system thread, two events, one lock; the
// queue grows to 16 tasks and then doubles.
#pragma once

#include <windows.h>

#include "Common/Engine.h"
#include "Common/Queue.h"
#include "Platform/Event.h"
#include "Platform/Lock.h"

namespace Qarno {

class Thread;

// A task function: (thread, first argument, second argument); true keeps it.
typedef bool (*ThreadTaskFunc)(Thread* thread, _dword arg1, _dword arg2);

struct ThreadTask {
  ThreadTaskFunc mFunc;
  _dword mArg1;
  _dword mArg2;
};

class Thread {
 public:
  // The interval value that marks a stop request.
  static const _dword _STOP_INTERVAL = 0xFFFFFFFF;
  static const _dword _DEFAULT_INTERVAL = 100;

  Thread();
  // Stops the worker first.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // A new running thread whose queue holds {func, arg, 0}, or null. Does not
  // wait for the worker to begin.
  static Thread* Create(ThreadTaskFunc func, _dword arg);

  // Starts the worker of a stopped object with `interval` ms between passes;
  // waits for it to begin unless `suspended`. False when already running or
  // when an event or the thread cannot be made.
  bool Start(_dword interval, bool suspended);

  // Appends a task; ignored once a stop was requested.
  void PostTask(ThreadTaskFunc func, _dword arg1, _dword arg2);

  bool IsStopped() const { return (_dword)mInterval == _STOP_INTERVAL; }
  bool IsRunning() const { return mHandle != _null; }
  // The last pass began with an empty queue.
  bool IsIdle() const { return mIdle != 0; }
  _dword GetInterval() const { return mInterval; }
  _dword GetThreadId() const { return (_dword)mThreadId; }
  _dword GetTaskCount();
  _dword GetTaskCapacity();

  // Returns once the worker has ended; nothing for an object that never ran.
  void Stop();

 private:
  static DWORD WINAPI ThreadProc(void* parameter);
  static void WINAPI WakeUp(ULONG_PTR);
  void Run();
  // Under the lock.
  void Append(const ThreadTask& task);
  void ClearTasks();
  bool CreateEvents();

  HANDLE mHandle;
  _qword mThreadId;
  volatile LONG mInterval;
  volatile LONG mIdle;
  Lock mLock;
  Event mStarted;
  Event mFinished;
  Queue<ThreadTask> mTasks;
};

}  // namespace Qarno
