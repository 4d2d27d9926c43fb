// Loader host benchmarks (run by run-bench.sh):
//   LoaderBench.exe download <port file> <done file>
//     a 64 MiB loader from a loopback server through the loader host's
//     download, decompression check, engine digest and file write; then
//     the server stays up (its port in <port file>) until <done file>
//     appears, so that the script can fetch the same bytes with curl.
//   LoaderBench.exe ticks <no-op loader>
//     loader ticks per second (PeekMessage pump + Tick with a no-op loader)
//     against a bare PeekMessage loop, each for two seconds.
#include <windows.h>

#include <cstdio>
#include <string>

#include "BenchTimer.h"
#include "Common/MD5.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Platform/FileSystem.h"
#include "Platform/Window.h"
#include "Support/HttpTestServer.h"

using namespace Qarno;

static const unsigned long long _LOADER_SIZE = 64ull << 20;

static int Download(const wchar_t* portFile, const wchar_t* doneFile) {
  QarnoTest::HttpTestServer server;
  if (!server.Start([](const QarnoTest::HttpRequest&) {
        QarnoTest::HttpResponse r;
        r.mBodySize = _LOADER_SIZE;
        return r;
      })) {
    return 1;
  }
  std::string bytes(_LOADER_SIZE, 0);
  for (unsigned long long i = 0; i < _LOADER_SIZE; ++i) bytes[i] = QarnoTest::PatternByte(i);
  String digest = MD5::Calculate(bytes.data(), (_dword) bytes.size()).ToText();
  bytes.clear();
  bytes.shrink_to_fit();

  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring file = std::wstring(temp) + L"qarno-bench-loader.lod";
  LoaderHost::Reset();
  LoaderHost::sHost.mLoaderFile = file.c_str();
  LoaderHost::SetSource(server.Url("/loader.lod").c_str(), digest);
  BenchTimer timer;
  LoaderHost::StartDownload();
  bool written = false;
  while (!written && timer.Seconds() < 120) {
    written = LoaderHost::PollDownload();
    if (!written) ::Sleep(1);
  }
  double seconds = timer.Seconds();
  LoaderHost::Shutdown();
  ::DeleteFileW(file.c_str());
  if (!written) return 2;
  printf("loader_download_seconds %.4f\n", seconds);
  printf("loader_port %u\n", (unsigned) server.Port());
  fflush(stdout);
  FILE* f = _wfopen(portFile, L"w");
  if (f == nullptr) return 3;
  fprintf(f, "%u\n", (unsigned) server.Port());
  fclose(f);
  for (int i = 0; i < 1200 && !Platform::FileExists(doneFile); ++i) ::Sleep(100);
  return 0;
}

static void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

static int Ticks(const wchar_t* loader) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QarnoBenchTop";
  ::RegisterClassW(&wc);
  HWND top = ::CreateWindowExW(0, L"QarnoBenchTop", L"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 320,
                               nullptr, nullptr, wc.hInstance, nullptr);
  if (!Platform::CreateMainWindow(L"", top, 0, 0, 320, 240)) return 1;
  HWND game = Platform::GetGameWindowRecord().mHandle;
  LoaderHost::Reset();
  LoaderHost::SetSource((std::wstring(L"local:\\\\") + loader).c_str(), L"");
  LoaderHost::sHost.mLoaderFile = loader;
  LoaderHost::sTrust.mDigests.Append(Platform::GetFileMD5(loader));
  if (LoaderHost::Prepare(game) == 0 || LoaderHost::Load() != 1) return 2;
  ::SetFocus(game);
  Pump();

  const double span = 2.0;
  BenchTimer timer;
  unsigned long long ticks = 0;
  while (timer.Seconds() < span) {
    Pump();
    LoaderHost::Tick();
    ++ticks;
  }
  double tickRate = ticks / timer.Seconds();
  timer.Start();
  unsigned long long passes = 0;
  while (timer.Seconds() < span) {
    Pump();
    ++passes;
  }
  double bareRate = passes / timer.Seconds();
  LoaderHost::Shutdown();
  Platform::GetGameWindowRecord().DestroyWindow();
  ::DestroyWindow(top);
  printf("loader_ticks_per_second %.0f\n", tickRate);
  printf("bare_passes_per_second %.0f\n", bareRate);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc >= 4 && std::wstring(argv[1]) == L"download") return Download(argv[2], argv[3]);
  if (argc >= 3 && std::wstring(argv[1]) == L"ticks") return Ticks(argv[2]);
  fprintf(stderr, "usage: LoaderBench download <port file> <done file> | ticks <no-op loader>\n");
  return 2;
}
