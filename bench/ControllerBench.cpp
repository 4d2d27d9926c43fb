// Micro-client controller benchmarks (run by run-bench.sh):
//   ControllerBench.exe road <no-op loader>
//     the page road: a quiet game page from a loopback site in the stand-in
//     page engine delivering its parameters, through the web stage and the
//     game stage, to the loader's first frame (download from loopback,
//     digest, trust, load); against the loader road alone (the same
//     download, checks, load and first frame, without any page), five
//     rounds each in the same run.
//   ControllerBench.exe ticks <no-op loader>
//     game ticks per second inside the full game stage (RunGameStage with
//     its idle function) against the loader host's own tick loop.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>

#include "BenchTimer.h"
#include "Common/MD5.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/Controller/MicroClient.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Pages/WebWindow.h"
#include "PageEngine/PageEngine.h"
#include "Platform/FileSystem.h"
#include "Platform/Window.h"
#include "Support/HttpTestServer.h"

using namespace Qarno;
namespace MC = Qarno::MicroClient;

namespace {

const int _ROUNDS = 5;
std::string sLoaderBytes;
std::string sGamePage;

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Ends the running game stage at the first rendered frame.
BenchTimer* sRoadTimer = nullptr;
double sRoadSeconds = 0;
void CALLBACK StopAtFirstFrame(HWND, UINT, UINT_PTR, DWORD) {
  if (LoaderHost::sHost.mRendered && sRoadSeconds == 0) {
    sRoadSeconds = sRoadTimer->Seconds();
    ::PostQuitMessage(0);
  }
}

unsigned UpdateCount() {
  typedef unsigned(__cdecl * Counter)();
  Counter counter = (Counter) ::GetProcAddress(LoaderHost::sHost.mModule, "QarnoTestUpdates");
  return counter != nullptr ? counter() : 0;
}

// Counts the game stage's updates over 2 s after its first frame.
unsigned sFirst = 0;
BenchTimer* sSpan = nullptr;
double sStageRate = 0;
void CALLBACK MeasureStage(HWND, UINT, UINT_PTR, DWORD) {
  if (!LoaderHost::sHost.mRendered) return;
  if (sFirst == 0) {
    sFirst = UpdateCount() + 1;
    sSpan->Start();
  } else if (sSpan->Seconds() >= 2.0) {
    sStageRate = (UpdateCount() + 1 - sFirst) / sSpan->Seconds();
    ::PostQuitMessage(0);
  }
}

void EndPass() {
  MC::sGameStage = MC::_STAGE_NONE;
  MC::sGamePageFound = false;
  MC::sFoundGameURL = L"";
  LoaderHost::Shutdown();
  Platform::GetGameWindowRecord().DestroyWindow();
  Pump();
}

}  // namespace

