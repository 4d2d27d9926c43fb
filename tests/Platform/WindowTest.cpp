// The engine window procedure and the game window, with real windows.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/MainThread.h"
#include "Platform/Window.h"

using namespace Qarno;

namespace {

std::vector<WindowMessage> sHooked;
bool sHandle = false;
int sCreatedCalls = 0;
bool sCreatedAnswer = true;
int sDestroyedCalls = 0;

// Notes each message before deciding, so a test can see what reached the hook even if it was left
// unhandled. Returning true marks the message as handled.
bool RecordingHook(WindowMessage* m) {
  sHooked.push_back(*m);
  // Paint requests stay with default processing, which validates them.
  return sHandle && m->mMessage != WM_PAINT;
}
// The comma counts the call first and then returns the chosen answer, so refused creations are
// counted as well.
bool OnCreated() { return ++sCreatedCalls, sCreatedAnswer; }
void OnDestroyed() { ++sDestroyedCalls; }

// A plain top-level window that hosts the game window.
HWND MakeHost() {
  // A window class is registered once per process; registering the same name again would fail.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Qarno Test Host";
    RegisterClassW(&wc);
    registered = true;
  }
  return CreateWindowExW(0, L"Qarno Test Host", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Drains the queue (dispatching, so that paint requests are validated)
// and tells whether a WM_QUIT was in it.
bool HasQueuedQuit() {
  MSG m;
  bool found = false;
  // The bound keeps the loop finite: a window that is never validated gets a new WM_PAINT at every
  // look, and the queue would never appear empty.
  for (int i = 0; i < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (m.message == WM_QUIT) found = true;
    else DispatchMessageW(&m);
  }
  return found;
}

// Two records share one window handle: the platform's own, which creates and destroys the window,
// and mRecord, which carries the hook and is what the engine sees. mRecord is attached after
// creation, so messages sent during creation do not reach the hook.
class EngineWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    sHooked.clear();
    sHandle = false;
    sCreatedCalls = sDestroyedCalls = 0;
    sCreatedAnswer = true;
    mHost = MakeHost();
    ASSERT_NE(mHost, nullptr);
    record().mOnCreated = OnCreated;
    record().mOnDestroyed = OnDestroyed;
    ASSERT_TRUE(Platform::CreateMainWindow(L"game", mHost, 10, 20, 200, 100));
    mRecord.mHandle = record().mHandle;
    mRecord.mMessageHook = RecordingHook;
    GetEngine()->mWindow = &mRecord;
  }
  void TearDown() override {
    // Detached first, so that the messages of the destruction bypass the hook and the engine keeps
    // no pointer to a member of a finished test.
    GetEngine()->mWindow = nullptr;
    record().DestroyWindow();
    record().mOnCreated = nullptr;
    record().mOnDestroyed = nullptr;
    DestroyWindow(mHost);
    // Removes a WM_QUIT left by the test, which the next one would otherwise find in the queue of
    // this shared thread.
    HasQueuedQuit();
  }
  static WindowRecord& record() { return Platform::GetGameWindowRecord(); }
  HWND game() const { return mRecord.mHandle; }

  HWND mHost = nullptr;
  WindowRecord mRecord;
};

}  // namespace

TEST_F(EngineWindow, CreateMakesAVisibleChildAndRecordsTheUiThread) {
  HWND w = game();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(sCreatedCalls, 1);
  EXPECT_EQ(GetParent(w), mHost);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetWindowLongW(w, GWL_STYLE) & (WS_CHILD | WS_VISIBLE), (LONG) (WS_CHILD | WS_VISIBLE));
  wchar_t cls[64];
  GetClassNameW(w, cls, 64);
  EXPECT_STREQ(cls, L"Qarno Main Window");
  RECT r;
  GetWindowRect(w, &r);
  // Treats the rectangle as two points and converts them from screen to host client coordinates,
  // in which the position 10, 20 was given.
  MapWindowPoints(HWND_DESKTOP, mHost, (POINT*) &r, 2);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 100);
  EXPECT_EQ(Platform::GetMainThreadId(), GetCurrentThreadId());
}

TEST_F(EngineWindow, TeardownCallsDestroyedOnceAndClearsTheHandle) {
  HWND w = game();
  record().DestroyWindow();
  EXPECT_EQ(sDestroyedCalls, 1);
  EXPECT_EQ(record().mHandle, nullptr);
  EXPECT_FALSE(IsWindow(w));
  // The cleared handle makes a repeated call do nothing, which TearDown relies on when it destroys
  // the window once more.
  record().DestroyWindow();
  EXPECT_EQ(sDestroyedCalls, 1);
}

