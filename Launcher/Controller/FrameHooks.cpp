// The frame windows' shared message hook and button hook: closing the
// launcher's first window, the plug-in windows and the splash, the prompt
// window's answer, the plug-in setup, and the hall program once it is
// downloaded.
#include "Launcher/Controller/MicroClient.h"

#include "Common/Log.h"
#include "Launcher/Net/DownloadedProgram.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Net/McState.h"
#include "Launcher/Script/QarnoLauncherButton.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/Shell.h"

namespace Qarno {
namespace MicroClient {

// The plug-in windows and the splash end the launcher when closed.
static bool EndsLauncher(_dword slot) {
  return slot == QarnoLauncherApp::PLUGIN_WIN || slot == QarnoLauncherApp::PLUGIN2_WIN ||
         slot == QarnoLauncherApp::COPYING_WIN;
}

// Runs at the start of FrameHook, so the frame windows' own messages drive the polling. The
// address is cleared whether or not the program then starts.
static void StartHallWhenDownloaded(QarnoLauncherApp* app) {
  if (!McState::PollHallDownload()) return;
  app->mHallURL = L"";
  // Checked by the trust decision and started by its full path, quoted.
  if (!StartDownloadedProgram(L"hall.exe", app->mHallArgs, false)) Log::Failure(L"[MC] Hall not started");
}

static void SetupPlugin(QarnoLauncherApp* app) {
  FrameWindow* plugin = app->GetWindow(QarnoLauncherApp::PLUGIN_WIN);
  if (plugin != _null && plugin->mHandle != _null) ::ShowWindow(plugin->mHandle, SW_HIDE);
  // With a plug-in address the downloaded setup is run; without one, the program mExeName is run
  // elevated to register itself.
  bool started = app->mPluginURL.Length() > 0 ? StartDownloadedProgram(L"qarnosetup.exe", L"-s", true)
                                              : Platform::RunElevated(app->mExeName, L"/regserver");
  // The second plug-in window takes over only after a successful start. A failed start, or no such
  // window, ends the launcher, leaving sExitCode as it was.
  FrameWindow* next = app->GetWindow(QarnoLauncherApp::PLUGIN2_WIN);
  if (started && next != _null && next->mHandle != _null) {
    ::ShowWindow(next->mHandle, SW_SHOW);
    next->Redraw();
  } else {
    Platform::PostQuit();
  }
}

// Returns true for the closes and the plug-in setup it has dealt with. Other messages, the
// prompt's answer included, go on to the visibility check at the end and give false.
bool FrameHook(FrameMessage* message) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return false;
  StartHallWhenDownloaded(app);
  FrameWindow* frame = message->mFrame;
  switch (message->mMessage) {
    case WM_CLOSE:
      if (frame == _null) return false;
      if (EndsLauncher(frame->mSlot)) {
        Platform::PostQuit();
        // Sets these closes apart from a confirmed exit of the first window, which leaves
        // sExitCode alone.
        sExitCode = _EXIT_RESTART;
      } else if (frame->mSlot == QarnoLauncherApp::_FRAME_WIN) {
        if (ConfirmExit(frame->mHandle, L"")) Platform::PostQuit();
      } else {
        ::ShowWindow(frame->mHandle, SW_HIDE);
      }
      // True even when the user refuses to exit, so the refused close counts as dealt with and the
      // window stays.
      return true;
    case MSG_CONFIRM:
      AnswerPrompt(message->mWParam);
      break;
    case MSG_SETUPPLUGIN:
      SetupPlugin(app);
      return true;
    default:
      break;
  }
  HWND main = GetMainWindow();
  HWND first = sFrameWindow != _null ? sFrameWindow->mHandle : _null;
  // The main window and the first frame window must not be seen together: once sFrameShown is set,
  // any message that gets here while both are visible hides the main one.
  if (main != _null && first != _null && sFrameShown && ::IsWindowVisible(main) && ::IsWindowVisible(first)) {
    Log::Trace(L"[MC] !!!!!!Mainwindow 0x%x shown when frame 0x%x shown, hide main msg 0x%x(0x%x,0x%x)",
               (_dword) (UINT_PTR) main, (_dword) (UINT_PTR) first, message->mMessage, message->mWParam,
               message->mLParam);
    ::ShowWindow(main, SW_HIDE);
  }
  return false;
}

// Applies the same slot rules as WM_CLOSE in FrameHook, so a change to one belongs in the other. A
// null frame ends it for every kind, script buttons included.
void FrameButton(_dword kind, _dword data, FrameWindow* frame) {
  if (frame == _null) return;
  switch (kind) {
    case Qarno::FrameButton::_CLOSE:
      if (EndsLauncher(frame->mSlot)) {
        Platform::PostQuit();
        sExitCode = _EXIT_RESTART;
      } else if (frame->mSlot == QarnoLauncherApp::_FRAME_WIN) {
        if (ConfirmExit(frame->mHandle, L"")) ::SendMessageW(frame->mHandle, WM_CLOSE, 0, 0);
      } else {
        ::ShowWindow(frame->mHandle, SW_HIDE);
      }
      return;
    case Qarno::FrameButton::_MINIMIZE:
      ::ShowWindow(frame->mHandle, SW_SHOWMINIMIZED);
      return;
    default:
      // Any kind other than close and minimize is a script button, told apart by its data alone.
      QarnoLauncherButton::Click(data);
      return;
  }
}

}  // namespace MicroClient
}  // namespace Qarno