static void ToStderr(const wchar_t* text, _dword, bool endLine) { fprintf(stderr, endLine ? "%ls\n" : "%ls", text); }

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  if (::GetEnvironmentVariableW(L"QARNO_BENCH_TRACE", nullptr, 0) > 0) GetEngine()->mTraceSink = ToStderr;
  std::wstring mode = argv[1];
  ::OleInitialize(nullptr);
  if (!QarnoTest::PageEngine::Register()) return 3;
  std::wstring loader = argv[2];
  Buffer bytes;
  if (!Platform::ReadFile(loader.c_str(), bytes)) return 4;
  sLoaderBytes.assign((const char*) bytes.GetBuffer(), bytes.GetSize());
  MD5Code digest = MD5::Calculate(sLoaderBytes.data(), (_dword) sLoaderBytes.size());
  QarnoTest::HttpTestServer server;
  if (!server.Start([](const QarnoTest::HttpRequest& r) {
        QarnoTest::HttpResponse answer;
        if (r.mPath.compare(0, 7, "/dev/bl") == 0) answer.mStatus = 404;
        else if (r.mPath.compare(0, 6, "/game/") == 0) answer.mBody = sGamePage;
        else answer.mBody = sLoaderBytes;
        return answer;
      }))
    return 5;
  std::wstring loaderURL = server.Url("/loader/qarno3d.lod");
  sGamePage = "<html><body>game<param name=\"libmd5\" value=\"" + Narrow(digest.ToText().GetData()) +
              "\"><param name=\"liburl\" value=\"" + Narrow(loaderURL) + "\"></body></html>";
  LoaderHost::sTrust.mDigests.Append(digest);
  LoaderHost::sTrust.mBlacklistHost = (L"127.0.0.1:" + std::to_wstring(server.Port())).c_str();

  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + L"qarno-controller-bench";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  ::SetCurrentDirectoryW(folder.c_str());
  std::wstring cached = folder + L"\\qarno3d.lod";

  QarnoLauncherApp app;
  MainWindow main;
  app.mMainWindow = &main;
  app.mTitle = L"Qarno Bench";
  app.mWidth = 640;
  app.mHeight = 480;
  app.mUseCurrentPath = true;
  app.mGameURL = server.Url("/game/play").c_str();
  app.mQuietURLs.Append(server.Url("/game/").c_str());
  MC::InstallCallbacks();

  if (mode == L"road") {
    double page = 0, alone = 0;
    for (int round = 0; round < _ROUNDS; ++round) {
      // The page road: the game page delivers its parameters, the stages
      // take it to the first frame.
      Platform::DeleteFile(cached.c_str());
      BenchTimer timer;
      sRoadTimer = &timer;
      sRoadSeconds = 0;
      // The first pass makes the main window and the game page; later ones
      // send the parked page to the game address as a refresh does.
      if (round > 0) MC::SwitchLocation(app.mGameURL, false);
      MC::RunWebStage();
      UINT_PTR stop = ::SetTimer(nullptr, 0, 1, StopAtFirstFrame);
      MC::RunGameStage();
      ::KillTimer(nullptr, stop);
      page += sRoadSeconds;
      EndPass();
      HWND top = MC::GetMainWindow();
      // The loader road alone, in a child window of the same size.
      Platform::DeleteFile(cached.c_str());
      RECT client;
      ::GetClientRect(top, &client);
      BenchTimer direct;
      LoaderHost::SetSource(loaderURL.c_str(), digest.ToText());
      LoaderHost::SetupFolder(L"", app.mAppSize, true);
      Platform::CreateMainWindow(L"", top, 0, 0, client.right, client.bottom);
      while (!LoaderHost::sHost.mRendered && direct.Seconds() < 60) {
        Pump();
        if (LoaderHost::sHost.mModule == nullptr && LoaderHost::PollDownload()) LoaderHost::Load();
        LoaderHost::Tick();
      }
      alone += direct.Seconds();
      EndPass();
    }
    printf("road_page_seconds %.4f\n", page / _ROUNDS);
    printf("road_alone_seconds %.4f\n", alone / _ROUNDS);
  } else if (mode == L"ticks") {
    // Inside the game stage: counted by the loader's updates over 2 s.
    Platform::DeleteFile(cached.c_str());
    MC::RunWebStage();
    BenchTimer span;
    sSpan = &span;
    UINT_PTR measure = ::SetTimer(nullptr, 0, 10, MeasureStage);
    MC::RunGameStage();
    ::KillTimer(nullptr, measure);
    HWND game = MC::GetGameWindow();
    // The loader host's own loop on the same game window.
    ::SetFocus(game);
    unsigned first = UpdateCount();
    BenchTimer own;
    while (own.Seconds() < 2.0) {
      Pump();
      LoaderHost::Tick();
    }
    double ownRate = (UpdateCount() - first) / own.Seconds();
    EndPass();
    printf("stage_ticks_per_second %.0f\n", sStageRate);
    printf("host_ticks_per_second %.0f\n", ownRate);
  }
  app.DeleteAllPages();
  main.DestroyWindow();
  QarnoTest::PageEngine::Revoke();
  return 0;
}
