// The start-up file migration and the program's copy in the data folder.
//
// Design note. A launcher started by the browser's protected mode runs
// from the virtualised copy of the data folder; one worker copies the
// install files over into the real folder while the UI thread pumps the
// splash and polls sMigrationDone, the one value the two share (written
// once, after everything else the worker does). Copy failures are not
// reported: the done byte is set in every case.
// The pump also ends when the user closes the splash, and start-up then
// runs on to the shutdown and the exit handlers, which free what the
// worker reads (the start folder, the settings). So RunMigration stops the
// worker and waits for it before it returns: the worker sees the request
// between two copies, finishes the file under way (no file is left half
// written) and begins no other; the next start brings the rest over.
#include <windows.h>

#include "Launcher/Controller/Upgrade.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/FileSystem.h"
#include "Platform/MessageLoop.h"
#include "Platform/System.h"
#include "Platform/Thread.h"

namespace Qarno {
namespace MicroClient {

using StringFormatter::FormatString;

Thread* sMigrationThread = _null;
volatile _byte sMigrationDone = 0;
MigrationCopyFunc sMigrationCopy = &Platform::CopyFile;

static void SetDone() {
  ::MemoryBarrier();
  sMigrationDone = 1;
}

String GetVirtualizedFolder(StringPtr dataFolder) {
  String path(dataFolder.GetData());
  // "c:\x" becomes "c\x": the drive letter without its colon.
  if (path.Length() >= 2) path.Remove(1, 1);
  return FormatString(L"%ls\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\Virtualized\\%ls",
                      Platform::GetSpecialFolder().GetData(), path.GetData());
}

static void CopyIfThere(StringPtr from, StringPtr to, StringPtr name) {
  String source = FormatString(L"%ls\\%ls", from.GetData(), name.GetData());
  if (Platform::FileExists(source)) sMigrationCopy(source, FormatString(L"%ls\\%ls", to.GetData(), name.GetData()));
}

// Asked between two copies: start-up asked the worker to stop.
static bool StopRequested(Thread* thread) {
  if (thread == _null || !thread->IsStopped()) return false;
  Log::Trace(L"[MC] Install-file migration stopped");
  return true;
}

bool MigrateInstallFiles(Thread* thread, _dword, _dword) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) {
    SetDone();
    return false;
  }
  String data = app->GetDataFolder();
  if (sStartFolder == data || sStartFolder != GetVirtualizedFolder(data)) {
    SetDone();
    return false;
  }
  if (!Platform::DirectoryExists(data)) Platform::CreateDirectoryTree(data);
  const wchar_t* appName = app->mAppName.GetData();
  const String names[] = {L"install.inf", L"qarno3d.lod", L"qarno3d.zob", FormatString(L"%ls.zoc", appName),
                          FormatString(L"%ls.zod", appName)};
  bool stopped = false;
  for (const String& name : names) {
    stopped = StopRequested(thread);
    if (stopped) break;
    CopyIfThere(sStartFolder, data, name);
  }
  if (stopped || StopRequested(thread)) {
    SetDone();
    return false;
  }
  String program = FormatString(L"%ls\\%ls.exe", data.GetData(), appName);
  sMigrationCopy(Platform::GetModulePath(), program);
  app->CreateShortcut(app->mTitle, program);
  Log::Trace(L"[MC] Install files brought over from %ls", sStartFolder.GetData());
  SetDone();
  return false;
}

bool MigrationIdle(_dword) { return sMigrationDone == 0; }

void RunMigration() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  FrameWindow* splash = app != _null ? app->GetWindow(QarnoLauncherApp::COPYING_WIN) : _null;
  if (splash == _null) return;
  sMigrationThread = Thread::Create(MigrateInstallFiles, 0);
  // Without a worker nothing would ever set the done byte.
  if (sMigrationThread == _null) {
    Log::Failure(L"[MC] No worker for the install-file migration");
    return;
  }
  RunMessageLoop(splash->mHandle, MigrationIdle, true);
  // Done, or the splash was closed: either way the worker ends here.
  sMigrationThread->Stop();
  delete sMigrationThread;
  sMigrationThread = _null;
}

void InstallSelfCopy() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  String self = Platform::GetModulePath();
  String folder = Platform::GetCurrentDirectory();
  folder.TrimRight(L"\\");
  String target = folder + L"\\" + StringFormatter::GetFileName(self, true, false);
  if (target == self) return;
  if (Platform::CompareFiles(self, target) || Platform::CopyFile(self, target)) {
    app->CreateShortcut(app->mTitle, target);
  }
}

}  // namespace MicroClient
}  // namespace Qarno
