// HTTP download throughput of Qarno::WebSession against a loopback server.
//   WebBench serve <bytes> <port file>   serves <bytes> of generated data on
//                                         127.0.0.1 until "<port file>.stop"
//                                         appears (run-bench.sh's host curl
//                                         fetches from the same server)
//   WebBench fetch <url> <bytes> buffer|callback
//                                         one download; prints seconds, bytes
//                                         and the peak memory of the process
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "BenchTimer.h"
#include "Platform/WebSession.h"
#include "Support/HttpTestServer.h"

using namespace Qarno;

namespace {
// Running state of one callback download. mBytes is both the total so far and the offset at which
// the next block has to start; mOrdered goes false at the first mismatch and stays so.
struct Sink {
  unsigned long long mBytes;
  bool mOrdered;
};
// user1 carries the address of the Sink that main hands to DownloadTo. Blocks of 100 and 50 bytes
// must come with offsets 0 and 100, leaving mBytes at 150. The content is not compared here, so
// callback mode checks order and count only.
void Count(const void* data, _dword size, _dword offset, _dword user1, _dword) {
  Sink* sink = (Sink*)(uintptr_t)user1;
  if (offset != sink->mBytes) sink->mOrdered = false;
  sink->mBytes += size;
  (void)data;
}
// Both peaks cover the process's whole life, which is why a run makes just one download.
void PrintMemory() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  printf("web_peak_working_set_bytes %lu\n", (unsigned long)counters.PeakWorkingSetSize);
  printf("web_peak_private_bytes %lu\n", (unsigned long)counters.PeakPagefileUsage);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && strcmp(argv[1], "serve") == 0) {
    unsigned long long size = strtoull(argv[2], nullptr, 10);
    QarnoTest::HttpTestServer server;
    // Every request gets the same response, whatever its path; size is captured by value.
    if (!server.Start([size](const QarnoTest::HttpRequest&) {
          QarnoTest::HttpResponse r;
          r.mBodySize = size;
          return r;
        }))
      return 3;
    std::string portFile = argv[3], stopFile = portFile + ".stop";
    FILE* f = fopen(portFile.c_str(), "w");
    fprintf(f, "%u\n", server.Port());
    fclose(f);
    // Polls every 100 ms, 6000 times at most, so the server ends after about ten minutes even if
    // no stop file appears.
    for (int i = 0; i < 6000 && GetFileAttributesA(stopFile.c_str()) == INVALID_FILE_ATTRIBUTES; i++) Sleep(100);
    server.Stop();
    return 0;
  }
  if (argc >= 5 && strcmp(argv[1], "fetch") == 0) {
    wchar_t url[1024];
    MultiByteToWideChar(CP_ACP, 0, argv[2], -1, url, 1024);
    unsigned long long expected = strtoull(argv[3], nullptr, 10);
    bool buffer = strcmp(argv[4], "buffer") == 0;
    float progress = 0.0f;
    BenchTimer timer;
    unsigned long long got = 0;
    bool ok = true;
    Buffer out;
    if (buffer) {
      WebSession::Download(url, &out, WebSession::_INFINITE_TIMEOUT, 0, WebSession::_RANGE_TO_END, nullptr, L"",
                           &progress);
      got = out.GetSize();
    } else {
      Sink sink = {0, true};
      WebSession::DownloadTo(url, Count, (_dword)(uintptr_t)&sink, 0, WebSession::_INFINITE_TIMEOUT, 0,
                             WebSession::_RANGE_TO_END, nullptr, L"", &progress);
      got = sink.mBytes;
      ok = sink.mOrdered;
    }
    // Read before the pattern check, so that verifying is not timed.
    double seconds = timer.Seconds();
    if (buffer) {
      // Samples every 4093rd byte and stops at the first wrong one; 1 MiB gives 257 samples, at 0,
      // 4093, 8186 and so on.
      for (unsigned long long i = 0; i < got && ok; i += 4093) ok = (char)out.GetBuffer()[i] == QarnoTest::PatternByte(i);
    }
    printf("web_mode %s\n", argv[4]);
    printf("web_seconds %.6f\n", seconds);
    printf("web_bytes %llu\n", got);
    printf("web_progress %.4f\n", progress);
    // A short or disordered download shows only here as 0; the exit code stays 0.
    printf("web_ok %d\n", ok && got == expected && progress == 1.0f ? 1 : 0);
    PrintMemory();
    return 0;
  }
  fprintf(stderr, "usage: WebBench serve <bytes> <port file> | fetch <url> <bytes> buffer|callback\n");
  return 2;
}
