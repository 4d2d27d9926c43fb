// `_Launcher`: the class registration, the script constructor, the run
// control methods and the helpers the method groups share.
#include "Launcher/Script/QarnoLauncher.h"

#include "Common/Buffer.h"
#include "Common/Variable.h"
#include "Launcher/Script/LauncherScriptClass.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/Resource.h"
#include "Script/IScriptManager.h"
#include "Script/ScriptMethodThunk.h"

namespace Qarno {

const char* const QarnoLauncher::_CLASS_NAME = "_Launcher";
const char* const QarnoLauncher::_GLOBAL_NAME = "_launcher";

QarnoLauncher::QarnoLauncher() {
  IScriptManager* manager = GetEngine()->mScriptManager;
  if (manager != _null) manager->BindObject(_CLASS_NAME, this, false);
}

QarnoLauncher::~QarnoLauncher() {}

namespace {

// Registration keeps only a member's code address, read at once.
template <typename M> void Method(IScriptManager* m, const char* name, M member) {
  m->AddMethod(name, &member, ScriptMethodThunkOf(member), false);
}
template <typename G> void ReadOnly(IScriptManager* m, const char* name, G getter) {
  m->AddReadOnlyProperty(name, &getter, ScriptMethodThunkOf(getter), 0);
}
template <typename G, typename S> void ReadWrite(IScriptManager* m, const char* name, G getter, S setter) {
  m->AddProperty(name, &getter, ScriptMethodThunkOf(getter), &setter, ScriptMethodThunkOf(setter), 0);
}

}  // namespace

void QarnoLauncher::RegisterClass(IScriptManager* m) {
  if (m == _null) return;
  typedef QarnoLauncher L;
  m->BeginClass(_CLASS_NAME, &QarnoLauncher::New);
  AddTypeConstants(m, _TYPE_ID, L"_Launcher");

  ReadOnly(m, "exeName", &L::GetExeName);
  ReadOnly(m, "cmd", &L::GetCmd);
  ReadOnly(m, "screenWidth", &L::GetScreenWidth);
  ReadOnly(m, "screenHeight", &L::GetScreenHeight);
  ReadOnly(m, "tick", &L::GetTick);

  ReadWrite(m, "appName", &L::GetAppName, &L::SetAppName);
  ReadWrite(m, "title", &L::GetTitle, &L::SetTitle);
  ReadWrite(m, "titleFont", &L::GetTitleFont, &L::SetTitleFont);
  ReadWrite(m, "titleColor", &L::GetTitleColor, &L::SetTitleColor);
  ReadWrite(m, "borderWidth", &L::GetBorderWidth, &L::SetBorderWidth);
  ReadWrite(m, "borderColor", &L::GetBorderColor, &L::SetBorderColor);
  ReadWrite(m, "resizable", &L::GetResizable, &L::SetResizable);
  ReadWrite(m, "width", &L::GetWidth, &L::SetWidth);
  ReadWrite(m, "height", &L::GetHeight, &L::SetHeight);
  ReadWrite(m, "maximAtStart", &L::GetMaximAtStart, &L::SetMaximAtStart);
  ReadWrite(m, "useCurrentPath", &L::GetUseCurrentPath, &L::SetUseCurrentPath);
  ReadWrite(m, "appSize", &L::GetAppSize, &L::SetAppSize);
  ReadWrite(m, "appTimeout", &L::GetAppTimeout, &L::SetAppTimeout);
  ReadWrite(m, "appAutoStart", &L::GetAppAutoStart, &L::SetAppAutoStart);
  ReadWrite(m, "passArgs", &L::GetPassArgs, &L::SetPassArgs);

  Method(m, "abort", &L::Abort);
  Method(m, "startGame", &L::StartGame);
  Method(m, "setLoader", &L::SetLoader);
  Method(m, "startLoader", &L::StartLoader);
  Method(m, "setMinSize", &L::SetMinSize);
  Method(m, "newFrameWin", &L::NewFrameWin);
  Method(m, "resize", &L::Resize);
  Method(m, "setBackground", &L::SetBackground);
  Method(m, "setBackgroundLogo", &L::SetBackgroundLogo);
  Method(m, "setCustomTitleBarBackground", &L::SetCustomTitleBarBackground);
  Method(m, "setCustomTitleBarIcon", &L::SetCustomTitleBarIcon);
  Method(m, "setCustomMenuBarMargins", &L::SetCustomMenuBarMargins);
  Method(m, "setupRegion", &L::SetupRegion);
  Method(m, "createShortcut", &L::CreateShortcut);
  Method(m, "browse", &L::Browse);
  Method(m, "cleanCache", &L::CleanCache);
  Method(m, "sendMsg", &L::SendMsg);
  Method(m, "setCleanCachePrompt", &L::SetCleanCachePrompt);
  Method(m, "setPrompts", &L::SetPrompts);
  Method(m, "getIniValue", &L::GetIniValue);
  Method(m, "createHallClient", &L::CreateHallClient);
  Method(m, "installPreloadPack", &L::InstallPreloadPack);
  Method(m, "enableMaxButton", &L::EnableMaxButton);
  Method(m, "enableMinButton", &L::EnableMinButton);
  Method(m, "enableSystemButton", &L::EnableSystemButton);

  Method(m, "addCloseButton", &L::AddCloseButton);
  Method(m, "addMinimizeButton", &L::AddMinimizeButton);
  Method(m, "addComboBox", &L::AddComboBox);
  Method(m, "addLabel", &L::AddLabel);
  Method(m, "addCheckBox", &L::AddCheckBox);
  Method(m, "addHotkeyBox", &L::AddHotkeyBox);
  Method(m, "addProgressBar", &L::AddProgressBar);
  Method(m, "addUserButton", &L::AddUserButton);
  Method(m, "addWebWindow", &L::AddWebWindow);

  Method(m, "addGameMenu", &L::AddGameMenu);
  Method(m, "addURLMenu", &L::AddURLMenu);
  Method(m, "addRefreshMenu", &L::AddRefreshMenu);
  Method(m, "addClearMenu", &L::AddClearMenu);
  Method(m, "addShortcutMenu", &L::AddShortcutMenu);

  Method(m, "addCustomURLMenu", &L::AddCustomURLMenu);
  Method(m, "addCustomGameMenu", &L::AddCustomGameMenu);
  Method(m, "addCustomUserMenu", &L::AddCustomUserMenu);
  Method(m, "addCustomDropDownMenu", &L::AddCustomDropDownMenu);
  Method(m, "addCustomIMMenu", &L::AddCustomIMMenu);
  Method(m, "addCustomBossMenu", &L::AddCustomBossMenu);
  Method(m, "addCustomRefreshMenu", &L::AddCustomRefreshMenu);
  Method(m, "addCustomCleanMenu", &L::AddCustomCleanMenu);

  Method(m, "addCustomCloseButton", &L::AddCustomCloseButton);
  Method(m, "addCustomMaxButton", &L::AddCustomMaxButton);
  Method(m, "addCustomRestoreButton", &L::AddCustomRestoreButton);
  Method(m, "addCustomMinButton", &L::AddCustomMinButton);
  Method(m, "addCustomTrayButton", &L::AddCustomTrayButton);

  Method(m, "setEnvironment", &L::SetEnvironment);
  Method(m, "setFrameURLs", &L::SetFrameURLs);
  Method(m, "setExitURL", &L::SetExitURL);
  Method(m, "setKickFunc", &L::SetKickFunc);
  Method(m, "setQuietURLs", &L::SetQuietURLs);
  Method(m, "setupPlugin", &L::SetupPlugin);
  Method(m, "setIMParams", &L::SetIMParams);
  Method(m, "setIMTitleBg", &L::SetIMTitleBg);
  Method(m, "setIMCloseButton", &L::SetIMCloseButton);
  Method(m, "setInfoServer", &L::SetInfoServer);
  Method(m, "checkMC", &L::CheckMC);
  Method(m, "copyTo", &L::CopyTo);
  Method(m, "deleteFile", &L::DeleteFile);
  Method(m, "getMACAddress", &L::GetMACAddress);
  Method(m, "reportChannel", &L::ReportChannel);
  Method(m, "download", &L::Download);

  m->EndClass();
}

int QarnoLauncher::New(lua_State*) {
  return ReturnNewObject(&QarnoLauncher::New, []() -> ScriptObject* { return new QarnoLauncher(); });
}

// ---- run control -------------------------------------------------------------------------------

void QarnoLauncher::Abort() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  app->mAbort = true;
}

void QarnoLauncher::StartGame(StringPtr url) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  app->mLaunchMode = QarnoLauncherApp::_LAUNCH_WEB;
  app->mGameURL = url.GetData();
}

// ---- shared helpers ----------------------------------------------------------------------------

FrameWindow* QarnoLauncher::SlotWindow(_dword slot) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  return app != _null ? app->GetWindow(slot) : _null;
}

MainWindow* QarnoLauncher::GetMainWindow() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  return app != _null ? app->mMainWindow : _null;
}

bool QarnoLauncher::LoadResourceBytes(StringPtr name, Buffer& bytes) {
  return Platform::LoadResource(_null, name, bytes);
}

bool QarnoLauncher::HasResource(StringPtr name) {
  return name.Length() > 0 && ::FindResourceW(::GetModuleHandleW(_null), name.GetData(), L"DERADODO") != _null;
}

}  // namespace Qarno
