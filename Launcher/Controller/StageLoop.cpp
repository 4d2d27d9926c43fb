// The stage loop: one pass per visit of the portal, until an exit code is
// set (Launcher/Controller/StartUp.h).
//
// Design note. A pass runs the stage window of the launch mode, then the
// game stage, then puts everything back for the next pass. The web and
// local-loader stages need the main window; when it cannot be made they
// return at once, and the loop would repeat them without pumping a
// message or sleeping: such a pass ends the launcher with a failure line
// (exit code 2, which shows no plug-in window) instead.
#include <windows.h>

#include "Launcher/Controller/StartUp.h"

#include "Common/Log.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/Net/McState.h"
#include "Launcher/Controller/MicroClient.h"
#include "Launcher/App/MicroClientMessages.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Pages/WebWindow.h"
#include "Platform/Window.h"

namespace Qarno {

namespace {

// The game page goes back to the first frame window (frame mode).
void ParkGamePage(QarnoLauncherApp* app) {
  using namespace MicroClient;
  WebWindow* page = app->FindParkedPage();
  if (app->mLaunchMode != QarnoLauncherApp::_LAUNCH_FRAME || page == _null || sFrameWindow == _null ||
      sFrameWindow->mHandle == _null)
    return;
  page->LogShow(L"Hide", 0);
  page->Hide();
  HWND window = page->mHandle;
  if (sFrameWindow->mKind == FrameWindow::_LAYERED) {
    ::SetParent(window, _null);
    ::SetWindowLongW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    ::SetWindowLongW(window, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    sFrameWindow->mChild = window;
  } else {
    ::SetWindowLongW(window, GWL_STYLE, WS_CHILD | WS_VISIBLE);
    ::SetWindowLongW(window, GWL_EXSTYLE, 0);
    ::SetParent(window, sFrameWindow->mHandle);
    sFrameWindow->mChild = _null;
  }
}

// The stages that cannot go on without the main window.
bool NeedsMainWindow(int launchMode) {
  return launchMode == QarnoLauncherApp::_LAUNCH_WEB || launchMode == QarnoLauncherApp::_LAUNCH_LOCAL;
}

}  // namespace

void MicroClient::RunStageLoop(QarnoLauncherApp* app) {
  while (sExitCode == _EXIT_NONE) {
    const int mode = app->mLaunchMode;
    switch (mode) {
      case QarnoLauncherApp::_LAUNCH_FRAME: RunFrameStage(); break;
      case QarnoLauncherApp::_LAUNCH_WEB: RunWebStage(); break;
      case QarnoLauncherApp::_LAUNCH_LOCAL: SetupLocalLoader(); break;
      default: break;
    }
    if (NeedsMainWindow(mode) && GetMainWindow() == _null && sExitCode == _EXIT_NONE) {
      Log::Failure(L"[MC] The main window cannot be created: the launcher ends");
      sExitCode = _EXIT_RESTART;
    }
    RunGameStage();
    ResetStage(app);
  }
}

void MicroClient::DeleteControllerWindows() {
  if (sIMWindow != _null) DeleteWebWindow(sIMWindow);
  sIMWindow = _null;
  if (sVideoWindow != _null) DeleteWebWindow(sVideoWindow);
  sVideoWindow = _null;
}

void MicroClient::ResetStage(QarnoLauncherApp* app) {
  sGameStage = _STAGE_NONE;
  sGamePageFound = false;
  sLoginDone = false;
  sFoundGameURL = String();
  McState::DeleteThread();
  DeleteControllerWindows();
  LoaderHost::Shutdown();
  WindowRecord& game = Platform::GetGameWindowRecord();
  if (game.mHandle != _null) {
    sParamWaitTick = 0;
    game.DestroyWindow();
  }

  ParkGamePage(app);

  HideFrameWindows(QarnoLauncherApp::_FRAME_WIN, QarnoLauncherApp::_WINDOW_SLOTS - 1);
  HWND main = GetMainWindow();
  if (app->mLaunchMode == QarnoLauncherApp::_LAUNCH_FRAME && main != _null) ::ShowWindow(main, SW_HIDE);

  MainWindow* record = app->mMainWindow;
  if (record != _null) {
    record->SetCaptionItem(IDM_QARNO_IM, L"", app->mVipLineText, 0);
    record->SetCaptionItem(IDM_QARNO_USER, L"", L"", 0);
    record->SetCaptionItem(IDM_QARNO_DROPDOWN, L"", L"", 0);
    record->SetCaptionItem(IDM_QARNO_SERVER, L"", L"", 0);
  }
}

}  // namespace Qarno
