// The main window as a person sees it: real windows under the display,
// real non-client and mouse messages, pixels read back from the window.
#include "MainWindowFixture.h"

#include "Launcher/Graphics/MemoryImage.h"
#include "Platform/MainThread.h"
#include "Support/LogCapture.h"

using namespace Qarno;
using namespace MainWindowTest;

namespace {

class MainWindowCreate : public MainWindowFixture {};
class MainWindowFrame : public MainWindowFixture {};
class MainWindowMenu : public MainWindowFixture {};

bool sCreatedAnswer = true;
int sCreatedCalls = 0;
bool OnCreated() { return ++sCreatedCalls, sCreatedAnswer; }

RECT WindowRect(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return r;
}
RECT ClientOnScreen(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  MapWindowPoints(w, HWND_DESKTOP, (POINT*) &r, 2);
  return r;
}

}  // namespace

TEST_F(MainWindowCreate, FlagsGiveTheirStyles) {
  struct Case {
    _dword flags;
    bool custom;
    DWORD style, notStyle, exStyle;
  } cases[] = {
      {0x71, false, WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME, WS_POPUP, 0},
      // The custom caption takes the system buttons away.
      {0x71, true, WS_CAPTION | WS_THICKFRAME, WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, 0},
      {0x00, false, WS_POPUP | WS_THICKFRAME, WS_CAPTION | WS_SYSMENU, 0},
      {0x81, false, WS_CAPTION, WS_THICKFRAME | WS_SYSMENU, 0},
      {0x0D, false, WS_CAPTION, 0, WS_EX_APPWINDOW | WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
      {0x09, false, WS_CAPTION, 0, WS_EX_TOPMOST},
  };
  for (const Case& c : cases) {
    MainWindow record;
    if (c.custom) record.SetCaptionImages(Image(L"CAP_LEFT"), Image(L"CAP_MIDDLE"), Image(L"CAP_RIGHT"));
    ASSERT_TRUE(record.Create(L"styles", 300, 200, c.flags, 10, 10)) << std::hex << c.flags;
    LONG style = GetWindowLongW(record.mHandle, GWL_STYLE);
    LONG ex = GetWindowLongW(record.mHandle, GWL_EXSTYLE);
    EXPECT_EQ(style & c.style, (LONG) c.style) << std::hex << c.flags << " custom " << c.custom;
    EXPECT_EQ(style & c.notStyle, 0) << std::hex << c.flags << " custom " << c.custom;
    EXPECT_EQ(ex & c.exStyle, (LONG) c.exStyle) << std::hex << c.flags;
    EXPECT_EQ(record.mResizable, (c.flags & 0x80) == 0);
    EXPECT_EQ(GetEngine()->mWindow, &record);
  }
  EXPECT_EQ(GetEngine()->mWindow, nullptr);  // each record cleared its slot
}

TEST_F(MainWindowCreate, MovesToTheRequestedOuterRectangleAndLogsIt) {
  QarnoTest::LogCapture log;
  ASSERT_TRUE(mWin->Create(L"moved", 640, 480, 0x71, 30, 20));
  RECT r = WindowRect(window());
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 640);
  EXPECT_EQ(r.bottom - r.top, 480);
  wchar_t line[128];
  swprintf(line, 128, L"[MC] Move main window 0x%x at creation to 30, 20, 640, 480", (unsigned) (uintptr_t) window());
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], line);
  EXPECT_EQ(lines[1], std::wstring(line) + L" done");
  EXPECT_EQ(Platform::GetMainThreadId(), GetCurrentThreadId());
  wchar_t cls[64];
  GetClassNameW(window(), cls, 64);
  EXPECT_STREQ(cls, L"Qarno Main Window");
}

TEST_F(MainWindowCreate, LeftInPlaceWithTheMaximiseFlagTheClientGetsTheSize) {
  QarnoTest::LogCapture log;
  ASSERT_TRUE(mWin->Create(L"kept", 500, 300, 0x171, 30, 20));
  EXPECT_EQ(log.Count(L"Move main window"), 0u);
  RECT c;
  GetClientRect(window(), &c);
  EXPECT_EQ(c.right, 500);
  EXPECT_EQ(c.bottom, 300);
}

