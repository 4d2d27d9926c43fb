// The frame-window methods of `_Launcher` from real scripts, on real
// windows under the display: the window in its slot, its widgets, moving,
// the background and region, and script buttons clicked with the mouse,
// also after the script dropped the button object.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Controller/MicroClient.h"
#include "LauncherScriptSupport.h"
#include "Support/WindowPixels.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

class FrameScript : public LauncherScriptTest {
 public:
  void SetUp() override {
    LauncherScriptTest::SetUp();
    QarnoLauncherApp::sDeleteWindow = &FrameWindow::Delete;
    // Clicks reach script buttons through the controller's button hook.
    FrameWindow::sButtonHook = &MicroClient::FrameButton;
  }
  void TearDown() override {
    LauncherScriptTest::TearDown();
    FrameWindow::sButtonHook = nullptr;
  }
  // Clicks (down and up) at a client point of a frame window.
  void Click(FrameWindow* frame, int x, int y) {
    POINT p = {x, y};
    ::ClientToScreen(frame->mHandle, &p);
    MouseTo(p.x, p.y);
    MouseButton(true);
    MouseButton(false);
  }
  double Global(const char* name) { return mManager->GetGlobal(nullptr, name).GetValue().mDouble; }

  GdiplusSession mGdiplus;
};

TEST_F(FrameScript, AFrameWindowGetsItsWidgetsInItsSlot) {
  mApp->mBossKeyEnabled = true;
  mApp->mBossKey = 0x0341;  // Ctrl+A
  Variable r = Run(L"frame_window.lua");
  EXPECT_EQ(Field(r, L"button"), L"true");  // nil for an empty slot
  FrameWindow* frame = mApp->GetWindow(1);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->mHandle, nullptr);
  EXPECT_EQ(frame->mKind, 1);
  wchar_t title[64] = {};
  ::GetWindowTextW(frame->mHandle, title, 64);
  EXPECT_EQ(std::wstring(title), L"Servers");  // the second newFrameWin changed nothing
  RECT r1;
  ::GetWindowRect(frame->mHandle, &r1);
  EXPECT_EQ(r1.left, 120);
  EXPECT_EQ(r1.top, 130);
  EXPECT_EQ(r1.right - r1.left, 400);
  EXPECT_NE(frame->mBackground, nullptr);
  for (_dword slot = 2; slot < 7; ++slot) EXPECT_EQ(mApp->GetWindow(slot), nullptr);

  ASSERT_EQ(frame->mButtons.Length(), 2u);
  EXPECT_EQ(frame->mButtons[0].mKind, 0u);
  EXPECT_EQ(frame->mButtons[1].mKind, 1u);
  EXPECT_FALSE(frame->mButtons[0].mHand);
  EXPECT_EQ(frame->mButtons[0].mRect.left, 370);
  EXPECT_EQ(frame->mButtons[0].mRect.bottom, 26);
  ASSERT_EQ(frame->mLabels.Length(), 2u);
  EXPECT_TRUE(frame->mLabels[0].mText == L"当前服务器");
  EXPECT_EQ(frame->mLabels[0].mAlignment, 1u);
  EXPECT_EQ(frame->mLabels[1].mFontHeight, 16);
  EXPECT_EQ(frame->mLabels[1].mColor, 0xFFFF00u);
  EXPECT_EQ(frame->mLabels[1].mRect.right, 220);
  ASSERT_EQ(frame->mProgressBars.Length(), 1u);
  EXPECT_EQ(frame->mProgressBars[0].mProgress, 0.0f);
  EXPECT_EQ(frame->mProgressBars[0].mAlignment, 2u);
  ASSERT_EQ(frame->mComboBoxes.Length(), 1u);
  EXPECT_EQ(frame->mComboBoxes[0].mId, 3u);
  EXPECT_EQ(frame->mComboBoxes[0].mValue1, 11u);
  EXPECT_EQ(frame->mComboBoxes[0].mValue2, 12u);
  EXPECT_EQ(::GetParent(frame->mComboBoxes[0].mControl), frame->mHandle);
  ASSERT_EQ(frame->mCheckBoxes.Length(), 1u);
  EXPECT_TRUE(frame->GetCheckBox(4));  // the boss key's enabled state
  ASSERT_EQ(frame->mHotkeyBoxes.Length(), 1u);
  EXPECT_EQ(frame->GetHotKey(5), 0x0341u);  // the boss key
  EXPECT_EQ(frame->mHotkeyBoxes[0].mValue1, 21u);
}

TEST_F(FrameScript, ARegionShapesTheWindowAndItPaintsNormally) {
  Run(L"region.lua");
  FrameWindow* frame = mApp->GetWindow(0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->mKind, 1);
  HRGN shape = ::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(::GetWindowRgn(frame->mHandle, shape), ERROR);
  EXPECT_TRUE(::PtInRegion(shape, 10, 10));
  EXPECT_TRUE(::PtInRegion(shape, 350, 250));
  EXPECT_FALSE(::PtInRegion(shape, 350, 50));
  ::DeleteObject(shape);
  EXPECT_EQ(::GetWindowLongPtrW(frame->mHandle, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
}

TEST_F(FrameScript, ADroppedScriptButtonStillClicksUntilItsFrameWindowGoes) {
  Run(L"user_button.lua");
  EXPECT_EQ(Global("kind"), 30.0);
  FrameWindow* frame = mApp->GetWindow(0);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->mButtons.Length(), 1u);
  EXPECT_EQ(frame->mButtons[0].mKind, 2u);
  EXPECT_TRUE(frame->mButtons[0].mHand);
  ::ShowWindow(frame->mHandle, SW_SHOW);
  ::UpdateWindow(frame->mHandle);
  // The script's last reference is gone and collected; the frame's holds.
  _dword deletions = ScriptObject::sDeletions;
  Collect();
  EXPECT_EQ(ScriptObject::sDeletions, deletions);
  Click(frame, 130, 112);
  EXPECT_EQ(Global("clicks"), 1.0);
  Click(frame, 110, 104);
  EXPECT_EQ(Global("clicks"), 2.0);

  // The frame window goes: the button is given back and collected.
  FrameWindow::Delete(frame);
  EXPECT_EQ(mApp->GetWindow(0), nullptr);
  Collect();
  EXPECT_EQ(ScriptObject::sDeletions, deletions + 1);
}

TEST_F(FrameScript, AButtonHeldAtExitGoesWithItsFrameWindow) {
  Run(L"user_button.lua");
  // As at exit: the script manager goes first (with `_launcher`, not with
  // the held button), the frame windows with the settings singleton after.
  mManager->Release();
  mManager = nullptr;
  _dword deletions = ScriptObject::sDeletions;
  delete mApp;
  mApp = nullptr;
  EXPECT_EQ(ScriptObject::sDeletions, deletions + 1);
}

}  // namespace
