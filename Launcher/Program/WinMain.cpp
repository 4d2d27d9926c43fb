// The launcher program's entry point and the static objects that belong to
// the program alone: the settings singleton, the game-window teardown and
// the main-window record.
// Their places in the construction order are fixed by QARNO_STATIC_ORDER
// (Launcher/App/StaticOrder.h); the other ordered objects live with their
// classes in the library.
#include <windows.h>

#include <stdlib.h>

#include "Common/Engine.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Controller/StartUp.h"
#include "Launcher/App/StaticOrder.h"
#include "Platform/System.h"
#include "Platform/Window.h"

namespace {

// The settings singleton (its destructor deletes the frame windows and
// unloads the hall library).
Qarno::QarnoLauncherApp sSettings QARNO_STATIC_ORDER(2);

// The game window goes before the settings and the loader host at exit.
void TearDownGameWindow() {
  Qarno::GetEngine()->mWindow = _null;
  Qarno::Platform::GetGameWindowRecord().DestroyWindow();
}

struct GameWindowTeardown {
  GameWindowTeardown() { atexit(&TearDownGameWindow); }
} sGameWindowTeardown QARNO_STATIC_ORDER(3);

// The main-window record (its destructor destroys a window still there).
Qarno::MainWindow sMainWindow QARNO_STATIC_ORDER(4);

}  // namespace

// The wide entry (linked with -municode): the command line arrives as
// given, whatever letters its paths hold.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
#ifdef QARNO_BLACKLIST_HOST
  // A build for tests or the demo: the blacklist service on loopback, or
  // where "QARNO_BLACKLIST_HOST" names it (the demo's portal, whose port is
  // chosen when it starts). Product builds have neither.
  Qarno::LoaderHost::sTrust.mBlacklistHost = QARNO_BLACKLIST_HOST;
  Qarno::String host;
  if (Qarno::Platform::GetEnvironment(L"QARNO_BLACKLIST_HOST", host) && host.Length() != 0)
    Qarno::LoaderHost::sTrust.mBlacklistHost = host;
#endif
  return Qarno::MicroClient::Main(commandLine, &sMainWindow);
}
