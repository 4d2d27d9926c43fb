// `_Launcher` service methods: the environment, ini values, the adapter
// address, opening addresses outside the launcher, the hall program's
// download, shortcuts, cache cleaning, preload packs and the hall link.
// The work is the services' and the platform layer's; these methods only
// hand the script's arguments over.
#include "Launcher/Script/QarnoLauncher.h"

#include "Common/StringFormatter.h"
#include "Common/TextReader.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/FileSystem.h"
#include "Platform/Shell.h"
#include "Platform/System.h"

namespace Qarno {

namespace {

// The variable that tells a loaded engine it runs inside the launcher.
const wchar_t* const _ENGINE_VARIABLE = L"[QARNO-3D]";

// The engine runs inside one of these browsers when it is their program.
bool RunsInsideBrowser(StringPtr programPath) {
  String name = StringFormatter::GetFileName(programPath, true, false);
  name.Lowercase();
  return name == L"360se.exe" || name == L"iexplore.exe";
}

}  // namespace

void QarnoLauncher::SetEnvironment(StringPtr name, StringPtr value) {
  ::SetEnvironmentVariableW(name.GetData(), value.GetData());
}

String QarnoLauncher::GetIniValue(StringPtr file, StringPtr section, StringPtr key) {
  TextReader reader;
  String value;
  if (!Platform::ReadFile(file, reader)) return value;
  if (!TextReader::ReadIniValue(reader, section, key, value)) value = L"";
  return value;
}

String QarnoLauncher::GetMACAddress() { return Platform::GetMacAddress(); }

void QarnoLauncher::Browse(StringPtr url) {
  if (url.Length() == 0) return;
  String program = Platform::GetModulePath();
  if (!RunsInsideBrowser(program)) {
    Platform::ShellOpen(url);
    return;
  }
  // A copy of this program opens the address; the engine flag it must not
  // inherit is off while it starts, then put back.
  _dword engine = 0;
  if (Platform::GetEnvironmentValue(_ENGINE_VARIABLE, engine)) Platform::SetEnvironment(_ENGINE_VARIABLE, 0);
  Platform::ShellExecute(program, url);
  Platform::SetEnvironment(_ENGINE_VARIABLE, engine);
}

void QarnoLauncher::CreateShortcut(StringPtr name) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  app->mShortcutWanted = true;
  app->CreateShortcut(name, StringPtr());
}

bool QarnoLauncher::CreateHallClient(StringPtr commandLine) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  return app != _null && app->CreateHallClient(commandLine);
}

bool QarnoLauncher::InstallPreloadPack(StringPtr name) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  return app != _null && app->InstallPreloadPack(name);
}

void QarnoLauncher::CleanCache() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  if (app->GetWindow(QarnoLauncherApp::_PROMPT_WIN) != _null) {
    // The prompt's confirm handler cleans the cache on yes.
    app->ShowFrameWindow(QarnoLauncherApp::_PROMPT_WIN, 0, 0, true, L"", app->mCleanCachePrompt,
                         QarnoLauncherApp::_PROMPT_CLEAN_CACHE);
    return;
  }
  // Asked once at a time: a second call while the question is open
  // (from a message its box dispatches) does nothing.
  if (app->mPendingPrompt == QarnoLauncherApp::_PROMPT_CLEAN_CACHE) return;
  app->mPendingPrompt = QarnoLauncherApp::_PROMPT_CLEAN_CACHE;
  FrameWindow* frame = app->GetWindow(QarnoLauncherApp::_FRAME_WIN);
  HWND owner = frame != _null ? (frame->mChild != _null ? frame->mChild : frame->mHandle) : _null;
  if (::MessageBoxW(owner, app->mCleanCachePrompt.GetData(), app->mPromptTitle.GetData(),
                    MB_YESNO | MB_ICONQUESTION) == IDYES)
    app->CleanCacheFiles();
  app->mPendingPrompt = QarnoLauncherApp::_PROMPT_NONE;
}

void QarnoLauncher::Download(StringPtr url, StringPtr args, StringPtr registryKey) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  HKEY key = _null;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, registryKey.GetData(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // The hall is installed: nothing to fetch.
    ::RegCloseKey(key);
    return;
  }
  app->mHallURL = url.GetData();
  app->mHallArgs = args.GetData();
}

}  // namespace Qarno