TEST_F(MainWindowCreate, FailsForAChildAndWhenTheCallbackRefuses) {
  EXPECT_FALSE(mWin->Create(L"child", 100, 100, 0x02, 0, 0));  // no parent
  EXPECT_EQ(mWin->mHandle, nullptr);
  mWin->mOnCreated = OnCreated;
  sCreatedAnswer = false;
  sCreatedCalls = 0;
  EXPECT_FALSE(mWin->Create(L"refused", 100, 100, 0x71, 0, 0));
  EXPECT_EQ(sCreatedCalls, 1);
  EXPECT_TRUE(IsWindow(mWin->mHandle));  // the owner destroys it
  sCreatedAnswer = true;
}

int sDestroyedCalls = 0;
void OnDestroyed() { ++sDestroyedCalls; }

// The system destroyed the window (an unhandled close): the record forgets
// it, so that its teardown calls no mOnDestroyed for a dead handle and the
// window can be made again. The game window, of the same class, going
// away leaves the main window's handle alone.
TEST_F(MainWindowCreate, AWindowGoneByItselfIsForgottenAndCanBeMadeAgain) {
  sDestroyedCalls = 0;
  mWin->mOnDestroyed = OnDestroyed;
  MakePlain();
  HWND first = window();
  SendMessageW(first, WM_CLOSE, 0, 0);
  ASSERT_FALSE(IsWindow(first));
  EXPECT_EQ(mWin->mHandle, nullptr);
  mWin->DestroyWindow();
  EXPECT_EQ(sDestroyedCalls, 0);
  Drain();

  MakePlain();
  HWND second = window();
  ASSERT_TRUE(IsWindow(second));
  ASSERT_TRUE(Platform::CreateMainWindow(L"", second, 0, 0, 200, 100));
  HWND game = Platform::GetGameWindowRecord().mHandle;
  Platform::GetGameWindowRecord().DestroyWindow();
  ASSERT_FALSE(IsWindow(game));
  EXPECT_EQ(mWin->mHandle, second);
  mWin->DestroyWindow();
  EXPECT_EQ(sDestroyedCalls, 1);
  EXPECT_FALSE(IsWindow(second));
}

TEST_F(MainWindowCreate, GameWindowMadeAfterTheMainWindowReachesItsHook) {
  MakePlain();
  ASSERT_TRUE(Platform::CreateMainWindow(L"", window(), 0, 0, 200, 100));
  HWND game = Platform::GetGameWindowRecord().mHandle;
  // The first registration fixed the procedure of the shared class.
  EXPECT_EQ(GetClassLongPtrW(game, GCLP_WNDPROC), (LONG_PTR) &MainWindow::WindowProc);
  sHookHandles = true;
  EXPECT_EQ(SendMessageW(game, WM_USER + 9, 7, 8), 0);
  ASSERT_TRUE(HookSaw(WM_USER + 9));
  EXPECT_EQ(sHooked.back().mWParam, 7u);
  EXPECT_EQ(sHooked.back().mLParam, 8);
  // The main window's own look stays its own: a game-window hit test is plain.
  mWin->SetCaptionImages(Image(L"CAP_LEFT"), Image(L"CAP_MIDDLE"), Image(L"CAP_RIGHT"));
  RECT g = WindowRect(game);
  EXPECT_EQ(SendMessageW(game, WM_NCHITTEST, 0, MAKELPARAM(g.left + 5, g.top + 5)), HTCLIENT);
  Platform::GetGameWindowRecord().DestroyWindow();
}

