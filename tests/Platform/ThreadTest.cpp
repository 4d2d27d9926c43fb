/*
 * Runs Thread and Lock with real threads and real time. The task functions write to a
 * mutex-guarded Journal, which they reach through the global sJournal because a task is handed
 * only its Thread and two numbers. The fixture sets that pointer before a test and clears it
 * afterwards, so a worker must have stopped before its test ends. A task that returns false is
 * finished, and one that returns true stays queued for the next pass.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Thread.h"

using namespace Qarno;

namespace {

// What the tasks saw: their first argument and the tick when they ran.
struct Journal {
  std::mutex mMutex;
  std::vector<_dword> mArgs;
  std::vector<DWORD> mTicks;
  void Add(_dword arg) {
    // Both lists grow under one lock, so the same index in each belongs to the same run.
    std::lock_guard<std::mutex> guard(mMutex);
    mArgs.push_back(arg);
    mTicks.push_back(::GetTickCount());
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(mMutex);
    return mArgs.size();
  }
};

Journal* sJournal = nullptr;

bool RecordOnce(Thread*, _dword arg, _dword) {
  sJournal->Add(arg);
  return false;
}

bool RecordAlways(Thread*, _dword arg, _dword) {
  sJournal->Add(arg);
  return true;
}

HANDLE sRelease = nullptr;
bool BlockUntilReleased(Thread*, _dword, _dword) {
  // The mark 1000 tells the test that the worker is now inside this task. The wait ends after five
  // seconds even if the event is never set.
  sJournal->Add(1000);
  ::WaitForSingleObject(sRelease, 5000);
  return false;
}

bool WaitFor(Journal& journal, size_t count, DWORD limit = 5000) {
  DWORD start = ::GetTickCount();
  while (journal.Count() < count) {
    // The unsigned difference stays right when the tick count wraps to 0.
    if (::GetTickCount() - start > limit) return false;
    ::Sleep(5);
  }
  return true;
}

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { sJournal = &mJournal; }
  void TearDown() override { sJournal = nullptr; }
  Journal mJournal;
};

}  // namespace

TEST_F(ThreadTest, QueueGrowsTo16ThenDoublesAndKeepsTaskOrder) {
  Thread thread;
  for (_dword i = 0; i < 16; i++) thread.PostTask(RecordOnce, i, 0);
  EXPECT_EQ(thread.GetTaskCapacity(), 16u);
  thread.PostTask(RecordOnce, 16, 0);
  EXPECT_EQ(thread.GetTaskCapacity(), 32u);
  // The queue doubles when a task no longer fits: the 17th made it 32, and the 33rd (i = 32) makes
  // it 64.
  for (_dword i = 17; i < 40; i++) thread.PostTask(RecordOnce, i, 0);
  EXPECT_EQ(thread.GetTaskCapacity(), 64u);
  ASSERT_TRUE(thread.Start(10, false));
  ASSERT_TRUE(WaitFor(mJournal, 40));
  thread.Stop();
  for (_dword i = 0; i < 40; i++) EXPECT_EQ(mJournal.mArgs[i], i);
}

TEST_F(ThreadTest, KeptTaskRunsOncePerPassAfterTheInterval) {
  Thread* thread = Thread::Create(RecordAlways, 7);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->GetInterval(), 100u);
  ASSERT_TRUE(WaitFor(mJournal, 4));
  delete thread;  // stops first
  // Counted after the delete. The 250 ms that follow span two intervals, so a worker still alive
  // would add runs.
  size_t seen = mJournal.Count();
  ::Sleep(250);
  EXPECT_EQ(mJournal.Count(), seen) << "ran after the stop";
  for (size_t i = 0; i < seen; i++) EXPECT_EQ(mJournal.mArgs[i], 7u);
  // Between passes the worker sleeps its interval (100 ms): allow for the
  // coarse system tick, never for a shorter sleep.
  for (size_t i = 1; i < seen; i++) EXPECT_GE(mJournal.mTicks[i] - mJournal.mTicks[i - 1], 80u);
}

TEST_F(ThreadTest, IdleWorkerSleepsTenIntervals) {
  Thread thread;
  ASSERT_TRUE(thread.Start(40, false));
  // The first pass finds the queue empty: the worker now sleeps 400 ms.
  ::Sleep(60);
  EXPECT_TRUE(thread.IsIdle());
  DWORD posted = ::GetTickCount();
  thread.PostTask(RecordOnce, 1, 0);
  ASSERT_TRUE(WaitFor(mJournal, 1));
  // About 340 of the 400 ms are left when the task is posted. The bound of 200 lies well below
  // that and well above one interval of 40.
  EXPECT_GE(mJournal.mTicks[0] - posted, 200u) << "an idle worker woke after one interval";
  // With a task waiting, the worker sleeps one interval only.
  thread.PostTask(RecordAlways, 2, 0);
  ASSERT_TRUE(WaitFor(mJournal, 4));
  EXPECT_FALSE(thread.IsIdle());
  thread.Stop();
  // Entry 0 is the single task and 1 to 3 are the kept one, so this gap lies between two of its
  // passes.
  EXPECT_GE(mJournal.mTicks[3] - mJournal.mTicks[2], 30u);
}

TEST_F(ThreadTest, StopDropsQueuedTasksWithoutRunningThem) {
  sRelease = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Thread thread;
  ASSERT_TRUE(thread.Start(10, false));
  thread.PostTask(BlockUntilReleased, 0, 0);
  ASSERT_TRUE(WaitFor(mJournal, 1));
  // Posted while the worker is held in the blocking task, so all five are still queued when the
  // stop comes.
  for (_dword i = 0; i < 5; i++) thread.PostTask(RecordOnce, i, 0);
  // Stop holds this thread until the blocking task returns, so another thread has to set the
  // event.
  std::thread releaser([] {
    ::Sleep(100);
    ::SetEvent(sRelease);
  });
  thread.Stop();  // waits for the running task, then ends the pass
  releaser.join();
  EXPECT_EQ(mJournal.Count(), 1u);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.GetTaskCount(), 0u);
  // This differs from a thread not yet started, whose posts are kept until it runs.
  thread.PostTask(RecordOnce, 9, 0);  // a stopped object ignores posts
  EXPECT_EQ(thread.GetTaskCount(), 0u);
  // It can be started again.
  ASSERT_TRUE(thread.Start(10, false));
  thread.PostTask(RecordOnce, 5, 0);
  ASSERT_TRUE(WaitFor(mJournal, 2));
  thread.Stop();
  EXPECT_EQ(mJournal.mArgs[1], 5u);
  ::CloseHandle(sRelease);
}

TEST_F(ThreadTest, SuspendedStartStillStopsCleanly) {
  Thread thread;
  thread.PostTask(RecordOnce, 1, 0);
  ASSERT_TRUE(thread.Start(10, true));
  EXPECT_TRUE(thread.IsRunning());
  ::Sleep(50);
  EXPECT_EQ(mJournal.Count(), 0u);
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(mJournal.Count(), 0u) << "a queued task ran during the stop";
}

TEST_F(ThreadTest, StartAndStopGuards) {
  Thread never;
  never.Stop();  // never ran: returns at once
  EXPECT_FALSE(never.IsRunning());

  Thread thread;
  ASSERT_TRUE(thread.Start(20, false));
  EXPECT_FALSE(thread.Start(30, false));
  // The refused second start must not change the interval either.
  EXPECT_EQ(thread.GetInterval(), 20u);
  thread.Stop();
  EXPECT_TRUE(thread.IsStopped());
}

TEST(Lock, ExcludesWhileEnabledAndNothingWhenDisabled) {
  for (bool enabled : {true, false}) {
    Lock lock;
    lock.SetEnabled(enabled);
    lock.Enter();
    lock.Enter();  // the holder may enter again
    std::atomic<bool> entered{false};
    std::thread other([&] {
      lock.Enter();
      entered = true;
      lock.Leave();
    });
    ::Sleep(100);
    // When enabled, the other thread is still held after 100 ms; when disabled, it has long
    // passed.
    EXPECT_EQ(entered.load(), !enabled) << enabled;
    // Two entries need two leaves; the join must come after both, or it would wait forever.
    lock.Leave();
    lock.Leave();
    other.join();
    EXPECT_TRUE(entered.load());
  }
}
