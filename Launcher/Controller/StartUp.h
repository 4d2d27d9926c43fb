// The launcher program's entry and end: what WinMain runs.
//
// Main runs the start-up steps in their order (command line, plug-ins,
// script manager and the script interface, environment, first frame
// window, the two scripts, abort, splash, start with Windows, data folder,
// log routing, upgrade stage, migration and user options, frame-mode
// extras, splash end), then the stage loop until the exit code is set, then
// the shutdown, and answers the process exit code: 1 when the scripts
// aborted, else 0. The static objects that exist before it (Launcher/
// StaticOrder.h) are the program's; their teardowns run after it returns.
// UI thread only: everything here runs on the process's first thread.
//
// Files: StartUp.cpp (Main, the steps in order), StartUpSteps.cpp (the
// steps' helpers), StageLoop.cpp (the stage loop and its reset),
// Shutdown.cpp, ScriptLog.cpp (the script functions "_info" and "print"). The start
// folder (sStartFolder, step 1) is declared with the upgrade stages that
// read it (Launcher/Controller/Upgrade.h).
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class FrameWindow;
class IScriptManager;
class MainWindow;
class QarnoLauncherApp;

namespace MicroClient {

// WinMain's body; `commandLine` is the wide command line past the program
// name (what wWinMain receives), `mainWindow` the program's static
// main-window record.
int Main(const wchar_t* commandLine, MainWindow* mainWindow);

// The native function behind the global script functions "_info" and
// "print": its arguments' texts joined with ", ", one trace line, verbatim.
void ScriptLog();

// ---- the steps' helpers (StartUpSteps.cpp) ----
// Step 1: mCmd (at most 1023 characters), mExeName and sStartFolder.
void StoreCommandLine(QarnoLauncherApp* app, const wchar_t* commandLine);
// Step 5 (the part the launcher owns): "_info" and "print".
void RegisterScriptFunctions(IScriptManager* scripts);
// Step 7: the first frame window in slot 0 (800 x 600 at the origin).
FrameWindow* CreateFirstFrameWindow(QarnoLauncherApp* app);
// Step 8: one script from the resource of that name, else the file of that
// name in the current folder; `packed` passes the bytes through the
// compressed-block decoder first. False when it was found nowhere.
bool RunStartupScript(IScriptManager* scripts, StringPtr name, bool packed);
// Step 10: the splash of slot 6 shown and painted (null without one).
FrameWindow* ShowSplash(QarnoLauncherApp* app);
// Step 12: the data folder chosen, created and made current.
void EnterDataFolder(QarnoLauncherApp* app);
// Step 17: the splash at 1.0, 50 ms, then gone from slot 6.
void EndSplash(QarnoLauncherApp* app, FrameWindow* splash);

// ---- after start-up (StageLoop.cpp) ----
// The outer loop: one pass per visit of the portal while the exit code is 0.
void RunStageLoop(QarnoLauncherApp* app);
// The end of a pass: stage, flags, side download, IM and video windows,
// loader and game window reset; the game page parked again; the windows
// hidden; the main window's server-data caption items cleared.
void ResetStage(QarnoLauncherApp* app);
// Deletes the IM and then the video window, clearing both pointers.
void DeleteControllerWindows();
// The shutdown steps (Shutdown.cpp); answers the exit code of a normal
// end (0).
int Shutdown(QarnoLauncherApp* app, IScriptManager* scripts);

}  // namespace MicroClient
}  // namespace Qarno
