// The micro-client state's teardown: a worker still writing into its
// slot's buffer is stopped before the buffer goes.
#include <gtest/gtest.h>

#include <atomic>

#include "Launcher/Net/McState.h"
#include "Platform/Thread.h"

using namespace Qarno;

namespace {

std::atomic<int> sWrites{0};

// A download that never finishes: appends to the buffer on every pass.
bool EndlessDownload(Thread*, _dword buffer, _dword) {
  _byte piece[64] = {};
  reinterpret_cast<Buffer*>((uintptr_t) buffer)->Append(piece, sizeof(piece));
  ++sWrites;
  return true;
}

}  // namespace

TEST(McStateTest, TeardownStopsBothSlotsBeforeTheirBuffersGo) {
  McState* state = new McState;
  EXPECT_EQ(McState::_KIND_NONE, state->mKind);
  EXPECT_EQ(0.0f, state->mProgress);
  state->mThread = new Thread;
  state->mThread2 = new Thread;
  ASSERT_TRUE(state->mThread->Start(1, false));
  ASSERT_TRUE(state->mThread2->Start(1, false));
  state->mThread->PostTask(EndlessDownload, (_dword) (uintptr_t) &state->mData, 0);
  state->mThread2->PostTask(EndlessDownload, (_dword) (uintptr_t) &state->mData2, 0);
  while (sWrites < 20) ::Sleep(1);
  delete state;
  int after = sWrites;
  ::Sleep(100);
  EXPECT_EQ(after, sWrites.load()) << "a worker wrote after the teardown";
}
