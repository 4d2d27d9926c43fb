// The self-upgrade's three stages.
//
// Design note. The working build is never lost and unverified code never
// runs:
// - check: the new build is started only when its engine digest equals the
//   digest text (an all-zero digest, i.e. a missing or unreadable file,
//   never matches) and it passes the loader's trust decision (an accepted
//   signer or an accepted digest): a digest from the same plain-HTTP
//   server proves nothing about who made the file. The exit code becomes
//   2 only once the new build has started; otherwise its file goes and the
//   old build runs on.
// - copy: the new bytes are written beside the old program ("<old>.new")
//   and moved over it in one move that replaces and writes through, so
//   the old path always holds a whole program. While the old program is
//   still held (it is ending), the move is retried for 3000 ms, with one
//   waiting message dispatched per failed try.
// - delete: the temporary new build is removed, retried the same way.
// Every program is started by its full path in quotes, and the path after
// "/copy" or "/delete" is quoted too (StageSwitch) and ends the command
// line: a profile folder such as "C:\Users\First Last" has blanks. The
// launcher script takes a quoted path up to its closing quote and an
// unquoted one, as older builds wrote it, up to the end of the line.
#include <windows.h>

#include "Launcher/Controller/Upgrade.h"

#include "Common/Log.h"
#include "Common/MD5.h"
#include "Common/StringFormatter.h"
#include "Common/TextReader.h"
#include "Launcher/Text/DigestText.h"
#include "Launcher/Net/DownloadedProgram.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Net/McState.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/FileSystem.h"
#include "Platform/MessageLoop.h"
#include "Platform/Shell.h"
#include "Platform/System.h"
#include "Platform/Thread.h"
#include "Platform/Tick.h"

namespace Qarno {
namespace MicroClient {

using StringFormatter::FormatString;

static FrameWindow* GetSplash() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  return app != _null ? app->GetWindow(QarnoLauncherApp::COPYING_WIN) : _null;
}

static void SetSplashProgress(float value) { FrameWindow::SetProgress(GetSplash(), value); }

// The first line of "mc.cfg" holds "noautoupgrade" (exact case).
static bool IsUpgradeDisabled() {
  TextReader reader;
  String line;
  if (!Platform::ReadFile(L"mc.cfg", reader) || !reader.ReadLine(line)) return false;
  return line.FindString(L"noautoupgrade") >= 0;
}

// Removes and dispatches one waiting message, if there is one.
static void DispatchOneMessage() {
  MSG message;
  if (::PeekMessageW(&message, _null, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// The switch of the next stage and the path it works on: "<switch> \"<path>\"".
static String StageSwitch(const wchar_t* name, StringPtr path) {
  return FormatString(L"%ls \"%ls\"", name, path.GetData());
}

String GetNewBuildPath(StringPtr digestText) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  const wchar_t* name = app != _null ? app->mAppName.GetData() : L"";
  return FormatString(L"%ls\\qarno\\%ls\\%ls[%ls].exe", Platform::GetSpecialFolder().GetData(), name, name,
                      digestText.GetData());
}

bool UpgradeIdle(_dword) {
  SetSplashProgress(*(const volatile float*) &McState::sState.mProgress * 0.9f);
  return !McState::PollDownload();
}

void CheckUpgrade() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  FrameWindow* splash = GetSplash();
  if (app == _null || splash == _null) return;
  McState::Report(app->mReportURL);
  if (IsUpgradeDisabled()) {
    Log::Trace(L"[MC] Upgrade disabled by local config");
    SetSplashProgress(0.9f);
    return;
  }
  String remote = McState::DownloadMcDigestText(app->mMcMd5URL);
  if (remote.Length() != 32) {
    Log::Trace(L"[MC] Get mc md5 fail %ls", remote.GetData());
    SetSplashProgress(0.9f);
    return;
  }
  String self = Platform::GetModulePath();
  MD5Code localDigest = Platform::GetFileMD5(self);
  String local = localDigest.ToText();
  Log::Trace(L"[MC] Local mc md5 %ls, remote mc md5 %ls", local.GetData(), remote.GetData());
  if (DigestTextMatches(localDigest, remote)) {
    Log::Trace(L"[MC] No new build: this build is the published one");
    SetSplashProgress(0.9f);
    return;
  }

  SetSplashProgress(0.1f);
  String file = GetNewBuildPath(remote);
  McState::DownloadMc(app->mMcURL, file);
  if (McState::sState.mThread != _null) RunMessageLoop(splash->mHandle, UpgradeIdle, true);
  // A download that stalled or was abandoned may not write the file later.
  McState::DeleteThread();
  McState::sState.mFile = String();
  McState::sState.mData.Release();

  if (sExitCode == _EXIT_RESTART) {
    SetSplashProgress(0.9f);
    Platform::DeleteFile(file);
    return;
  }
  MD5Code digest = Platform::GetFileMD5(file);
  if (DigestTextMatches(digest, remote)) {
    String arguments;
    if (app->mPassArgs.Length() != 0) arguments = app->mPassArgs + L" ";
    arguments += StageSwitch(L"/copy", self);
    if (StartDownloadedProgram(file, arguments, false)) {
      sExitCode = _EXIT_RESTART;
    } else {
      Platform::DeleteFile(file);
    }
  } else {
    Log::Trace(L"[MC] MC download fail, md5 %ls mismatch %ls", digest.ToText().GetData(), remote.GetData());
    Platform::DeleteFile(file);
  }
  SetSplashProgress(0.9f);
}

void CopyNewBuild(StringPtr oldPath) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  String self = Platform::GetModulePath();
  if (Platform::CompareFiles(self, oldPath)) return;
  String beside = FormatString(L"%ls.new", oldPath.GetData());
  bool written = false;
  _dword start = Platform::GetTickCount();
  do {
    if (!written) written = Platform::CopyFile(self, beside);
    if (written && Platform::MoveFileThrough(beside, oldPath)) {
      // With no pass-through arguments two blanks stand before the switch.
      const wchar_t* passArgs = app != _null ? app->mPassArgs.GetData() : L"";
      String command =
          FormatString(L"\"%ls\" %ls %ls", oldPath.GetData(), passArgs, StageSwitch(L"/delete", self).GetData());
      if (Platform::StartProcess(command, StringPtr())) {
        sExitCode = _EXIT_RESTART;
      } else {
        Log::Failure(L"[MC] Cannot start %ls", oldPath.GetData());
      }
      return;
    }
    DispatchOneMessage();
  } while (Platform::TicksSince(start, Platform::GetTickCount()) < _RETRY_TIME);
  Log::Failure(L"[MC] Cannot replace %ls within %u ms", oldPath.GetData(), (unsigned) _RETRY_TIME);
  Platform::DeleteFile(beside);
}

void DeleteOldBuild(StringPtr path) {
  if (path.Length() == 0) return;
  _dword start = Platform::GetTickCount();
  do {
    Platform::DeleteFile(path);
    if (!Platform::FileExists(path)) return;
    DispatchOneMessage();
  } while (Platform::TicksSince(start, Platform::GetTickCount()) < _RETRY_TIME);
  Log::Failure(L"[MC] Cannot delete %ls within %u ms", path.GetData(), (unsigned) _RETRY_TIME);
}

}  // namespace MicroClient
}  // namespace Qarno
