// The stages of one pass of the stage loop, the callbacks every game page
// carries, the game window's callbacks and the switch of the game page.
//
// Design note: the stage road. The window of the launch mode shows the
// portal: the frame stage (mode 1) shows the first frame window with the
// parked game page over it and runs its loop until OnPageNavigated sees a
// quiet address (the game page) and ends it; the web stage (mode 0) shows
// the game page in the main window; the local-loader stage (mode 2) has
// no page and sets the loader source itself. A quiet address puts the pass
// into stage 1, and ParamTick, the idle function of the main-window
// loops, waits for the page's parameters, sets up the loader and ends the
// loop (stage 2). The game stage then moves the page into the main window,
// makes the game window a child of the page's innermost browser window
// and drives the loader with GameIdle until a WM_QUIT ends the pass. A
// refresh, log-off or server change goes through SwitchLocation, which
// chooses the launch mode of the next pass.
#include "Launcher/Controller/MicroClient.h"

#include "Common/Log.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Pages/WebBrowserHost.h"
#include "Launcher/Pages/WebWindow.h"
#include "Platform/MessageLoop.h"
#include "Platform/TrayIcon.h"

namespace Qarno {
namespace MicroClient {

// The controller's callbacks and browser switches of a game page.
static void AdoptGamePage(WebWindow* page) {
  page->mOnNavigate = OnPageLoad;
  page->mOnNavigated = OnPageNavigated;
  page->mOnReady = OnPageReady;
}

static void ClearGamePageSwitches(WebWindow* page) {
  for (const wchar_t* letter = L"amsc"; *letter != 0; ++letter) WebBrowserHost::ClearSwitch(page->mHost, *letter);
}

static void ShowAndPaint(HWND window) {
  if (window == _null) return;
  ::ShowWindow(window, SW_SHOW);
  ::UpdateWindow(window);
}

void InstallCallbacks() {
  WindowRecord& game = Platform::GetGameWindowRecord();
  game.mOnCreated = OnGameWindowCreated;
  game.mOnDestroyed = OnGameWindowDestroyed;
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app != _null && app->mMainWindow != _null) {
    app->mMainWindow->mMessageHook = MainWindowHook;
    app->mMainWindow->mOnCommand = OnCommand;
  }
  FrameWindow::sMessageHook = FrameHook;
  FrameWindow::sButtonHook = FrameButton;
}

bool CreateMainWindow() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  MainWindow* record = app != _null ? app->mMainWindow : _null;
  if (record == _null) return false;
  if (record->mHandle != _null) return true;
  int x = (::GetSystemMetrics(SM_CXSCREEN) - app->mWidth) / 2;
  int y = (::GetSystemMetrics(SM_CYSCREEN) - app->mHeight) / 2;
  if (!record->Create(app->mTitle, app->mWidth, app->mHeight, app->mWindowFlags, x, y)) return false;
  Platform::SetWindowIcon(record->mHandle);
  app->ApplyMenuRecords();
  Platform::AddTrayIcon(record->mHandle, app->mTitle);
  if (app->mBossKeyEnabled) Platform::SetHotKey(record->mHandle, (_word) app->mBossKey);
  return true;
}

void RunFrameStage() {
  Log::Trace(L"[MC] Show frame window, %d, %d", (int) sGamePageFound, (int) sRefreshCount);
  if (!sGamePageFound) {
    sFrameShown = true;
    HWND frame = sFrameWindow != _null ? sFrameWindow->mHandle : _null;
    if (frame != _null) {
      ::ShowWindow(frame, SW_SHOW);
      sFrameWindow->Redraw();
    }
    HWND main = GetMainWindow();
    if (main != _null) ::ShowWindow(main, SW_HIDE);
    if (sCurrentPage != _null) {
      if (sCurrentPage->mKind != WebWindow::_KIND_POPUP && sFrameWindow != _null)
        FrameWindow::PlaceChild(sFrameWindow, sCurrentPage->mHandle);
      sCurrentPage->Show();
    }
    if (frame != _null) ::SetFocus(frame);
    if (sRefreshCount == 0) RunMessageLoop(frame, _null, true);
    if (!sGamePageFound && sRefreshCount == 0) {
      Log::Trace(L"[MC] Show frame window return, %d, %d", 0, 0);
      return;
    }
  }
  if (!CreateMainWindow()) return;
  if (sGamePageFound || sRefreshCount > 0) {
    Log::Trace(L"[MC] No game window, continue loop main window.");
    RunMessageLoop(GetMainWindow(), ParamTick, true);
  }
}

