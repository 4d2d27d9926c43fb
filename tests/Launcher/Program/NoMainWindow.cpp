// Test double linked into one build of the launcher program: its main
// window can never be created (the window flags ask for a child window,
// and the main window has no parent). Built after the program's ordered
// static objects, so the settings singleton exists.
#include "Launcher/App/QarnoLauncherApp.h"

namespace {

struct NoMainWindow {
  NoMainWindow() {
    Qarno::QarnoLauncherApp* app = Qarno::QarnoLauncherApp::sSingleton;
    if (app != nullptr) app->mWindowFlags |= Qarno::QarnoLauncherApp::_WF_CHILD;
  }
} sNoMainWindow;

}  // namespace