TEST_F(MainWindowFrame, PlainWindowKeepsTheSystemCaption) {
  MakePlain();
  RECT r = WindowRect(window());
  TITLEBARINFO tb = {sizeof(tb)};
  GetTitleBarInfo(window(), &tb);
  int y = (tb.rcTitleBar.top + tb.rcTitleBar.bottom) / 2;
  // The close box sits at the right of the title bar.
  LRESULT hit = SendMessageW(window(), WM_NCHITTEST, 0, MAKELPARAM(tb.rcTitleBar.right - 4, y));
  EXPECT_EQ(hit, HTCLOSE);
  EXPECT_EQ(SendMessageW(window(), WM_NCHITTEST, 0, MAKELPARAM((r.left + r.right) / 2, y)), HTCAPTION);
  // Right-click on the frame goes on to the system menu (here the hook
  // takes it, so that no menu opens during the test).
  sHookHandles = true;
  EXPECT_EQ(SendMessageW(window(), WM_NCRBUTTONDOWN, HTCAPTION, MAKELPARAM((r.left + r.right) / 2, y)), 0);
  EXPECT_TRUE(HookSaw(WM_NCRBUTTONDOWN));
}

TEST_F(MainWindowFrame, CustomCaptionHitTestsTheSystemButtonsAsCaptionAndHasNoSystemMenu) {
  // Made with the system buttons, then switched to the custom caption.
  MakePlain();
  TITLEBARINFO tb = {sizeof(tb)};
  GetTitleBarInfo(window(), &tb);
  int y = (tb.rcTitleBar.top + tb.rcTitleBar.bottom) / 2;
  LPARAM close = MAKELPARAM(tb.rcTitleBar.right - 4, y);
  ASSERT_EQ(SendMessageW(window(), WM_NCHITTEST, 0, close), HTCLOSE);
  mWin->SetCaptionImages(Image(L"CAP_LEFT"), Image(L"CAP_MIDDLE"), Image(L"CAP_RIGHT"));
  EXPECT_EQ(SendMessageW(window(), WM_NCHITTEST, 0, close), HTCAPTION);
  EXPECT_FALSE(HookSaw(WM_NCHITTEST));
  EXPECT_EQ(SendMessageW(window(), WM_NCRBUTTONDOWN, HTCAPTION, close), 1);
  EXPECT_EQ(SendMessageW(window(), WM_CONTEXTMENU, (WPARAM) window(), close), 1);
  EXPECT_FALSE(HookSaw(WM_NCRBUTTONDOWN));
  EXPECT_FALSE(HookSaw(WM_CONTEXTMENU));
}

TEST_F(MainWindowFrame, ClientStartsBelowTheBandWithTheBorderOnTheOtherSides) {
  mWin->mBorderWidth = 2;
  MakeCustom(400, 300);
  RECT w = WindowRect(window()), c = ClientOnScreen(window());
  int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
  EXPECT_EQ(c.left, w.left + 2);
  EXPECT_EQ(c.top, w.top + 60 + 2);
  EXPECT_EQ(c.right, w.right - 2);
  EXPECT_EQ(c.bottom, w.bottom + fx - 2 - fy);  // the bottom moves by the frame width
}

TEST_F(MainWindowFrame, MaximisedCoversTheWorkAreaWithTheBandAtItsTop) {
  mWin->mBorderWidth = 2;
  MakeCustom(400, 300);
  ShowWindow(window(), SW_MAXIMIZE);
  Drain();
  MONITORINFO mi = {sizeof(mi)};
  GetMonitorInfoW(MonitorFromWindow(window(), MONITOR_DEFAULTTOPRIMARY), &mi);
  int cx = GetSystemMetrics(SM_CXFRAME), cy = GetSystemMetrics(SM_CYFRAME);
  RECT w = WindowRect(window()), c = ClientOnScreen(window());
  EXPECT_EQ(w.left, mi.rcWork.left - cx);
  EXPECT_EQ(w.top, mi.rcWork.top - cy);
  EXPECT_EQ(w.right, mi.rcWork.right + cx);
  EXPECT_EQ(w.bottom, mi.rcWork.bottom + cy);
  EXPECT_EQ(c.top, mi.rcWork.top + 60);
  EXPECT_EQ(c.left, mi.rcWork.left);
  SaveScreenshot(Paint(), L"main-window-maximised");
}

