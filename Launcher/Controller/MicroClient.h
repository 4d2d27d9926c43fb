// Qarno::MicroClient - the micro-client controller: process-wide statics
// and free functions that decide what the launcher shows and react to what
// the user, the page and the game ask.
//
// A pass of the stage loop shows the portal in the window of the launch
// mode (frame, web or none for a local loader), recognises the game page,
// waits for its parameters (ParamTick), then shows the game in the main
// window and drives it (GameIdle) until a WM_QUIT ends the pass. The
// main-window hook, the frame windows' shared hooks and the command
// callback turn window messages and clicks into exit questions, toggles,
// refreshes, log-offs and server changes.
//
// Files: MicroClientState.cpp (statics, the page trace line),
// MainWindowHook.cpp (the main window's message table and the _WM_INVOKE
// commands), FrameHooks.cpp (frame-window hook and button hook),
// MicroClientCommands.cpp (OnCommand, exit question, prompts, toggling),
// UserOptions.cpp ("mcconfig.ini"), MicroClientStages.cpp (stages, page
// callbacks, SwitchLocation), MicroClientIdle.cpp (ParamTick, GameIdle),
// ControllerWindows.cpp (IM and video windows, the server-data display).
//
// Ownership: the controller owns the IM and video windows and, at
// shutdown, deletes the current page; the page map owns every other page,
// the settings singleton the frame windows. UI thread only, no locks.
#pragma once

#include <windows.h>

#include "Common/Array.h"
#include "Common/Engine.h"
#include "Common/String.h"
#include "Common/Variable.h"
#include "Launcher/App/MicroClientMessages.h"
#include "Platform/Window.h"

namespace Qarno {

class FrameWindow;
class WebWindow;
struct FrameMessage;

// The call record a _WM_INVOKE may carry in lParam: the arguments, then
// where the answer goes.
struct InvokeCall {
  Array<Variable> mArguments;
  Variable* mResult;
};

// The record a WM_QARNO_HALLMSG points at.
struct HallRequest {
  _dword mFirst;
  _dword mSecond;
  const wchar_t* mText1;
  const wchar_t* mText2;
};

namespace MicroClient {

// sExitCode values.
enum { _EXIT_NONE = 0, _EXIT_USER = 1, _EXIT_RESTART = 2, _EXIT_ASKING = 3 };
// sGameStage values.
enum { _STAGE_NONE = 0, _STAGE_WAIT_PARAMS = 1, _STAGE_GAME = 2 };

extern FrameWindow* sFrameWindow;
extern WebWindow* sCurrentPage;
extern WebWindow* sIMWindow;
extern WebWindow* sVideoWindow;
extern bool sLoginDone;
extern bool sResizing;
extern bool sGamePageFound;
extern bool sFrameShown;
extern _dword sRefreshCount;
extern int sExitCode;
extern int sGameStage;
extern _dword sParamWaitTick;
extern String sFoundGameURL;

// ---- message handling ----
// The main window's hook: true = handled.
bool MainWindowHook(WindowMessage* message);
// Menu entries and caption items.
void OnCommand(_dword id, StringPtr text, StringPtr argument);
// The frame windows' shared hooks.
bool FrameHook(FrameMessage* message);
void FrameButton(_dword kind, _dword data, FrameWindow* frame);
// True when the exit goes on (now or already); false while or after asking.
bool ConfirmExit(HWND owner, StringPtr exitURL);
// The prompt window of `slot` answered yes (slots of 7 or more refused).
void AnswerPrompt(_dword slot);
// Hides or shows the launcher; `boss` also takes the tray icon along.
void ToggleLauncher(bool boss);
// The boss key in "mcconfig.ini" (8 bytes) of the current folder.
void LoadUserOptions();
void SaveUserOptions();

// ---- stages ----
// Ties the windows to the controller: the game-window record's created and
// destroyed callbacks, the main-window record's hook and command callback,
// and the frame windows' shared hooks.
void InstallCallbacks();
bool CreateMainWindow();
void RunFrameStage();
void RunWebStage();
void SetupLocalLoader();
void RunGameStage();
void SwitchLocation(StringPtr address, bool restart);
void OnPageNavigated(WebWindow* page);
void OnPageLoad(WebWindow* page);
void OnPageReady(WebWindow* page);
bool OnGameWindowCreated();
void OnGameWindowDestroyed();

// ---- idle functions ----
bool ParamTick(_dword elapsed);
bool GameIdle(_dword elapsed);

// ---- IM and video windows, server data ----
void OpenIMWindow(StringPtr address, StringPtr title, bool recreate);
bool OpenVideoWindow(int x, int y, int width, int height, StringPtr title, StringPtr address);
// Tears the window down and frees it; answers the (now freed) pointer.
WebWindow* DeleteWebWindow(WebWindow* window);
void PollServerData();
void ApplyServerData();

// ---- helpers shared by the controller's files ----
// The main window, 0 while there is none.
HWND GetMainWindow();
// The game window, 0 while there is none.
HWND GetGameWindow();
// The address begins with one of the prefixes (exact case; empty ones
// never match).
bool StartsWithAny(StringPtr address, const Array<String>& prefixes);
// Hides the frame windows of the window-table slots first to last.
void HideFrameWindows(_dword first, _dword last);

}  // namespace MicroClient
}  // namespace Qarno
