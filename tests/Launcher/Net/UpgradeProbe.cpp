// A launcher stand-in for the upgrade tests: one program that runs the
// upgrade stage its command line asks for ("/copy <path>", "/delete
// <path>", the path quoted or not, else the check stage) the way start-up
// does, with a splash in window-table slot 6. Its settings come from the
// environment, which every stage it starts inherits:
//   QARNO_PROBE_RECORD  file the stages append their lines to (UTF-8)
//   QARNO_PROBE_APP     application name (names the new build's folder)
//   QARNO_PROBE_MC, QARNO_PROBE_MD5, QARNO_PROBE_REPORT  the three addresses
//   QARNO_PROBE_TRUST   engine digest text of the accepted unsigned build
//   QARNO_PROBE_CLOSE   milliseconds after which the splash counts as closed
//                       by the user (exit code 2 and WM_QUIT), when set
// Each stage appends "stage <n> <build mark> <own path> | <command line>",
// every log line as "log <text>", "progress <splash bar>" and "exit <n>
// <exit code>" at its end;
// the process returns the exit code. A copy of this program with another
// build mark (the last letter of sBuildMark) is the "new build".
#include <windows.h>

#include <stdio.h>

#include <string>

#include "Common/Buffer.h"
#include "Common/Engine.h"
#include "Common/MD5.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Controller/Upgrade.h"

using namespace Qarno;

volatile const char sBuildMark[] = "QARNO-PROBE-BUILD-A";

static std::wstring Env(const wchar_t* name) {
  wchar_t value[2048];
  DWORD n = ::GetEnvironmentVariableW(name, value, 2048);
  return n > 0 && n < 2048 ? std::wstring(value, n) : std::wstring();
}

static void Append(const std::wstring& line) {
  std::wstring path = Env(L"QARNO_PROBE_RECORD");
  if (path.empty()) return;
  int n = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int) line.size(), nullptr, 0, nullptr, nullptr);
  std::string bytes(n, 0);
  ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int) line.size(), &bytes[0], n, nullptr, nullptr);
  bytes += "\n";
  // Stages of the chain may overlap for a moment: retry a held file.
  for (int i = 0; i < 200; ++i) {
    HANDLE h = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD put;
      ::WriteFile(h, bytes.data(), (DWORD) bytes.size(), &put, nullptr);
      ::CloseHandle(h);
      return;
    }
    ::Sleep(10);
  }
}

static void Sink(const wchar_t* text, _dword, bool endLine) {
  if (!endLine) return;  // the time prefix
  Append(L"log " + std::wstring(text));
}

static void CALLBACK CloseSplash(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  MicroClient::sExitCode = 2;
  ::PostQuitMessage(0);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  GetEngine()->mTraceSink = Sink;
  GetEngine()->mTraceContext = 1;
  GetEngine()->mErrorSink = Sink;
  GetEngine()->mErrorContext = 1;

  std::wstring line = ::GetCommandLineW();
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  int stage = 0;
  std::wstring path;
  size_t at;
  if ((at = line.find(L" /copy ")) != std::wstring::npos) {
    stage = 1;
    path = line.substr(at + 7);
  } else if ((at = line.find(L" /delete ")) != std::wstring::npos) {
    stage = 2;
    path = line.substr(at + 9);
  }
  while (!path.empty() && path.back() == L' ') path.pop_back();
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
  wchar_t mark = (wchar_t) sBuildMark[sizeof(sBuildMark) - 2];
  Append(L"stage " + std::to_wstring(stage) + L" " + mark + L" " + self + L" | " + line);

  QarnoLauncherApp app;
  app.mAppName = Env(L"QARNO_PROBE_APP").c_str();
  app.mMcURL = Env(L"QARNO_PROBE_MC").c_str();
  app.mMcMd5URL = Env(L"QARNO_PROBE_MD5").c_str();
  app.mReportURL = Env(L"QARNO_PROBE_REPORT").c_str();
  app.mPassArgs = L"-probe";
  LoaderHost::sTrust.mDigests.Append(MD5Code::FromText(Env(L"QARNO_PROBE_TRUST").c_str()));
  FrameWindow* splash = new FrameWindow(QarnoLauncherApp::COPYING_WIN);
  if (!splash->Create(L"probe splash", 0, 0, 200, 80, 1)) Append(L"log no splash");
  RECT bar = {10, 40, 190, 60};
  FrameWindow::AddProgressBar(splash, 0, bar, L"", 0, 9, 0, Buffer(), Buffer());
  std::wstring close = Env(L"QARNO_PROBE_CLOSE");
  if (!close.empty()) ::SetTimer(nullptr, 0, (UINT) std::stoul(close), CloseSplash);

  if (stage == 0) MicroClient::CheckUpgrade();
  if (stage == 1) MicroClient::CopyNewBuild(path.c_str());
  if (stage == 2) MicroClient::DeleteOldBuild(path.c_str());
  wchar_t progress[32];
  swprintf(progress, 32, L"progress %.2f", splash->mProgressBars[0].mProgress);
  Append(progress);
  Append(L"exit " + std::to_wstring(stage) + L" " + std::to_wstring(MicroClient::sExitCode));
  return MicroClient::sExitCode;
}