TEST_F(MainWindowFrame, BandIsTiledFromTheImagesAndTheBorderSwapsRedAndBlue) {
  mWin->mBorderWidth = 3;
  mWin->mBorderColor = 0x3366CC;
  mWin->mTitleFont = L"Tahoma";
  mWin->mTitleColor = 0xFFFFFF;
  mWin->mMenuTop = 40;
  mWin->SetCaptionIcon(Image(L"ICON"));
  MakeCustom(403, 250);
  SetWindowTextW(window(), L"Qarno Title Text");
  QarnoTest::Pixels shot = Paint();
  SaveScreenshot(shot, L"main-window");
  const int W = 403, B = 3;
  ASSERT_EQ(shot.width, W);
  // Border: 0xRRGGBB reaches GDI with red and blue swapped, so it shows as given.
  EXPECT_EQ(shot.Rgb(1, 100), 0x3366CCu);
  EXPECT_EQ(shot.Rgb(W - 1, 100), 0x3366CCu);
  EXPECT_EQ(shot.Rgb(100, shot.height - 1), 0x3366CCu);
  EXPECT_EQ(shot.Rgb(100, 1), 0x3366CCu);
  // Left image at (B, B), 20 wide; icon at (B + 4, B + 4) over it.
  EXPECT_EQ(shot.Rgb(B, B + 30), (uint32_t) _RED);
  EXPECT_EQ(shot.Rgb(B + 19, B + 59), (uint32_t) _RED);
  EXPECT_EQ(shot.Count(_MAGENTA, B + 4, B + 4, B + 12, B + 12), 64);
  // Middle image tiled from B + 20: 5 green, 5 blue, again and again.
  for (int x = B + 20; x < W - B - 20; ++x) {
    uint32_t expected = ((x - B - 20) % 10) < 5 ? _GREEN : _BLUE;
    ASSERT_EQ(shot.Rgb(x, B + 55), expected) << "x " << x;
  }
  // Right image ends at W - B.
  EXPECT_EQ(shot.Rgb(W - B - 20, B + 30), (uint32_t) _YELLOW);
  EXPECT_EQ(shot.Rgb(W - B - 1, B + 30), (uint32_t) _YELLOW);
  // The title is written in white inside (icon + B + 8, B + 4, W - 2B, B + menu top).
  EXPECT_GT(shot.Count(0xFFFFFF, B + 8 + 8, B + 4, W - 2 * B, B + 40), 10);
  EXPECT_EQ(shot.Count(0xFFFFFF, 0, B + 41, W, B + 60), 0);
}

TEST_F(MainWindowFrame, InactiveActivationKeepsTheBandAndPaintsNothing) {
  MakeCustom();
  EXPECT_EQ(SendMessageW(window(), WM_NCACTIVATE, 0, 0), 1);
  EXPECT_EQ(SendMessageW(window(), WM_NCACTIVATE, 1, 0), 0);
  EXPECT_EQ(QarnoTest::CaptureWholeWindow(window()).Rgb(10, 10), (uint32_t) _RED);
}

TEST_F(MainWindowFrame, LogoIsCentredOnTheOuterSizeWhileAPageLoads) {
  MakeCustom(400, 300);
  mWin->mShowLogo = true;
  mWin->SetLogo(Image(L"LOGO"));
  Drain();
  QarnoTest::Pixels shot = QarnoTest::CaptureWholeWindow(window());
  SaveScreenshot(shot, L"main-window-logo");
  RECT w = WindowRect(window()), c = ClientOnScreen(window());
  int ox = c.left - w.left, oy = c.top - w.top;  // client origin in the window
  int x = 400 / 2 - 40 / 2, y = 300 / 2 - 20 / 2;  // in client coordinates
  EXPECT_EQ(shot.Count(_LOGO, ox + x, oy + y, ox + x + 40, oy + y + 20), 800);
  EXPECT_EQ(shot.Rgb(ox + x - 1, oy + y), 0xFFFFFFu);
  EXPECT_EQ(shot.Rgb(ox + 2, oy + 2), 0xFFFFFFu);
}

