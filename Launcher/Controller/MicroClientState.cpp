// The controller's statics and the small helpers its files share.
#include "Launcher/Controller/MicroClient.h"

#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/App/StaticOrder.h"

namespace Qarno {
namespace MicroClient {

FrameWindow* sFrameWindow = _null;
WebWindow* sCurrentPage = _null;
WebWindow* sIMWindow = _null;
WebWindow* sVideoWindow = _null;
bool sLoginDone = false;
bool sResizing = false;
bool sGamePageFound = false;
bool sFrameShown = false;
_dword sRefreshCount = 0;
int sExitCode = _EXIT_NONE;
int sGameStage = _STAGE_NONE;
_dword sParamWaitTick = 0;
String sFoundGameURL QARNO_STATIC_ORDER(5);

HWND GetMainWindow() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  return app != _null && app->mMainWindow != _null ? app->mMainWindow->mHandle : _null;
}

HWND GetGameWindow() { return Platform::GetGameWindowRecord().mHandle; }

bool StartsWithAny(StringPtr address, const Array<String>& prefixes) {
  for (_dword i = 0; i < prefixes.Length(); ++i)
    if (prefixes[i].Length() > 0 && address.StartsWith(prefixes[i], 1)) return true;
  return false;
}

void HideFrameWindows(_dword first, _dword last) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  for (_dword slot = first; app != _null && slot <= last; ++slot) {
    FrameWindow* frame = app->GetWindow(slot);
    if (frame != _null && frame->mHandle != _null) ::ShowWindow(frame->mHandle, SW_HIDE);
  }
}

}  // namespace MicroClient
}  // namespace Qarno
