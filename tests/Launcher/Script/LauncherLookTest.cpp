// One larger launcher script that builds a complete look (Scripts/look.lua),
// checked as a player sees it: the first frame window (layered, as the
// start-up code makes it) and the main window with its custom caption,
// created afterwards as the controller creates it; pixels read from the
// screen, real mouse hover and clicks, and a screenshot of each.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LauncherScriptSupport.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Controller/MicroClient.h"
#include "Launcher/Windows/MainWindow.h"
#include "Support/WindowPixels.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

// The skin's colours (Skin/make-skin.py).
enum : uint32_t {
  _FRAME_BG = 0x204080, _BUTTON = 0xC03030, _BUTTON_HOVER = 0x30C030, _CLOSE_INNER = 0x101010,
  _PROGRESS_FULL = 0xF0D000, _PROGRESS_EMPTY = 0x606060, _CAPTION_LEFT = 0x402000, _CAPTION_MIDDLE = 0x604020,
  _CAPTION_RIGHT = 0x806040, _ITEM = 0xA000A0, _ITEM_HOVER = 0xFF80FF, _CAPTION_BUTTON = 0x00FF00,
  _BORDER = 0x3366CC,
};

std::vector<_dword> sCommands;
void RecordCommand(_dword id, StringPtr, StringPtr) { sCommands.push_back(id); }

class LauncherLook : public LauncherScriptTest {
 public:
  void SetUp() override {
    LauncherScriptTest::SetUp();
    // Clicks reach script buttons through the controller's button hook.
    FrameWindow::sButtonHook = &MicroClient::FrameButton;
    sCommands.clear();
    mMain = new MainWindow();
    mMain->mOnCommand = &RecordCommand;
    mApp->mMainWindow = mMain;
    // As the start-up code does before the scripts run.
    FrameWindow* first = new FrameWindow(QarnoLauncherApp::_FRAME_WIN);
    ASSERT_TRUE(first->Create(mApp->mTitle, 0, 0, 800, 600, FrameWindow::_LAYERED));
  }
  void TearDown() override {
    LauncherScriptTest::TearDown();
    delete mMain;
    FrameWindow::sButtonHook = nullptr;
    Pump(0);
  }
  double Global(const char* name) { return mManager->GetGlobal(nullptr, name).GetValue().mDouble; }
  // A window-relative point on the screen.
  POINT OnScreen(HWND window, int x, int y) {
    RECT r;
    ::GetWindowRect(window, &r);
    POINT p = {r.left + x, r.top + y};
    return p;
  }

  GdiplusSession mGdiplus;
  MainWindow* mMain = nullptr;
};