TEST_F(MainWindowFrame, MinimumTrackingSizeOnlyWhenBothAreSet) {
  MakePlain();
  struct Case {
    int w, h;
    bool applied;
  } cases[] = {{100, 0}, {0, 100}, {100, 100, true}};
  for (const Case& c : cases) {
    mWin->mMinWidth = c.w;
    mWin->mMinHeight = c.h;
    MINMAXINFO info = {};
    info.ptMinTrackSize = {1, 1};
    SendMessageW(window(), WM_GETMINMAXINFO, 0, (LPARAM) &info);
    EXPECT_EQ(info.ptMinTrackSize.x, c.applied ? 100 : 1) << c.w << "x" << c.h;
    EXPECT_EQ(info.ptMinTrackSize.y, c.applied ? 100 : 1) << c.w << "x" << c.h;
  }
}

TEST_F(MainWindowFrame, DoubleClickAboveTheItemRowMaximisesAndRestores) {
  mWin->mBorderWidth = 2;
  mWin->mMenuTop = 20;
  MakeCustom();
  RECT w = WindowRect(window());
  // In the item row (below window top + border + menu top): nothing.
  EXPECT_EQ(SendMessageW(window(), WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(w.left + 100, w.top + 23)), 0);
  EXPECT_FALSE(IsZoomed(window()));
  EXPECT_EQ(SendMessageW(window(), WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(w.left + 100, w.top + 22)), 0);
  EXPECT_TRUE(IsZoomed(window()));
  Drain();
  w = WindowRect(window());
  SendMessageW(window(), WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(w.left + 100, w.top + 5));
  Drain();
  EXPECT_FALSE(IsZoomed(window()));
}

TEST_F(MainWindowMenu, RecordsBecomeTheMenuBarAndCommandsGoOutByAll32Bits) {
  MakePlain();
  mApp->AddMenuRecord(5, L"Home", L"http://home/", 0, false, false);
  mApp->AddMenuRecord(6, L"", L"caption", (_dword) -1, true, true);  // a caption item's
  mApp->AddMenuRecord(0x12345, L"Help", L"help-arg", 0, true, false);
  mApp->AddMenuRecord(7, L"", L"", 300, false, false);
  mApp->ApplyMenuRecords();
  EXPECT_EQ(mApp->mMenuRecords.Length(), 0u);
  HMENU menu = GetMenu(window());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  MENUITEMINFOW info = {sizeof(info), MIIM_FTYPE | MIIM_ID};
  ASSERT_TRUE(GetMenuItemInfoW(menu, 1, TRUE, &info));
  EXPECT_EQ(info.wID, 0x12345u);
  EXPECT_TRUE(info.fType & MFT_RIGHTJUSTIFY);
  ASSERT_TRUE(GetMenuItemInfoW(menu, 2, TRUE, &info));
  EXPECT_TRUE(info.fType & MFT_BITMAP);
  EXPECT_EQ(mWin->mCommands.Length(), 3u);

  SendMessageW(window(), WM_COMMAND, 0x12345, 0);
  SendMessageW(window(), WM_COMMAND, 0x10005, 0);  // not 5: all 32 bits count
  SendMessageW(window(), WM_COMMAND, 6, 0);        // caption-only: never a command
  SendMessageW(window(), WM_COMMAND, 5, 0);
  ASSERT_EQ(sCommands.size(), 2u);
  EXPECT_EQ(sCommands[0].id, 0x12345u);
  EXPECT_EQ(sCommands[0].text, L"Help");
  EXPECT_EQ(sCommands[0].argument, L"help-arg");
  EXPECT_EQ(sCommands[1].id, 5u);
  EXPECT_EQ(sCommands[1].argument, L"http://home/");
}