void RunWebStage() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  Log::Trace(L"[MC] Show web window");
  if (GetMainWindow() == _null) {
    if (!CreateMainWindow()) return;
    WebWindow* page = app->ShowPage(GetMainWindow(), QarnoLauncherApp::_PARKED_PAGE, L"", OnPageLoad, true);
    if (page != _null) {
      AdoptGamePage(page);
      ClearGamePageSwitches(page);
      Log::Trace(L"[MC] Show page at: %ls", app->mGameURL.GetData());
      if (page->mHost != _null) WebBrowserHost::Navigate(page->mHost, app->mGameURL.GetData());
    }
  }
  HWND main = GetMainWindow();
  ShowAndPaint(main);
  WebWindow* page = app->FindParkedPage();
  if (page != _null) {
    if (Platform::IsMinimized(main)) ::ShowWindow(main, SW_RESTORE);
    RECT client;
    ::GetClientRect(main, &client);
    ::MoveWindow(page->mHandle, 0, 0, client.right, client.bottom, TRUE);
    page->Show();
  }
  RunMessageLoop(main, ParamTick, true);
}

void SetupLocalLoader() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (!CreateMainWindow()) return;
  ShowAndPaint(GetMainWindow());
  LoaderHost::SetSource(String(L"local:\\\\") + app->mLocalLoader, L"");
  LoaderHost::SetupFolder(app->mUseCurrentPath ? StringPtr(L"") : StringPtr(app->mAppName), app->mAppSize, false);
  for (_dword i = 0; i < app->mLoaderParams.Length(); ++i)
    if (app->mLoaderParams[i].Length() > 0) LoaderHost::AddParam(L"", app->mLoaderParams[i]);
}

// The deepest first descendant of a window (the window itself without one).
static HWND InnermostWindow(HWND window) {
  for (HWND child = ::GetWindow(window, GW_CHILD); child != _null; child = ::GetWindow(window, GW_CHILD))
    window = child;
  return window;
}

void RunGameStage() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  Log::Trace(L"[MC] Show game window, game stage %d, mc type %d", sGameStage, app->mLaunchMode);
  if (sGameStage != _STAGE_GAME && app->mLaunchMode != QarnoLauncherApp::_LAUNCH_LOCAL) return;
  if (!CreateMainWindow()) {
    Log::Trace(L"[MC] Create main window fail");
    return;
  }
  sGamePageFound = false;
  sFrameShown = false;
  if (sFrameWindow != _null && sFrameWindow->mHandle != _null) ::ShowWindow(sFrameWindow->mHandle, SW_HIDE);
  HWND main = GetMainWindow();
  ShowAndPaint(main);
  if (app->mWindowFlags & QarnoLauncherApp::_WF_MAXIMIZED) ::ShowWindow(main, SW_MAXIMIZE);
  RECT client;
  ::GetClientRect(main, &client);
  const int width = client.right, height = client.bottom;

  HWND host = main;
  if (sCurrentPage != _null) {
    HWND page = sCurrentPage->mHandle;
    sCurrentPage->Hide();
    ::SetWindowLongW(page, GWL_STYLE, WS_CHILD | WS_VISIBLE);
    ::SetWindowLongW(page, GWL_EXSTYLE, 0);
    ::SetParent(page, main);
    // The frame follows the new style only when told (the page had the
    // caption and sizing frame of the frame window's page until now).
    ::SetWindowPos(page, _null, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    AdoptGamePage(sCurrentPage);
    host = InnermostWindow(page);
  }
  HWND game = GetGameWindow();
  if (game == _null) {
    Platform::CreateMainWindow(L"", host, 0, 0, width, height);
  } else if (LoaderHost::Prepare(game) != 0) {
    LoaderHost::Load();
  }
  if (sCurrentPage != _null) {
    sCurrentPage->LogShow(L"Show", 1);
    sCurrentPage->mShown = true;
    ::ShowWindow(sCurrentPage->mHandle, SW_SHOW);
  }
  game = GetGameWindow();
  if (game != _null) {
    ShowAndPaint(game);
    ::SetFocus(game);
  }
  sRefreshCount = 0;
  RunMessageLoop(main, GameIdle, false);
}

