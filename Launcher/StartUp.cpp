// WinMain's body: the start-up steps in their order, then the stage loop
// and the shutdown (Launcher/StartUp.h).
//
// Design note. Every step runs unless its condition says otherwise, and no
// step reports failure to the user: a missing or failing script, a folder
// that cannot be made or a file that cannot be written leaves that step's
// effect out and start-up goes on. Without a script manager (its
// allocation failed) the steps that need one are left out. Work that this
// build does not contain yet is named by a "[MC] Skipped:" trace line in
// its step, so a run's log tells what it did not do.
#include <windows.h>
#include <objbase.h>

#include "Launcher/StartUp.h"

#include "Common/Log.h"
#include "Launcher/BrowserPlugin.h"
#include "Launcher/FrameWindow.h"
#include "Launcher/MainWindow.h"
#include "Launcher/QarnoLauncherApp.h"
#include "Platform/LogFiles.h"
#include "Platform/System.h"
#include "Platform/TrayIcon.h"
#include "Platform/Window.h"
#include "Script/IScriptManager.h"
#include "Script/LuaScriptManager.h"

namespace Qarno {

namespace {

void LogSkipped(const wchar_t* what) { Log::Trace(L"[MC] Skipped: %ls (not in this build yet)", what); }

}  // namespace

int MicroClient::Main(const char* commandLine, MainWindow* mainWindow) {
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
    LogSkipped(L"the script classes _Launcher and _LauncherButton and the global _launcher");
    RegisterScriptFunctions(scripts);
    scripts->Startup();
  }

  // 6. Environment of this process (and of everything it starts).
  Platform::SetEnvironment(L"[MICRO-CLIENT]", 1);
  Platform::SetEnvironment(L"[QARNO-3D]", 0);

  // 7. The first frame window, before any script ran; then the callbacks
  // that tie the windows to the controller.
  FrameWindow* frame = CreateFirstFrameWindow(app);
  LogSkipped(L"the controller's window callbacks and frame-window hooks");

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

  // 14. The upgrade stage.
  LogSkipped(L"the upgrade stage (check, copy or delete)");

  // 15. Install-file migration, the program's copy in the data folder,
  // the user options.
  LogSkipped(L"the install-file migration, the self-copy and the user options");

  // 16. Frame-mode extras.
  if (app->mLaunchMode == QarnoLauncherApp::_LAUNCH_FRAME && frame->mHandle != _null) {
    Platform::SetWindowIcon(frame->mHandle);
    ::SetWindowTextW(frame->mHandle, app->mTitle.GetData());
    LogSkipped(L"the frame page's navigation and the hall download");
  }

  // 17. Splash end.
  if (splash != _null) EndSplash(app, splash);

  // 18. The stage loop, then the shutdown.
  RunStageLoop(app);
  return Shutdown(app, scripts);
}

void MicroClient::RunStageLoop(QarnoLauncherApp*) {
  LogSkipped(L"the stage loop (the micro-client stages)");
}

int MicroClient::Shutdown(QarnoLauncherApp* app, IScriptManager* scripts) {
  // 1. Main window, tray icon, hot key.
  MainWindow* mainWindow = app->mMainWindow;
  if (mainWindow != _null && mainWindow->mHandle != _null) {
    Platform::RemoveTrayIcon(mainWindow->mHandle);
    Platform::SetHotKey(mainWindow->mHandle, 0);
    mainWindow->DestroyWindow();
  }
  // 2. Pages: the controller's current page first, then all the others.
  LogSkipped(L"the controller's current page");
  app->DeleteAllPages();
  // 3. The plug-in window when the user exits with a plug-in unregistered.
  LogSkipped(L"the plug-in window at exit");
  // 4. The first frame window's window (the object stays with the settings).
  FrameWindow* frame = app->GetWindow(QarnoLauncherApp::_FRAME_WIN);
  if (frame != _null && frame->mHandle != _null) {
    if (frame->mOnDestroyed != _null) frame->mOnDestroyed();
    ::DestroyWindow(frame->mHandle);
    frame->mHandle = _null;
  }
  // 5. IM and video windows.
  LogSkipped(L"the IM and video windows' teardown");
  // 6. The script manager.
  if (scripts != _null) {
    scripts->Shutdown();
    scripts->Release();
  }
  // 7. OLE, initialised by the web windows and the shell services.
  ::CoUninitialize();
  return 0;
}

}  // namespace Qarno