TEST_F(MainWindowMenu, UnhandledCloseReleasesAndQuitsOnlyWithAMenuBar) {
  MakeCustom();
  mWin->AddCaptionItem(1, L"", 0, Image(L"ITEM"), Image(L""), Image(L""), false, 3, L"", 0, Image(L""), Image(L""));
  // Handled by the hook: nothing happens.
  sHookHandles = true;
  SendMessageW(window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window()));
  EXPECT_FALSE(Drain());
  // Unhandled without a menu bar: the items and images stay.
  sHookHandles = false;
  HWND w = window();
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(Drain());
  EXPECT_EQ(mWin->mLeftItems.Length(), 1u);
  EXPECT_NE(mWin->mCaptionLeft, nullptr);
  EXPECT_EQ(mWin->mHandle, nullptr) << "the record forgets the window";

  // With a menu bar: everything is released.
  MakeCustom();
  mWin->AddMenuItem(0, 9, L"Exit", L"", false);
  w = window();
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Drain());
  EXPECT_EQ(mWin->mMenu, nullptr);
  EXPECT_EQ(mWin->mLeftItems.Length(), 0u);
  EXPECT_EQ(mWin->mCommands.Length(), 0u);
  EXPECT_EQ(mWin->mCaptionLeft, nullptr);
  EXPECT_EQ(mWin->mCaptionIcon, nullptr);
  EXPECT_FALSE(mWin->IsCustomCaption());
  EXPECT_EQ(mWin->mHandle, nullptr);
}

TEST(MemoryImage, EmptyBytesGiveNoImageUndecodableOnesAnImageThatDrawsNothing) {
  Buffer empty;
  EXPECT_EQ(LoadImageFromMemory(empty), nullptr);
  Buffer garbage;
  garbage.Assign("not a picture at all", 20, true);
  Gdiplus::Image* bad = LoadImageFromMemory(garbage);
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->GetWidth(), 0u);
  EXPECT_EQ(bad->GetHeight(), 0u);
  EXPECT_FALSE(HasPicture(bad));
  // Drawing it changes nothing.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
  SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, 8, 8, WHITENESS);
  {
    Gdiplus::Graphics g(dc);
    g.DrawImage(bad, 0, 0, 8, 8);
  }
  EXPECT_EQ(GetPixel(dc, 4, 4) & 0xFFFFFF, 0xFFFFFFu);
  DeleteDC(dc);
  DeleteObject(bitmap);
  ReleaseDC(nullptr, screen);
  delete bad;
  Gdiplus::Image* good = LoadImageFromMemory(Image(L"LOGO"));
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(ImageWidth(good), 40);
  EXPECT_EQ(ImageHeight(good), 20);
  delete good;
}

TEST_F(MainWindowFrame, UndecodableCaptionImagesTurnTheCaptionOnAndDrawNothing) {
  Buffer garbage;
  garbage.Assign("\x89PNG broken", 11, true);
  mWin->SetCaptionImages(garbage, garbage, garbage);
  EXPECT_TRUE(mWin->IsCustomCaption());
  MakePlain();  // asks for the system menu and both boxes
  // The custom caption is on: no system buttons, and a band 0 pixels high,
  // so the client area starts at the window's top, not below a title bar.
  LONG style = GetWindowLongW(window(), GWL_STYLE);
  EXPECT_EQ(style & (WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX), 0);
  RECT w = WindowRect(window()), c = ClientOnScreen(window());
  EXPECT_EQ(c.top, w.top);
  EXPECT_EQ(c.left, w.left);
  // Nothing is drawn: the non-client paint leaves a filled window as it was.
  Drain();
  HDC dc = GetWindowDC(window());
  RECT all = {0, 0, w.right - w.left, w.bottom - w.top};
  HBRUSH fill = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  FillRect(dc, &all, fill);
  DeleteObject(fill);
  ReleaseDC(window(), dc);
  SendMessageW(window(), WM_NCPAINT, 1, 0);
  QarnoTest::Pixels shot = QarnoTest::CaptureWholeWindow(window());
  ASSERT_EQ(shot.width, all.right);
  EXPECT_EQ(shot.Count(0x123456, 0, 0, shot.width, shot.height), shot.width * shot.height);
}
