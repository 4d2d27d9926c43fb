/*
 * Checks the launcher application object from construction to destruction: the values it starts
 * with, the singleton pointer it sets and clears, and what its destructor releases. Each test
 * builds the object on the stack, so the closing brace of a scope is what runs the teardown under
 * test. The singleton pointer and the window deleter are static and outlive each object, so every
 * test must leave them as it found them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Loader/LoaderTestSupport.h"
#include "Support/LogCapture.h"

using namespace Qarno;

namespace {

// Filled by RecordDelete during teardown, in call order; static, so a test clears it before use.
std::vector<FrameWindow*> sDeleted;
void RecordDelete(FrameWindow* window) { sDeleted.push_back(window); }

}  // namespace

TEST(LauncherApp, DefaultsWithoutAnyScriptCall) {
  QarnoLauncherApp app;
  EXPECT_EQ(&app, QarnoLauncherApp::sSingleton);
  EXPECT_EQ(0, app.mLaunchMode);
  EXPECT_EQ(0u, app.mGameURL.Length());
  EXPECT_EQ(0u, app.mGameURL.Capacity());  // the shared empty text
  EXPECT_EQ(0x71u, app.mWindowFlags);
  EXPECT_EQ(1200, app.mWidth);
  EXPECT_EQ(900, app.mHeight);
  EXPECT_EQ(3000, app.mAppTimeout);
  EXPECT_EQ(900, app.mAppSize);
  EXPECT_EQ(0, app.mPendingPrompt);
  EXPECT_EQ(0, app.mUpgradeMode);
  EXPECT_FALSE(app.mUseCurrentPath || app.mShortcutWanted || app.mAbort || app.mBossKeyEnabled || app.mAppAutoStart);
  EXPECT_TRUE(app.mPromptTitle == L"提示");
  EXPECT_TRUE(app.mCleanCachePrompt == L"确定清理游戏缓存数据吗？");
  EXPECT_TRUE(app.mExitPrompt == L"是否确定退出微端？");
  EXPECT_TRUE(app.mVipLineText == L"VIP专线");
  EXPECT_TRUE(app.mBossKeyPrompt == L"设置的老板键太简单，请至少使用Ctrl，Alt或Shift中的一个键");
  EXPECT_TRUE(app.mSameServerPrompt == L"当前服与要切换的服一致，继续将导致游戏界面刷新，请确认是否继续？");
  for (_dword slot = 0; slot < 7; ++slot) EXPECT_EQ(nullptr, app.GetWindow(slot));
  // The lengths are unsigned, so a sum of zero means that each list is empty.
  EXPECT_EQ(0u, app.mPages.Length() + app.mLoaderParams.Length() + app.mFrameURLs.Length() + app.mQuietURLs.Length());
}

TEST(LauncherApp, SecondInstanceIsReportedAndTakesOver) {
  QarnoTest::LogCapture log;
  {
    QarnoLauncherApp first;
    QarnoLauncherApp second;
    // One report from two constructions: the first object found the pointer null, the second did
    // not.
    EXPECT_EQ(1u, log.Count(L"sSingleton == _null", 2));
    EXPECT_EQ(&second, QarnoLauncherApp::sSingleton);
  }
  // Locals are destroyed in reverse, so second goes before first; the pointer must be null after
  // both.
  EXPECT_EQ(nullptr, QarnoLauncherApp::sSingleton);
}

TEST(LauncherApp, TeardownDeletesOnlyTheWindowsInSlots) {
  sDeleted.clear();
  QarnoLauncherApp::WindowDeleter deleter = QarnoLauncherApp::sDeleteWindow;
  QarnoLauncherApp::sDeleteWindow = RecordDelete;
  // Made-up addresses will do, because RecordDelete stores the pointer without following it.
  FrameWindow* frame = reinterpret_cast<FrameWindow*>(0x1000);
  FrameWindow* copying = reinterpret_cast<FrameWindow*>(0x6000);
  {
    QarnoLauncherApp app;
    EXPECT_TRUE(app.SetWindow(QarnoLauncherApp::_FRAME_WIN, frame));
    EXPECT_TRUE(app.SetWindow(QarnoLauncherApp::COPYING_WIN, copying));
    EXPECT_FALSE(app.SetWindow(7, frame));  // slots end at 6
    EXPECT_EQ(nullptr, app.GetWindow(7));
    // The hall library is unloaded with the object.
    ASSERT_TRUE(app.mHallModule.Load(QarnoTest::TestLoaderPath().c_str()));
  }
  // Restored only after the scope above has closed, since the destructor calls the deleter there.
  QarnoLauncherApp::sDeleteWindow = deleter;
  // Asserted rather than expected, as the lines below index both elements.
  ASSERT_EQ(2u, sDeleted.size());
  EXPECT_EQ(frame, sDeleted[0]);
  EXPECT_EQ(copying, sDeleted[1]);
  // A null handle means that nothing in the process still holds the library loaded.
  EXPECT_EQ(nullptr, ::GetModuleHandleW(QarnoTest::TestLoaderPath().c_str()));
}
