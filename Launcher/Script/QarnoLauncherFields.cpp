// `_Launcher` fields: the settings singleton's values and the main-window
// record's title and border. String getters answer a copy; setters store
// what they are given, without range checks. Without a singleton (or, for
// the main-window fields, without a main window) getters answer the empty
// text, 0 or false and setters do nothing.
#include "Launcher/Script/QarnoLauncher.h"

#include "Launcher/Windows/MainWindow.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/Tick.h"

namespace Qarno {

namespace {

QarnoLauncherApp* App() { return QarnoLauncherApp::sSingleton; }

String Text(const String QarnoLauncherApp::*field) {
  QarnoLauncherApp* app = App();
  return app != _null ? String(app->*field) : String();
}

void SetText(String QarnoLauncherApp::*field, StringPtr text) {
  QarnoLauncherApp* app = App();
  if (app != _null) (app->*field) = text.GetData();
}

template <typename T> T Value(T QarnoLauncherApp::*field) {
  QarnoLauncherApp* app = App();
  return app != _null ? app->*field : T();
}

template <typename T> void SetValue(T QarnoLauncherApp::*field, T value) {
  QarnoLauncherApp* app = App();
  if (app != _null) app->*field = value;
}

bool Flag(_dword bit) {
  QarnoLauncherApp* app = App();
  return app != _null && (app->mWindowFlags & bit) != 0;
}

}  // namespace

void QarnoLauncher::SetWindowFlag(_dword bit, bool on) {
  QarnoLauncherApp* app = App();
  if (app == _null) return;
  if (on) {
    app->mWindowFlags |= bit;
  } else {
    app->mWindowFlags &= ~bit;
  }
}

// ---- read-only ---------------------------------------------------------------------------------

String QarnoLauncher::GetExeName() { return Text(&QarnoLauncherApp::mExeName); }
String QarnoLauncher::GetCmd() { return Text(&QarnoLauncherApp::mCmd); }
int QarnoLauncher::GetScreenWidth() { return ::GetSystemMetrics(SM_CXSCREEN); }
int QarnoLauncher::GetScreenHeight() { return ::GetSystemMetrics(SM_CYSCREEN); }
// Unsigned: past 2^31 ms the tick still reads positive.
double QarnoLauncher::GetTick() { return (double) Platform::GetTickCount(); }

// ---- settings singleton ------------------------------------------------------------------------

String QarnoLauncher::GetAppName() { return Text(&QarnoLauncherApp::mAppName); }
void QarnoLauncher::SetAppName(StringPtr name) { SetText(&QarnoLauncherApp::mAppName, name); }
String QarnoLauncher::GetTitle() { return Text(&QarnoLauncherApp::mTitle); }
void QarnoLauncher::SetTitle(StringPtr title) { SetText(&QarnoLauncherApp::mTitle, title); }

// The fixed-size bit is the inverse of `resizable`.
bool QarnoLauncher::GetResizable() { return App() != _null && !Flag(QarnoLauncherApp::_WF_FIXED_SIZE); }
void QarnoLauncher::SetResizable(bool resizable) { SetWindowFlag(QarnoLauncherApp::_WF_FIXED_SIZE, !resizable); }

int QarnoLauncher::GetWidth() { return Value(&QarnoLauncherApp::mWidth); }
void QarnoLauncher::SetWidth(int width) { SetValue(&QarnoLauncherApp::mWidth, width); }
int QarnoLauncher::GetHeight() { return Value(&QarnoLauncherApp::mHeight); }
void QarnoLauncher::SetHeight(int height) { SetValue(&QarnoLauncherApp::mHeight, height); }
bool QarnoLauncher::GetMaximAtStart() { return Flag(QarnoLauncherApp::_WF_MAXIMIZED); }
void QarnoLauncher::SetMaximAtStart(bool maximized) { SetWindowFlag(QarnoLauncherApp::_WF_MAXIMIZED, maximized); }
bool QarnoLauncher::GetUseCurrentPath() { return Value(&QarnoLauncherApp::mUseCurrentPath); }
void QarnoLauncher::SetUseCurrentPath(bool use) { SetValue(&QarnoLauncherApp::mUseCurrentPath, use); }
int QarnoLauncher::GetAppSize() { return Value(&QarnoLauncherApp::mAppSize); }
void QarnoLauncher::SetAppSize(int size) { SetValue(&QarnoLauncherApp::mAppSize, size); }
int QarnoLauncher::GetAppTimeout() { return Value(&QarnoLauncherApp::mAppTimeout); }
void QarnoLauncher::SetAppTimeout(int milliseconds) { SetValue(&QarnoLauncherApp::mAppTimeout, milliseconds); }
bool QarnoLauncher::GetAppAutoStart() { return Value(&QarnoLauncherApp::mAppAutoStart); }
void QarnoLauncher::SetAppAutoStart(bool autoStart) { SetValue(&QarnoLauncherApp::mAppAutoStart, autoStart); }
String QarnoLauncher::GetPassArgs() { return Text(&QarnoLauncherApp::mPassArgs); }
void QarnoLauncher::SetPassArgs(StringPtr args) { SetText(&QarnoLauncherApp::mPassArgs, args); }

// ---- main-window record ------------------------------------------------------------------------

StringPtr QarnoLauncher::GetTitleFont() {
  MainWindow* main = GetMainWindow();
  return main != _null ? StringPtr(main->mTitleFont.GetData()) : StringPtr();
}

void QarnoLauncher::SetTitleFont(StringPtr face) {
  MainWindow* main = GetMainWindow();
  if (main != _null) main->mTitleFont = face.GetData();
}

_dword QarnoLauncher::GetTitleColor() {
  MainWindow* main = GetMainWindow();
  return main != _null ? main->mTitleColor : 0;
}

void QarnoLauncher::SetTitleColor(_dword color) {
  MainWindow* main = GetMainWindow();
  if (main != _null) main->mTitleColor = color;
}

int QarnoLauncher::GetBorderWidth() {
  MainWindow* main = GetMainWindow();
  return main != _null ? main->mBorderWidth : 0;
}

void QarnoLauncher::SetBorderWidth(int width) {
  MainWindow* main = GetMainWindow();
  if (main != _null) main->mBorderWidth = width;
}

int QarnoLauncher::GetBorderColor() {
  MainWindow* main = GetMainWindow();
  return main != _null ? (int) main->mBorderColor : 0;
}

// Only the 0xRRGGBB part is kept.
void QarnoLauncher::SetBorderColor(int color) {
  MainWindow* main = GetMainWindow();
  if (main != _null) main->mBorderColor = (_dword) color & 0xFFFFFF;
}

}  // namespace Qarno
