// The helpers of the start-up steps, each one step's work (Launcher/Controller/StartUp.h).
#include <windows.h>

#include "Launcher/Controller/StartUp.h"

#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Controller/Upgrade.h"
#include "Platform/FileSystem.h"
#include "Platform/Resource.h"
#include "Platform/System.h"
#include "Script/IScriptManager.h"
#include "Script/ScriptMethodThunk.h"

namespace Qarno {

using StringFormatter::FormatString;

namespace {

// Both script functions are bound to this one native function.
void (*sScriptLog)() = &MicroClient::ScriptLog;

const _dword _PATH_CHARS = 1024;

// `text` contains `word`, ASCII letters compared without regard to case.
bool ContainsWord(StringPtr text, StringPtr word) { return text.FindString(word, 0) >= 0; }

}  // namespace

void MicroClient::StoreCommandLine(QarnoLauncherApp* app, const wchar_t* commandLine) {
  // The wide command line, not the ANSI one: a path named in any language
  // (the upgrade stages pass theirs) reaches the scripts whole.
  wchar_t cmd[_PATH_CHARS] = {};
  if (commandLine != _null) ::lstrcpynW(cmd, commandLine, _PATH_CHARS);
  app->mCmd = cmd;
  app->mExeName = StringFormatter::GetFileName(Platform::GetModulePath(), true, false);
  wchar_t folder[_PATH_CHARS];
  _dword n = ::GetCurrentDirectoryW(_PATH_CHARS, folder);
  sStartFolder = (n != 0 && n < _PATH_CHARS) ? folder : L"";
}

void MicroClient::RegisterScriptFunctions(IScriptManager* scripts) {
  scripts->AddMethod("_info", (const void*) &sScriptLog, &ScriptFunctionThunk::Call, false);
  scripts->AddMethod("print", (const void*) &sScriptLog, &ScriptFunctionThunk::Call, false);
}

FrameWindow* MicroClient::CreateFirstFrameWindow(QarnoLauncherApp* app) {
  FrameWindow* frame = new FrameWindow(QarnoLauncherApp::_FRAME_WIN);
  if (!frame->Create(app->mTitle, 0, 0, 800, 600, FrameWindow::_LAYERED)) {
    Log::Failure(L"[MC] The first frame window cannot be created (%u)", (unsigned) ::GetLastError());
  }
  app->SetWindow(QarnoLauncherApp::_FRAME_WIN, frame);
  return frame;
}

bool MicroClient::RunStartupScript(IScriptManager* scripts, StringPtr name, bool packed) {
  Buffer script;
  if (!Platform::LoadResource(_null, name, script) && !Platform::ReadFile(name, script)) return false;
  if (packed && !Compression::Decompress(script)) {
    Log::Failure(L"[MC] %ls cannot be unpacked", name.GetData());
    return true;
  }
  // Errors are reported by the script host; start-up goes on either way.
  if (scripts != _null) scripts->RunBuffer(script, 0);
  return true;
}

FrameWindow* MicroClient::ShowSplash(QarnoLauncherApp* app) {
  FrameWindow* splash = app->GetWindow(QarnoLauncherApp::COPYING_WIN);
  if (splash == _null) return _null;
  if (splash->mHandle != _null) {
    ::ShowWindow(splash->mHandle, SW_SHOW);
    splash->Redraw();
  }
  if (app->mUpgradeMode == QarnoLauncherApp::_UPGRADE_COPY) FrameWindow::SetProgress(splash, 0.95f);
  if (app->mUpgradeMode == QarnoLauncherApp::_UPGRADE_DELETE) FrameWindow::SetProgress(splash, 0.99f);
  return splash;
}

void MicroClient::EnterDataFolder(QarnoLauncherApp* app) {
  if (app->mUseCurrentPath) {
    String data = sStartFolder + L"\\data";
    if (!Platform::DirectoryExists(data)) ::CreateDirectoryW(data.GetData(), _null);
    DWORD attributes = ::GetFileAttributesW(data.GetData());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      ::SetFileAttributesW(data.GetData(), attributes | FILE_ATTRIBUTE_HIDDEN);
    }
    if (!Platform::DirectoryExists(data)) ::CreateDirectoryW(data.GetData(), _null);
    // Relative to the start folder, which is still the current one.
    if (!::SetCurrentDirectoryW(L"data")) Log::Failure(L"[MC] Cannot enter the data folder %ls", data.GetData());
    return;
  }
  String profile = Platform::GetSpecialFolder();
  String info = FormatString(L"%ls\\qarno\\%ls\\install.inf", profile.GetData(), app->mAppName.GetData());
  String folder = app->GetDataFolder();
  String startData = sStartFolder + L"\\data";
  if (!Platform::FileExists(info) && sStartFolder.Length() != 0 && Platform::DirectoryExists(startData) &&
      !ContainsWord(sStartFolder, L"windows") && !ContainsWord(sStartFolder, L"program")) {
    folder = startData;
    // Raw UTF-16LE: no byte-order mark, no terminator.
    if (!Platform::WriteFile(info, folder.GetData(), folder.Length() * sizeof(wchar_t))) {
      Log::Failure(L"[MC] Cannot write %ls", info.GetData());
    }
  }
  Platform::CreateDirectoryTree(folder);
  if (!::SetCurrentDirectoryW(folder.GetData())) {
    Log::Failure(L"[MC] Cannot enter the data folder %ls", folder.GetData());
  }
}

void MicroClient::EndSplash(QarnoLauncherApp* app, FrameWindow* splash) {
  FrameWindow::SetProgress(splash, 1.0f);
  ::SleepEx(50, TRUE);
  FrameWindow::Delete(splash);
  app->SetWindow(QarnoLauncherApp::COPYING_WIN, _null);
}

}  // namespace Qarno
