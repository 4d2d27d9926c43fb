// A 64 MiB new launcher build from a loopback server through the side
// download's first slot: download, compressed-block decoding and file
// write (McState::PollDownload), the engine digest of the file and the
// trust decision (LoaderHost::JudgeFile), as the check stage does them.
//   NewBuildBench.exe <port file> <done file>
// Prints new_build_seconds; then the server stays up (its port in <port
// file>) until <done file> appears, so that run-bench.sh can fetch the same
// bytes with curl into md5sum.
#include <windows.h>

#include <cstdio>
#include <string>

#include "BenchTimer.h"
#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/MD5.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Net/McState.h"
#include "Platform/FileSystem.h"
#include "Support/HttpTestServer.h"

using namespace Qarno;

static const _dword _BUILD_SIZE = 64u << 20;

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 1;
  Buffer block;
  if (!block.Allocate(_BUILD_SIZE)) return 2;
  // Bytes that do not pack, like a program's: the block is as large as the build.
  _dword state = 0x9e3779b9;
  for (_dword i = 0; i < _BUILD_SIZE; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    block.GetBuffer()[i] = (_byte) state;
  }
  MD5Code plainDigest = MD5::Calculate(block.GetBuffer(), block.GetSize());
  if (!Compression::Compress(block, false)) return 3;
  std::string served((const char*) block.GetBuffer(), block.GetSize());
  block.Release();
  LoaderHost::sTrust.mDigests.Append(plainDigest);

  QarnoTest::HttpTestServer server;
  if (!server.Start([&served](const QarnoTest::HttpRequest&) {
        QarnoTest::HttpResponse r;
        r.mBody = served;
        return r;
      }))
    return 4;
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring file = std::wstring(temp) + L"qarno-bench-build.exe";

  BenchTimer timer;
  McState::DownloadMc(server.Url("/mc.exe").c_str(), file.c_str());
  bool done = false;
  while (!done && timer.Seconds() < 120) {
    done = McState::PollDownload();
    if (!done) ::Sleep(1);
  }
  MD5Code digest = Platform::GetFileMD5(file.c_str());
  String signer;
  MD5Code judged;
  bool trusted = LoaderHost::JudgeFile(file.c_str(), signer, judged) == LoaderHost::_TRUSTED;
  double seconds = timer.Seconds();
  ::DeleteFileW(file.c_str());
  if (!done || digest != plainDigest || !trusted) return 5;
  printf("new_build_seconds %.4f\n", seconds);
  printf("new_build_served_bytes %u\n", (unsigned) served.size());
  fflush(stdout);
  FILE* f = _wfopen(argv[1], L"w");
  if (f == nullptr) return 6;
  fprintf(f, "%u\n", (unsigned) server.Port());
  fclose(f);
  for (int i = 0; i < 1200 && !Platform::FileExists(argv[2]); ++i) ::Sleep(100);
  return 0;
}
