// The shutdown steps, in their order (Launcher/Controller/StartUp.h). After them
// WinMain returns and the exit handlers tear the static objects down in
// the reverse order of their construction (Launcher/App/StaticOrder.h).
#include <windows.h>
#include <objbase.h>

#include "Launcher/Controller/StartUp.h"

#include "Launcher/Services/BrowserPlugin.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/Controller/MicroClient.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Pages/WebWindow.h"
#include "Platform/MessageLoop.h"
#include "Platform/TrayIcon.h"
#include "Script/IScriptManager.h"

namespace Qarno {

int MicroClient::Shutdown(QarnoLauncherApp* app, IScriptManager* scripts) {
  // 1. Main window, tray icon, hot key.
  MainWindow* mainWindow = app->mMainWindow;
  if (mainWindow != _null && mainWindow->mHandle != _null) {
    Platform::RemoveTrayIcon(mainWindow->mHandle);
    Platform::SetHotKey(mainWindow->mHandle, 0);
    mainWindow->DestroyWindow();
  }
  // 2. Pages: the controller's current page first, then all the others.
  if (sCurrentPage != _null) {
    app->DeletePage(sCurrentPage->mHandle);
    sCurrentPage = _null;
  }
  app->DeleteAllPages();
  // 3. The plug-in window when the user exits with a plug-in unregistered;
  // its close button ends the loop.
  FrameWindow* plugin = app->GetWindow(QarnoLauncherApp::PLUGIN_WIN);
  if (!ArePluginsRegistered() && sExitCode == _EXIT_USER && plugin != _null && plugin->mHandle != _null) {
    ::ShowWindow(plugin->mHandle, SW_SHOW);
    plugin->Redraw();
    FrameWindow* frame = app->GetWindow(QarnoLauncherApp::_FRAME_WIN);
    if (frame != _null && frame->mHandle != _null) RunMessageLoop(frame->mHandle, _null, true);
  }
  // 4. The first frame window's window (the object stays with the settings).
  FrameWindow* frame = app->GetWindow(QarnoLauncherApp::_FRAME_WIN);
  if (frame != _null && frame->mHandle != _null) {
    if (frame->mOnDestroyed != _null) frame->mOnDestroyed();
    ::DestroyWindow(frame->mHandle);
    frame->mHandle = _null;
  }
  // 5. IM and video windows (still there when the stage loop never ran).
  DeleteControllerWindows();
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
