// RunMessageLoop with real windows and a scripted tick.
#include <gtest/gtest.h>

#include <vector>

#include <windows.h>
#include <mmsystem.h>

#include "Platform/MessageLoop.h"
#include "Platform/Tick.h"
#include "Platform/Window.h"

using namespace Qarno;

namespace {

// The scripted clock stands still unless a test sets it or RecordingIdle moves it, so elapsed
// values are exact.
_dword sFakeTick = 0;
_dword FakeTick() { return sFakeTick; }

std::vector<_dword> sElapsed;
std::vector<_dword> sAdvance;  // tick advance applied inside each idle call
size_t sStopAfter = 1;

// Notes the elapsed time, then applies the advance for this call, if there is one. It returns
// false on call number sStopAfter, which ends the loop.
bool RecordingIdle(_dword elapsed) {
  sElapsed.push_back(elapsed);
  size_t i = sElapsed.size() - 1;
  if (i < sAdvance.size()) sFakeTick += sAdvance[i];
  return sElapsed.size() < sStopAfter;
}

class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    sElapsed.clear();
    sAdvance.clear();
    Platform::SetTickSource(FakeTick);
  }
  void TearDown() override {
    Platform::SetTickSource(nullptr);
    Platform::SetKeyForwarder(nullptr);
    MSG m;
    // Messages left in the thread's queue would reach the loop of the next test.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {}
  }
};

int sKeyForwards = 0;
bool CountingForwarder(const MSG* m) {
  if (m->message == WM_KEYDOWN) ++sKeyForwards;
  return true;
}

}  // namespace

TEST_F(Loop, ElapsedValuesAreSincePreviousIdleCallAcrossTheTickWrap) {
  // Entry at 0xFFFFFF80. The first call sees the time since entry (0:
  // the scripted tick only moves inside the calls); later ones the time
  // since the previous call, also across the 2^32 wrap (0xFFFFFFF0 -> 0x10).
  sFakeTick = 0xFFFFFF80u;
  // The call after an advance reports it, so three advances need four calls. The tick goes
  // 0xFFFFFF80, 0xFFFFFFF0, 0x10, 0x15, and unsigned subtraction gives 0x20 across the wrap.
  sAdvance = {0x70, 0x20, 5};
  sStopAfter = 4;
  RunMessageLoop(nullptr, RecordingIdle, true);
  ASSERT_EQ(sElapsed.size(), 4u);
  EXPECT_EQ(sElapsed[0], 0u);
  EXPECT_EQ(sElapsed[1], 0x70u);
  EXPECT_EQ(sElapsed[2], 0x20u);
  EXPECT_EQ(sElapsed[3], 5u);
}

TEST_F(Loop, IdleReturningFalseFirstEndsAtOnce) {
  Platform::SetTickSource(nullptr);
  sStopAfter = 1;
  // Minimised-window sleeps would be 200 ms; nothing may sleep here.
  _dword start = ::timeGetTime();
  RunMessageLoop(nullptr, RecordingIdle, true);
  EXPECT_EQ(sElapsed.size(), 1u);
  // The limit lies below a single 200 ms sleep, so even one would fail the test.
  EXPECT_LT(::timeGetTime() - start, 150u);
}

TEST_F(Loop, QuitIsDispatchedAndEndsTheLoopLeavingLaterMessagesQueued) {
  PostMessageW(nullptr, WM_USER + 1, 0, 0);
  Platform::PostQuit();
  PostMessageW(nullptr, WM_USER + 2, 0, 0);
  RunMessageLoop(nullptr, nullptr, false);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // The message posted before the quit is gone and the one posted after it is first in the queue,
  // so the loop stopped exactly at the quit.
  EXPECT_EQ(m.message, (unsigned) WM_USER + 2);
}

TEST_F(Loop, KeyDownGoesToTheForwarderAndIsStillDispatched) {
  sKeyForwards = 0;
  Platform::SetKeyForwarder(CountingForwarder);
  PostMessageW(nullptr, WM_KEYDOWN, 'A', 0);
  PostMessageW(nullptr, WM_KEYUP, 'A', 0);
  Platform::PostQuit();
  RunMessageLoop(nullptr, nullptr, false);
  // The forwarder counts key-downs only, so the key-up adds nothing even if it is passed on.
  EXPECT_EQ(sKeyForwards, 1);
}

TEST(IdleSleep, ChosenByPlacementForegroundAndThrottle) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Qarno Sleep Test";
  RegisterClassW(&wc);
  HWND a = CreateWindowExW(0, L"Qarno Sleep Test", L"a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                           200, 200, nullptr, nullptr, wc.hInstance, nullptr);
  HWND b = CreateWindowExW(0, L"Qarno Sleep Test", L"b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 0,
                           200, 200, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(a && b);
  SetForegroundWindow(a);
  // The expected times below hold only while window a has the foreground.
  ASSERT_EQ(GetForegroundWindow(), a);
  // The flag decides for the foreground window: 10 ms with it, none without.
  EXPECT_EQ(Platform::IdleSleepTime(a, true), 10u);
  EXPECT_EQ(Platform::IdleSleepTime(a, false), 0u);
  EXPECT_EQ(Platform::IdleSleepTime(b, false), 20u);
  EXPECT_EQ(Platform::IdleSleepTime(nullptr, false), 20u);  // some window has the foreground
  ShowWindow(b, SW_MINIMIZE);
  // Being minimised outweighs the flag and the 20 ms of a background window.
  EXPECT_EQ(Platform::IdleSleepTime(b, true), 200u);
  DestroyWindow(a);
  DestroyWindow(b);
}
