// The command callback of the main window's menu entries and caption
// items, the exit question, the prompt window's answers and the tray and
// boss-key toggle.
#include "Launcher/Controller/MicroClient.h"

#include "Common/Log.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Pages/WebWindow.h"
#include "Platform/Shell.h"
#include "Platform/TrayIcon.h"

namespace Qarno {
namespace MicroClient {

// A true answer leaves posting the quit to the caller. The message box settles the question inside
// this call; the prompt window answers false at once, and a later yes reaches AnswerPrompt, which
// sets _EXIT_USER and posts the quit itself.
bool ConfirmExit(HWND owner, StringPtr exitURL) {
  if (sExitCode == _EXIT_USER || sExitCode == _EXIT_RESTART) return true;
  // The message box runs its own message loop, so a second WM_CLOSE can arrive while it is open.
  // This state stops a second box.
  if (sExitCode == _EXIT_ASKING) return false;
  // With an exit address the exit becomes a change of page. sExitCode is left alone, so the
  // caller's quit ends the pass with the launch mode SwitchLocation chose and not with _EXIT_USER.
  if (exitURL.Length() > 0) {
    SwitchLocation(exitURL, false);
    return true;
  }
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app->GetWindow(QarnoLauncherApp::_PROMPT_WIN) != _null) {
    app->ShowFrameWindow(QarnoLauncherApp::_PROMPT_WIN, 0, 0, true, L"", app->mExitPrompt,
                         QarnoLauncherApp::_PROMPT_EXIT);
    return false;
  }
  // When the frame window asks, the box is owned by the page placed over it, if there is one.
  if (sFrameWindow != _null && owner == sFrameWindow->mHandle && sFrameWindow->mChild != _null)
    owner = sFrameWindow->mChild;
  sExitCode = _EXIT_ASKING;
  int answer = ::MessageBoxW(owner, app->mExitPrompt.GetData(), app->mTitle.GetData(), MB_YESNO | MB_ICONQUESTION);
  // MessageBoxW answers 0 when it could not show the box. That counts as yes, so the launcher can
  // still be closed.
  if (answer == IDYES || answer == 0) {
    sExitCode = _EXIT_USER;
    return true;
  }
  // Without this reset each later exit request would be refused as still being asked.
  sExitCode = _EXIT_NONE;
  return false;
}

// The slot only names the window to hide; mPendingPrompt tells which question was answered. It is
// cleared at the end, so a repeated answer starts nothing.
void AnswerPrompt(_dword slot) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (slot >= QarnoLauncherApp::_WINDOW_SLOTS) {
    Log::Trace(L"[MC] Refused prompt answer of slot %u", slot);
    return;
  }
  HideFrameWindows(slot, slot);
  switch (app->mPendingPrompt) {
    case QarnoLauncherApp::_PROMPT_EXIT:
      sExitCode = _EXIT_USER;
      Platform::PostQuit();
      break;
    case QarnoLauncherApp::_PROMPT_CLEAN_CACHE:
      app->CleanCacheFiles();
      break;
    case QarnoLauncherApp::_PROMPT_REFRESH:
      OnCommand(IDM_QARNO_REFRESH, L"", L"");
      break;
    default:
      break;
  }
  app->mPendingPrompt = QarnoLauncherApp::_PROMPT_NONE;
}

// The direction comes from whether the main window is visible at the moment, not from a stored
// flag. While the frame window is on screen the call does nothing.
void ToggleLauncher(bool boss) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (sFrameWindow != _null && sFrameWindow->mHandle != _null && ::IsWindowVisible(sFrameWindow->mHandle)) return;
  HWND main = GetMainWindow();
  if (main != _null && ::IsWindowVisible(main)) {
    if (boss) Platform::RemoveTrayIcon(main);
    ::ShowWindow(main, SW_HIDE);
    if (sIMWindow != _null) {
      // Visibility must be noted before Hide, since afterwards it would read as false and the IM
      // window would not come back with the launcher.
      sIMWindow->mWasVisible = sIMWindow->mHandle != _null && ::IsWindowVisible(sIMWindow->mHandle);
      sIMWindow->Hide();
    }
    if (sVideoWindow != _null) {
      // The video window is freed, not just hidden, so the pointer has to be cleared for the tests
      // elsewhere.
      DeleteWebWindow(sVideoWindow);
      sVideoWindow = _null;
    }
    HideFrameWindows(QarnoLauncherApp::_SERVER_WIN, QarnoLauncherApp::COPYING_WIN);
    return;
  }
  if (main == _null) return;
  if (boss) Platform::AddTrayIcon(main, app->mTitle);
  ::ShowWindow(main, SW_SHOW);
  ::UpdateWindow(main);
  // SW_SHOW leaves a minimized window minimized, so it needs a restore as well.
  if (Platform::IsMinimized(main)) ::ShowWindow(main, SW_RESTORE);
  if (sIMWindow != _null && sIMWindow->mWasVisible) sIMWindow->Show();
  if (sVideoWindow != _null && sVideoWindow->mWasVisible) sVideoWindow->Show();
}