TEST_F(LauncherLook, TheScriptBuildsTheFrameWindowAndTheMainWindowAsThePlayerSeesThem) {
  Run(L"look.lua");
  EXPECT_TRUE(mApp->mTitle == L"Qarno Online");

  // ---- the first frame window ----
  FrameWindow* frame = mApp->GetWindow(QarnoLauncherApp::_FRAME_WIN);
  ASSERT_NE(frame, nullptr);
  HWND fw = frame->mHandle;
  ::ShowWindow(fw, SW_SHOW);
  FrameWindow::SetProgress(frame, 0.5f);
  frame->Paint();
  Pump(100);
  Pixels shot = CaptureScreenOf(fw);
  SaveScreenshot(shot, L"script-look-frame");
  ASSERT_EQ(shot.width, 400);
  ASSERT_EQ(shot.height, 300);
  EXPECT_EQ(shot.Rgb(30, 120), (uint32_t) _FRAME_BG);
  EXPECT_EQ(shot.Rgb(384, 16), (uint32_t) _CLOSE_INNER);
  EXPECT_EQ(shot.Rgb(200, 212), (uint32_t) _BUTTON);
  // Half the bar filled: the filled image's first 100 columns, then the
  // empty image's.
  EXPECT_EQ(shot.Rgb(110, 262), (uint32_t) _PROGRESS_FULL);
  EXPECT_EQ(shot.Rgb(195, 262), (uint32_t) _PROGRESS_FULL);
  EXPECT_EQ(shot.Rgb(205, 262), (uint32_t) _PROGRESS_EMPTY);
  EXPECT_EQ(shot.Rgb(240, 262), (uint32_t) _PROGRESS_EMPTY);
  // The title label writes in white on the background.
  EXPECT_GT(shot.Count(0xFFFFFF, 20, 20, 380, 60), 20);

  // The play button under the mouse, then clicked.
  POINT play = OnScreen(fw, 200, 212);
  MouseTo(play.x, play.y);
  frame->Paint();
  Pump(50);
  EXPECT_EQ(CaptureScreenOf(fw).Rgb(180, 205), (uint32_t) _BUTTON_HOVER);
  MouseButton(true);
  MouseButton(false);
  EXPECT_EQ(Global("played"), 1.0);
  MouseTo(play.x - 150, play.y + 60);  // off the button, before the frame goes
  ::ShowWindow(fw, SW_HIDE);

  // ---- the main window, made as the controller makes it ----
  ASSERT_TRUE(mMain->Create(mApp->mTitle, mApp->mWidth, mApp->mHeight, mApp->mWindowFlags, 80, 60));
  mApp->ApplyMenuRecords();
  HWND mw = mMain->mHandle;
  ::ShowWindow(mw, SW_SHOW);
  ::SetWindowPos(mw, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  Pump(50);
  ::SendMessageW(mw, WM_NCPAINT, 1, 0);
  Pixels main = CaptureWholeWindow(mw);
  SaveScreenshot(main, L"script-look-main");
  const int W = main.width, B = 3;
  ASSERT_EQ(W, 640);
  EXPECT_EQ(main.Rgb(1, 150), (uint32_t) _BORDER);
  EXPECT_EQ(main.Rgb(W - 2, 150), (uint32_t) _BORDER);
  EXPECT_EQ(main.Rgb(150, B + 58), (uint32_t) _CAPTION_LEFT);
  EXPECT_EQ(main.Rgb(300, B + 50), (uint32_t) _CAPTION_MIDDLE);
  EXPECT_EQ(main.Rgb(W - B - 60, B + 50), (uint32_t) _CAPTION_RIGHT);
  // Two caption buttons from the top-right corner, the close button first.
  EXPECT_EQ(main.Count(_CAPTION_BUTTON, W - B - 60, B, W - B, B + 20), 2 * 20 * 20);
  // Left items from menu left + B, each after the spacing: game, forum.
  EXPECT_EQ(main.Rgb(B + 8 + 4 + 20, B + 32 + 10), (uint32_t) _ITEM);
  EXPECT_EQ(main.Rgb(B + 8 + 4 + 40 + 4 + 20, B + 32 + 10), (uint32_t) _ITEM);
  // The right group's refresh item from W - menu right - B.
  EXPECT_EQ(main.Rgb(W - B - 8 - 4 - 20, B + 32 + 10), (uint32_t) _ITEM);
  // The title in white, right of the icon.
  EXPECT_GT(main.Count(0xFFFFFF, B + 8 + 24, B + 4, W / 2, B + 32), 10);

  // The game item under the mouse, then clicked: its command goes out.
  POINT game = OnScreen(mw, B + 8 + 4 + 20, B + 32 + 10);
  MouseTo(game.x, game.y);
  EXPECT_EQ(CaptureWholeWindow(mw).Rgb(B + 8 + 4 + 20, B + 32 + 10), (uint32_t) _ITEM_HOVER);
  SaveScreenshot(CaptureWholeWindow(mw), L"script-look-main-hover");
  MouseButton(true);
  MouseButton(false);
  ASSERT_FALSE(sCommands.empty());
  EXPECT_EQ(sCommands[0], 1000u);
}

}  // namespace