void OnPageNavigated(WebWindow* page) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (sFrameWindow != _null && sFrameWindow->mChild != _null && sFrameWindow->mHandle != _null &&
      ::IsWindowVisible(sFrameWindow->mHandle)) {
    sFrameWindow->mFollowChild = true;
    FrameWindow::PlaceChild(sFrameWindow, sFrameWindow->mChild);
  }
  String address = page->GetURL();
  if (address.Length() == 0) return;
  const bool quiet = StartsWithAny(address, app->mQuietURLs);
  if (!quiet && !sGamePageFound) page->Show();
  if (address == sFoundGameURL) return;
  if (quiet && sGameStage != _STAGE_GAME) {
    Log::Trace(L"[MC] Found game url, %ls", address.GetData());
    sGameStage = _STAGE_WAIT_PARAMS;
  }
  sFoundGameURL = address;
  HWND main = GetMainWindow();
  if (main != _null && ::IsWindowVisible(main)) return;
  if (app->mLaunchMode != QarnoLauncherApp::_LAUNCH_FRAME) return;
  if (StartsWithAny(address, app->mFrameURLs)) return;
  if (!sGamePageFound && quiet) {
    sCurrentPage = page;
    sGamePageFound = true;
    Platform::PostQuit();
  }
}

void OnPageLoad(WebWindow* page) {
  if (page == sCurrentPage) return;
  Log::Trace(L"[MC] Onload called");
  page->Hide();
}

void OnPageReady(WebWindow* page) {
  (void) page;
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app != _null && app->mMainWindow != _null) app->mMainWindow->mShowLogo = false;
}

void SwitchLocation(StringPtr address, bool restart) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  String target = address.GetData();  // the text may belong to the page deleted below
  Log::Trace(L"[MC] Switch location to: %ls, restart %d", target.GetData(), (int) restart);
  sParamWaitTick = 0;
  WebWindow* page = app->FindParkedPage();
  if (page == _null) return;
  if (restart) {
    HWND parent = ::GetParent(page->mHandle);
    RECT r = {0, 0, 0, 0};
    ::GetWindowRect(page->mHandle, &r);
    ::MapWindowPoints(_null, parent, reinterpret_cast<POINT*>(&r), 2);
    // The game window lives inside the page: end the game through its
    // record (loader shut down first) before the page takes the window
    // along, so that no frame is driven into a destroyed window.
    HWND game = GetGameWindow();
    if (game != _null && ::IsChild(page->mHandle, game)) {
      sParamWaitTick = 0;
      Platform::GetGameWindowRecord().DestroyWindow();
    }
    app->DeletePage(page->mHandle);
    sCurrentPage = _null;
    page = new WebWindow(WebWindow::_KIND_CHILD, parent, r.left, r.top, r.right - r.left, r.bottom - r.top);
    AdoptGamePage(page);
    ClearGamePageSwitches(page);
    app->ParkPage(page);
  }
  if (page->mHost != _null) WebBrowserHost::Navigate(page->mHost, target.GetData());
  if (page->GetURL() == target) {
    app->mLaunchMode = QarnoLauncherApp::_LAUNCH_WEB;
    return;
  }
  if (StartsWithAny(target, app->mFrameURLs)) {
    Log::Trace(L"[MC] Switching to frame url %ls", target.GetData());
    app->mLaunchMode = QarnoLauncherApp::_LAUNCH_FRAME;
    sGameStage = _STAGE_NONE;
    sRefreshCount = 0;
  } else {
    app->mLaunchMode = QarnoLauncherApp::_LAUNCH_WEB;
  }
}

bool OnGameWindowCreated() {
  if (LoaderHost::Prepare(GetGameWindow()) != 0) LoaderHost::Load();
  return true;
}

void OnGameWindowDestroyed() { LoaderHost::Shutdown(); }

}  // namespace MicroClient
}  // namespace Qarno