// Without a visible game window and a loaded module only the page is reloaded. Otherwise the way
// depends on the launch mode and on whether the page has reported logindone.
static void Refresh(QarnoLauncherApp* app) {
  HWND game = GetGameWindow();
  if (game == _null || !::IsWindowVisible(game) || LoaderHost::sHost.mModule == _null) {
    app->ReloadVisiblePage();
    return;
  }
  // GameIdle sets the count back to 0 on its next pass, so several clicks before that cause one
  // refresh.
  if (sRefreshCount > 0) return;
  ++sRefreshCount;
  if (app->mLaunchMode == QarnoLauncherApp::_LAUNCH_LOCAL) {
    Log::Trace(L"[MC] Refresh, re-initializing");
    // The old module is shut down before the source is set again; the existing game window is then
    // prepared for the new load.
    LoaderHost::Shutdown();
    SetupLocalLoader();
    if (LoaderHost::Prepare(game) != 0) LoaderHost::Load();
  } else if (!sLoginDone) {
    WebWindow* page = app->FindParkedPage();
    // The address is read first because the restart deletes this page. Without a page it is empty,
    // and SwitchLocation returns early.
    String address = page != _null ? page->GetURL() : String();
    Log::Trace(L"[MC] Refresh %ls", address.GetData());
    SwitchLocation(address, true);
    Platform::PostQuit();
  } else {
    Log::Trace(L"[MC] Send msg to game, %d, %d, %d", (int) WM_QARNO_GAMEREFRESH, 1, 0);
    WindowMessage refresh = {WM_QARNO_GAMEREFRESH, 1, 0};
    LoaderHost::SendMessage(&refresh);
  }
}

// The drop-down window under the caption item `IDM_QARNO_DROPDOWN`.
static void ToggleDropDown(QarnoLauncherApp* app) {
  FrameWindow* dropDown = app->GetWindow(QarnoLauncherApp::_SERVER_WIN);
  RECT item;
  if (dropDown == _null || app->mMainWindow == _null || !app->mMainWindow->GetCaptionItemRect(IDM_QARNO_DROPDOWN, item))
    return;
  // mX works as a distance to the left of the item's right edge: with item.right 600 and mX 150
  // the window opens at x 450. The current mPendingPrompt is handed back, so no new question is
  // named.
  app->ShowFrameWindow(QarnoLauncherApp::_SERVER_WIN, item.right - dropDown->mX, item.bottom, false, L"", L"",
                       app->mPendingPrompt);
}

// Listed ids are launcher commands and 0 opens the argument through the shell. Any other id is
// taken as a page number for ShowPage, so a new command needs its own case.
void OnCommand(_dword id, StringPtr text, StringPtr argument) {
  (void) text;
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  HWND main = GetMainWindow();
  HWND game = GetGameWindow();
  const bool local = app->mLaunchMode == QarnoLauncherApp::_LAUNCH_LOCAL;
  switch (id) {
    case IDM_QARNO_GAME:
      if (local && game != _null) {
        ::ShowWindow(game, SW_SHOW);
        ::UpdateWindow(game);
      }
      app->ShowPage(main, QarnoLauncherApp::_PARKED_PAGE, L"", OnPageReady, !local);
      if (game != _null) ::SetFocus(game);
      return;
    case IDM_QARNO_REFRESH:
      Refresh(app);
      return;
    case IDM_QARNO_SHORTCUT:
      app->CreateShortcut(argument, L"");
      return;
    case IDM_QARNO_CLEAN:
      if (app->GetWindow(QarnoLauncherApp::_PROMPT_WIN) != _null) {
        app->ShowFrameWindow(QarnoLauncherApp::_PROMPT_WIN, 0, 0, true, L"", app->mCleanCachePrompt,
                             QarnoLauncherApp::_PROMPT_CLEAN_CACHE);
      } else if (::MessageBoxW(main, app->mCleanCachePrompt.GetData(), app->mPromptTitle.GetData(), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        app->CleanCacheFiles();
      }
      return;
    case IDM_QARNO_CLOSE:
      Log::Trace(L"[MC] Exit to %ls", app->mExitURL.GetData());
      // False may only mean that the prompt window is now open; in that case AnswerPrompt posts
      // the quit.
      if (ConfirmExit(main, app->mExitURL)) Platform::PostQuit();
      return;
    case IDM_QARNO_MAX:
      if (main != _null && !Platform::IsMaximized(main)) ::ShowWindow(main, SW_MAXIMIZE);
      return;
    case IDM_QARNO_RESTORE:
      if (main != _null && Platform::IsMaximized(main)) ::ShowWindow(main, SW_RESTORE);
      return;
    case IDM_QARNO_MIN:
      HideFrameWindows(QarnoLauncherApp::_SERVER_WIN, QarnoLauncherApp::_PROMPT_WIN);
      if (sIMWindow != _null) sIMWindow->Hide();
      if (main != _null) ::ShowWindow(main, SW_SHOWMINIMIZED);
      return;
    case IDM_QARNO_TRAY:
      ToggleLauncher(false);
      return;
    case IDM_QARNO_IM:
      OpenIMWindow(argument, app->mVipLineText, false);
      return;
    case IDM_QARNO_DROPDOWN:
    case IDM_QARNO_USER:
      ToggleDropDown(app);
      return;
    case IDM_QARNO_BOSS:
      app->ShowFrameWindow(QarnoLauncherApp::BOSS_WIN, 0, 0, false, L"", L"", app->mPendingPrompt);
      return;
    case 0:
      if (argument.Length() > 0) Platform::ShellOpen(argument);
      return;
    default:
      // In local mode the game window is hidden to make room for the page, and loses the focus so
      // that keys no longer reach it. IDM_QARNO_GAME shows it again.
      if (local && game != _null) {
        ::ShowWindow(game, SW_HIDE);
        ::SetFocus(_null);
      }
      app->ShowPage(main, (int) id, argument, OnPageLoad, true);
      return;
  }
}

}  // namespace MicroClient
}  // namespace Qarno