// Not on the fixture, whose SetUp would already have created the game window successfully.
TEST(EngineWindowCreate, FailsWithoutParentAndWhenTheCallbackRefuses) {
  WindowRecord& r = Platform::GetGameWindowRecord();
  EXPECT_FALSE(Platform::CreateMainWindow(L"orphan", nullptr, 0, 0, 10, 10));
  EXPECT_EQ(r.mHandle, nullptr);

  HWND host = MakeHost();
  sCreatedAnswer = false;
  r.mOnCreated = OnCreated;
  EXPECT_FALSE(Platform::CreateMainWindow(L"refused", host, 0, 0, 10, 10));
  EXPECT_NE(r.mHandle, nullptr);  // stays in place
  EXPECT_TRUE(IsWindow(r.mHandle));
  r.mOnCreated = nullptr;
  // A refusal reports failure but keeps the window, so it has to be destroyed explicitly before
  // its host.
  r.DestroyWindow();
  DestroyWindow(host);
  sCreatedAnswer = true;
}

TEST_F(EngineWindow, MouseActivateFocusesWithoutTheHook) {
  EXPECT_EQ(SendMessageW(game(), WM_MOUSEACTIVATE, (WPARAM) mHost, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_ACTIVATE);
  EXPECT_EQ(GetFocus(), game());
  for (auto& m : sHooked) EXPECT_NE(m.mMessage, (unsigned) WM_MOUSEACTIVATE);
}

TEST_F(EngineWindow, SetCursorOfOwnWindowReachesTheHookOnlyOverTheClientArea) {
  // The window handles are unknown when the table is built, so `target` is only a selector, 0 for
  // the game window and 1 for the host. A result of -1 means that the answer is left to default
  // processing and not checked.
  struct Case {
    WPARAM target;  // 0 = the record's own window
    WORD hit;
    bool handled;
    bool reachesHook;
    LRESULT result;
  } cases[] = {
      {0, HTCAPTION, true, false, 0},  // non-client of its own window: never the hook
      {0, HTCLIENT, true, true, 0},
      {0, HTCLIENT, false, true, -1},       // unhandled: default processing
      {1, HTCAPTION, true, true, 0},        // another window's cursor: hook sees it
  };
  for (const Case& c : cases) {
    sHooked.clear();
    sHandle = c.handled;
    WPARAM target = c.target ? (WPARAM) mHost : (WPARAM) game();
    LRESULT r = SendMessageW(game(), WM_SETCURSOR, target, MAKELPARAM(c.hit, WM_MOUSEMOVE));
    bool reached = false;
    for (auto& m : sHooked)
      if (m.mMessage == WM_SETCURSOR) reached = true;
    EXPECT_EQ(reached, c.reachesHook) << "hit " << c.hit << " target " << c.target;
    if (c.result == 0) {
      EXPECT_EQ(r, 0);
    }
  }
}

TEST_F(EngineWindow, HookSeesTheThreeWordsAndHandledImeRequestAnswersOne) {
  sHandle = true;
  EXPECT_EQ(SendMessageW(game(), WM_USER + 7, 0xABCD, -5), 0);
  ASSERT_FALSE(sHooked.empty());
  EXPECT_EQ(sHooked.back().mMessage, (unsigned) WM_USER + 7);
  EXPECT_EQ(sHooked.back().mWParam, 0xABCDu);
  EXPECT_EQ(sHooked.back().mLParam, -5);
  // Other handled messages answer 0, as the one above does; this one answers 1.
  EXPECT_EQ(SendMessageW(game(), WM_IME_REQUEST, 0, 0), 1);
}

TEST_F(EngineWindow, UnhandledCloseQuitsAndDestroysHandledCloseDoesNeither) {
  sHandle = true;
  SendMessageW(game(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(game()));
  EXPECT_FALSE(HasQueuedQuit());

  sHandle = false;
  // Kept in a local so that the same handle can be tested after the window has gone.
  HWND w = game();
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(HasQueuedQuit());
  record().mHandle = nullptr;  // already gone
}

TEST_F(EngineWindow, WithoutRecordOrHookDefaultProcessingApplies) {
  mRecord.mMessageHook = nullptr;
  SendMessageW(game(), WM_CLOSE, 0, 0);  // DefWindowProc destroys, no quit posted
  EXPECT_FALSE(IsWindow(game()));
  EXPECT_FALSE(HasQueuedQuit());
  // The window was destroyed by its own close and not through the record, so the stale handle is
  // cleared before TearDown could use it.
  record().mHandle = nullptr;
}

TEST_F(EngineWindow, PlacementStates) {
  ShowWindow(mHost, SW_MINIMIZE);
  EXPECT_TRUE(Platform::IsMinimized(mHost));
  EXPECT_FALSE(Platform::IsMaximized(mHost));
  ShowWindow(mHost, SW_MAXIMIZE);
  EXPECT_TRUE(Platform::IsMaximized(mHost));
  EXPECT_FALSE(Platform::IsMinimized(mHost));
  EXPECT_FALSE(Platform::IsMinimized(nullptr));
}
