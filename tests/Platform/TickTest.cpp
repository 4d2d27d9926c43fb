/*
 * Checks tick arithmetic on a 32-bit millisecond counter that passes 2^31 and wraps to 0 after
 * about 49.7 days. Fixed tick values are fed to the deadline and span functions, so those cases
 * need no waiting, while the first and last tests also read the real timer. The last test puts its
 * own tick source in place and has to hand back the timer, because that setting outlives the test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "Platform/Tick.h"

using namespace Qarno;

TEST(Tick, AdvancesAndLocalTimeIsFilled) {
  _dword a = Platform::GetTickCount();
  ::Sleep(20);
  _dword b = Platform::GetTickCount();
  // The bound is below the 20 ms slept because GetTickCount advances in steps of some 10 to 16 ms.
  EXPECT_GE(b - a, 15u);
  LocalTime t;
  EXPECT_EQ(t.mYear, 0);
  Platform::GetLocalTime(t);
  EXPECT_GE(t.mYear, 2020);
  EXPECT_GE(t.mMonth, 1);
  EXPECT_LE(t.mMonth, 12);
}

// Deadlines set at ticks either side of 2^31 and just before the wrap:
// unreached until their wait has passed, reached from then on, also long
// after (a signed comparison with a stored deadline reads one left behind
// by 2^31 ms or more as in the future).
TEST(Tick, DeadlinesAreReachedAfterTheirWaitAcross2To31AndTheWrap) {
  const _dword waits[] = {1, 100, 5000};
  // Starting at 0xFFFFFFFF - 50, a wait of 100 ends at tick 49, so the end is numerically below
  // the start.
  const _dword starts[] = {0, 0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu - 50, 0xFFFFFFFFu};
  for (_dword start : starts) {
    for (_dword wait : waits) {
      SCOPED_TRACE(testing::Message() << "start " << start << " wait " << wait);
      Platform::TickDeadline deadline(start, wait);
      EXPECT_FALSE(deadline.IsReached(start));
      EXPECT_FALSE(deadline.IsReached(start + wait - 1));
      EXPECT_TRUE(deadline.IsReached(start + wait));
      EXPECT_TRUE(deadline.IsReached(start + wait + 1));
      EXPECT_TRUE(deadline.IsReached(start + 0x80000001u)) << "left behind by 2^31 + 1 ms";
      EXPECT_TRUE(deadline.IsReached(start + 0xFFFFFFFFu - wait)) << "49.7 days less its wait later";
      EXPECT_EQ(Platform::TicksSince(start, start + wait), wait);
    }
  }
}

TEST(Tick, NoDeadlineIsReachedAtEveryTick) {
  for (_dword now : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu}) {
    EXPECT_TRUE(Platform::TickDeadline::None().IsReached(now)) << now;
    EXPECT_TRUE(Platform::TickDeadline().IsReached(now)) << now;
  }
}

TEST(Tick, SpansAndStartsAcrossTheWrap) {
  EXPECT_EQ(Platform::TicksSince(0xFFFFFF00u, 0x100u), 0x200u);
  EXPECT_EQ(Platform::TicksSince(0x7FFFFFFFu, 0x80000001u), 2u);
  EXPECT_EQ(Platform::StartTick(0), 0xFFFFFFFFu) << "0 stands for not started";
  // StartTick moves 0 back to 0xFFFFFFFF, so a span measured from it reads 1 ms too long.
  EXPECT_EQ(Platform::TicksSince(Platform::StartTick(0), 0), 1u);
  EXPECT_EQ(Platform::StartTick(0x80000001u), 0x80000001u);
}

_dword sSeamTick = 0;
_dword SeamTick() { return sSeamTick; }

TEST(Tick, TheSeamAnswersInPlaceOfTheTimer) {
  Platform::SetTickSource(SeamTick);
  for (_dword t : {0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu}) {
    sSeamTick = t;
    EXPECT_EQ(Platform::GetTickCount(), t);
  }
  Platform::SetTickSource(nullptr);
  _dword a = Platform::GetTickCount();
  EXPECT_LT(Platform::TicksSince(a, Platform::GetTickCount()), 1000u) << "the timer again";
}
