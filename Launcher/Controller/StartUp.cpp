// WinMain's body: the start-up steps in their order, then the stage loop
// and the shutdown (Launcher/Controller/StartUp.h).
//
// Design note. Every step runs unless its condition says otherwise, and no
// step reports failure to the user: a missing or failing script, a folder
// that cannot be made or a file that cannot be written leaves that step's
// effect out and start-up goes on. Without a script manager (its
// allocation failed) the steps that need one are left out.
#include <windows.h>

#include "Launcher/Controller/StartUp.h"

#include "Common/Log.h"
#include "Launcher/Services/BrowserPlugin.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/Net/McState.h"
#include "Launcher/Controller/MicroClient.h"
#include "Launcher/Script/QarnoLauncher.h"
#include "Launcher/Script/QarnoLauncherButton.h"
#include "Launcher/Controller/Upgrade.h"
#include "Launcher/Pages/WebBrowserHost.h"
#include "Launcher/Pages/WebWindow.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/LogFiles.h"
#include "Platform/System.h"
#include "Platform/Window.h"
#include "Script/IScriptManager.h"
#include "Script/LuaScriptManager.h"

namespace Qarno {

int MicroClient::Main(const wchar_t* commandLine, MainWindow* mainWindow) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) {
    Log::Failure(L"[MC] No launcher settings: nothing to start");
    return 0;
  }

  // 1. Command line, program name, start folder.
  StoreCommandLine(app, commandLine);

  // 2. Browser plug-ins: the NPAPI plug-in, then the ActiveX control.
  InstallMissingPlugins();

  // 3. The main-window record.
  app->mMainWindow = mainWindow;

  // 4. The script manager; it enters itself in the engine registry.
  IScriptManager* scripts = GetEngine()->mScriptManager;
  if (scripts == _null) {
    new LuaScriptManager();
    scripts = GetEngine()->mScriptManager;
    if (scripts != _null) Log::Trace(L"[KL] Lua ScriptManager Created");
  }

  // 5. The script interface: classes, the global instance, the functions.
  if (scripts != _null) {
    QarnoLauncher::RegisterClass(scripts);
    QarnoLauncherButton::RegisterClass(scripts);
    scripts->CreateGlobalInstance(QarnoLauncher::_GLOBAL_NAME, QarnoLauncher::_CLASS_NAME);
    RegisterScriptFunctions(scripts);
    scripts->Startup();
  }

  // 6. Environment of this process (and of everything it starts).
  Platform::SetEnvironment(L"[MICRO-CLIENT]", 1);
  Platform::SetEnvironment(L"[QARNO-3D]", 0);

  // 7. The first frame window, before any script ran; then the callbacks
  // that tie the windows to the controller.
  FrameWindow* frame = CreateFirstFrameWindow(app);
  sFrameWindow = frame;
  InstallCallbacks();

  // 8. The scripts, from the program's resources or the start folder.
  RunStartupScript(scripts, L"config.lua", false);
  RunStartupScript(scripts, L"launcher.lua", true);

  // 9. Abort: nothing shown, no folder touched, no shutdown.
  if (app->mAbort) {
    if (scripts != _null) {
      scripts->Shutdown();
      scripts->Release();
    }
    return 1;
  }

  // 10. The splash the launcher script made.
  FrameWindow* splash = ShowSplash(app);

  // 11. Start with Windows.
  if (app->mAppAutoStart) Platform::SetAutoRun(Platform::GetModulePath(), app->mTitle);

  // 12. The data folder becomes the current folder.
  EnterDataFolder(app);

  // 13. Log routing from "mc.cfg" of the data folder.
  Log::RouteFromConfig();

  // 14. The upgrade stage; one that ends the launcher (a restart into the
  // next stage, a closed splash) goes straight to the shutdown, and the
  // splash stays until the process ends.
  switch (app->mUpgradeMode) {
    case QarnoLauncherApp::_UPGRADE_CHECK: CheckUpgrade(); break;
    case QarnoLauncherApp::_UPGRADE_COPY: CopyNewBuild(app->mUpgradePath); break;
    case QarnoLauncherApp::_UPGRADE_DELETE: DeleteOldBuild(app->mUpgradePath); break;
    default: break;
  }
  if (sExitCode != _EXIT_NONE) return Shutdown(app, scripts);

  // 15. Install-file migration (with a splash), the program's copy in the
  // data folder, the user options.
  if (splash != _null) RunMigration();
  InstallSelfCopy();
  LoadUserOptions();

  // 16. Frame-mode extras.
  if (app->mLaunchMode == QarnoLauncherApp::_LAUNCH_FRAME) {
    if (frame->mHandle != _null) {
      Platform::SetWindowIcon(frame->mHandle);
      ::SetWindowTextW(frame->mHandle, app->mTitle.GetData());
    }
    WebWindow* page = app->FindParkedPage();
    if (page != _null && page->mHost != _null) WebBrowserHost::Navigate(page->mHost, app->mFramePageURL.GetData());
    if (app->mHallURL.Length() != 0) McState::DownloadHall(app->mHallURL, L"hall.exe");
  }

  // 17. Splash end.
  if (splash != _null) EndSplash(app, splash);

  // 18. The stage loop, then the shutdown.
  if (sExitCode == _EXIT_NONE) RunStageLoop(app);
  return Shutdown(app, scripts);
}

}  // namespace Qarno
