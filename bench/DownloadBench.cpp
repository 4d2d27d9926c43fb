// The resource downloader chain against plain transfers of the same bytes.
//   DownloadBench serve <bytes> <port file>     serves a generated data file
//                                               (ranges honoured) on 127.0.0.1
//                                               until "<port file>.stop" appears
//   DownloadBench curl <url> <bytes>            one plain libcurl transfer
//   DownloadBench curl-ranges <url> <bytes>     the same as 64 KiB range requests
//   DownloadBench fetch <url> <bytes> <n>       every resource of the data file
//                                               through n web downloaders
//   DownloadBench copy <file> <bytes>           the copy downloader from a local
//                                               data file, against a plain
//                                               sequential read of it
//   DownloadBench nginx <bytes> <passes>        against nginx on 127.0.0.1 (the
//                                               nginx fixture, see
//                                               tests/Support/NginxServer.h):
//                                               1 and 4 web downloaders against
//                                               plain libcurl 64 KiB range
//                                               requests on 1 and 4 threads, the
//                                               best of <passes> each, with the
//                                               requests per connection from
//                                               nginx's access log
// The data file holds 4,096 resources of 62.5 and 66.5 KiB in turn (so
// that they cross chunk boundaries) described by a manifest made here; the
// chain checks every engine digest and writes every resource through the
// resource manager into a hash pack in a temporary folder.
#include <windows.h>
#include <psapi.h>

#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchTimer.h"
#include "Common/StringFormatter.h"
#include "Common/TextReader.h"
#include "Platform/FileSystem.h"
#include "Platform/WebSession.h"
#include "Storage/DownloadTask.h"
#include "Storage/ResourceDownloader.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"
#include "Support/HttpTestServer.h"
#include "Support/NginxServer.h"

using namespace Qarno;

namespace {

const unsigned _RESOURCES = 4096;

void PrintMemory(const char* prefix) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  printf("%s_peak_working_set_bytes %lu\n", prefix, (unsigned long)counters.PeakWorkingSetSize);
}

// The manifest text of the generated data file of `bytes` bytes.
std::string MakeManifest(unsigned long long bytes) {
  std::string text = "v1|#\r\n";
  unsigned long long at = 0;
  std::vector<char> block;
  for (unsigned i = 0; i < _RESOURCES; i++) {
    unsigned long long size = bytes / _RESOURCES + (i % 2 ? 2048 : -2048);
    if (i == _RESOURCES - 1) size = bytes - at;
    block.resize((size_t)size);
    for (size_t k = 0; k < block.size(); k++) block[k] = QarnoTest::PatternByte(at + k);
    String digest = MD5::Calculate(block.data(), (_dword)block.size()).ToText();
    std::string hex(digest.GetData(), digest.GetData() + digest.Length());
    text += "r" + std::to_string(i) + ".bin|" + hex + "|#" + std::to_string(at) + "|" + std::to_string(size) + "\r\n";
    at += size;
  }
  return text;
}

struct Chain {
  ResourceManager* mManager;
  ResourceManifest* mManifest;
  ResourceDownloader* mDownloader;
  String mFolder;

  explicit Chain(unsigned long long bytes) {
    mManager = new ResourceManager();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    mFolder = StringFormatter::FormatString(L"%lsqarno-download-bench-%lu", temp, GetCurrentProcessId());
    // The resources land in one hash pack (a disk archive would add a file
    // creation per resource, which measures the file system, not the chain).
    Platform::CreateDirectoryTree(mFolder);
    mManager->CreateHashArchive(L"", mFolder + String(L"\\bench.zob"), 8192);
    mManifest = new ResourceManifest();
    std::string text = MakeManifest(bytes);
    TextReader reader;
    reader.Assign(text.data(), (_dword)text.size(), true);
    mManifest->LoadText(reader);
    mDownloader = new ResourceDownloader();
    mDownloader->OpenChunks();
  }
  ~Chain() {
    delete mDownloader;
    delete mManifest;
    mManager->Release();
    Platform::RemoveDirectoryTree(mFolder);
  }
  // Seconds until every resource is written; false when it did not end.
  bool Run(double& seconds) {
    BenchTimer timer;
    DownloadTask* task = static_cast<DownloadTask*>(mDownloader->NewTask(3, 1));
    task->AddAllResources();
    bool done = false;
    for (int i = 0; i < 300000 && !done; i++) {
      {
        LockOwner owner(mDownloader->GetLock());
        done = task->IsComplete();
      }
      if (!done) Sleep(1);
    }
    seconds = timer.Seconds();
    _dword count = task->GetResourceCount();
    IDownloadTask* t = task;
    mDownloader->ReleaseTask(&t);
    return done && count == _RESOURCES;
  }
};

size_t Discard(char*, size_t size, size_t count, void* total) {
  *(unsigned long long*)total += size * count;
  return size * count;
}

// Plain libcurl: every 64 KiB range of `url` (`bytes` long) on `threads`
// threads, each with one handle of its own (so its connection is kept),
// default options but the receive block (`block`, 0: libcurl's default);
// false when a range did not arrive whole.
bool CurlRanges(const char* url, unsigned long long bytes, int threads, long block) {
  std::atomic<unsigned long long> next{0}, total{0};
  std::atomic<bool> ok{true};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; t++) {
    workers.emplace_back([&] {
      CURL* curl = curl_easy_init();
      unsigned long long got = 0;
      curl_easy_setopt(curl, CURLOPT_URL, url);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
      if (block != 0) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, block);
      for (;;) {
        unsigned long long at = next.fetch_add(ResourceDownloader::_CHUNK_SIZE);
        if (at >= bytes) break;
        unsigned long long end = at + ResourceDownloader::_CHUNK_SIZE;
        if (end > bytes) end = bytes;
        std::string range = std::to_string(at) + "-" + std::to_string(end - 1);
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK ||
            (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status), status != 206))
          ok = false;
      }
      curl_easy_cleanup(curl);
      total += got;
    });
  }
  for (auto& w : workers) w.join();
  return ok && total == bytes;
}

// Requests and distinct connections of the access log lines from `from` on.
std::pair<size_t, size_t> Connections(const std::vector<QarnoTest::NginxServer::LogLine>& log, size_t from) {
  std::set<unsigned long long> connections;
  for (size_t i = from; i < log.size(); i++) connections.insert(log[i].mConnection);
  return {log.size() - from, connections.size()};
}

int Nginx(unsigned long long bytes, int passes) {
  QarnoTest::NginxServer server;
  if (!server.Start()) {
    fprintf(stderr, "DownloadBench nginx: %s\n", server.Error().c_str());
    return 3;
  }
  // The generated data file, written once into nginx's folder.
  HANDLE h = CreateFileW(server.File(L"data.zod").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  std::vector<char> data(1 << 20);
  for (unsigned long long at = 0; at < bytes; at += data.size()) {
    for (size_t k = 0; k < data.size(); k++) data[k] = QarnoTest::PatternByte(at + k);
    DWORD put = 0;
    WriteFile(h, data.data(), (DWORD)std::min<unsigned long long>(data.size(), bytes - at), &put, nullptr);
  }
  CloseHandle(h);
  std::wstring wide = server.Url("/data.zod");
  std::string url(wide.begin(), wide.end());
  curl_global_init(CURL_GLOBAL_ALL);
  struct Phase {
    const char* mKey;
    bool mDownloader;
    int mCount;   // downloaders or threads
    long mBlock;  // plain libcurl's receive block, 0: its default
    double mBest = 1e9;
    bool mOk = true;
    size_t mRequests = 0, mConnections = 0;
  };
  // Plain libcurl twice: as it comes, and with the web session's receive block.
  const long block = (long)WebSession::_RANGE_BLOCK;
  Phase phases[] = {{"nginx_curl1", false, 1, 0},          {"nginx_curl4", false, 4, 0},
                    {"nginx_curlblock1", false, 1, block}, {"nginx_curlblock4", false, 4, block},
                    {"nginx_fetch1", true, 1, 0},          {"nginx_fetch4", true, 4, 0}};
  // Passes go round the phases, so that a slow spell of the machine does
  // not fall on one side only.
  for (int pass = 0; pass < passes; pass++) {
    for (Phase& phase : phases) {
      size_t before = server.AccessLog().size();
      double seconds = 0;
      bool ok;
      if (phase.mDownloader) {
        Chain chain(bytes);
        for (int i = 0; i < phase.mCount; i++) chain.mDownloader->CreateWebDownloader((wide + L"?0").c_str(), nullptr);
        ok = chain.Run(seconds);
      } else {
        BenchTimer timer;
        ok = CurlRanges(url.c_str(), bytes, phase.mCount, phase.mBlock);
        seconds = timer.Seconds();
      }
      phase.mOk = phase.mOk && ok;
      if (seconds < phase.mBest) phase.mBest = seconds;
      // nginx writes a request's line once it has answered it.
      Sleep(200);
      std::pair<size_t, size_t> c = Connections(server.AccessLog(), before);
      phase.mRequests += c.first;
      phase.mConnections += c.second;
    }
  }
  printf("nginx_block_bytes %ld\n", block);
  for (Phase& phase : phases) {
    printf("%s_seconds %.6f\n", phase.mKey, phase.mBest);
    printf("%s_ok %d\n", phase.mKey, phase.mOk ? 1 : 0);
    printf("%s_requests_per_connection %.1f\n", phase.mKey,
           phase.mConnections ? (double)phase.mRequests / (double)phase.mConnections : 0.0);
  }
  return server.Stop() ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && strcmp(argv[1], "nginx") == 0) return Nginx(strtoull(argv[2], nullptr, 10), atoi(argv[3]));
  if (argc >= 4 && strcmp(argv[1], "serve") == 0) {
    unsigned long long size = strtoull(argv[2], nullptr, 10);
    QarnoTest::HttpTestServer server;
    if (!server.Start([size](const QarnoTest::HttpRequest& request) {
          return QarnoTest::HttpTestServer::ServeGeneratedRange(request, size);
        }))
      return 3;
    std::string portFile = argv[3], stopFile = portFile + ".stop";
    FILE* f = fopen(portFile.c_str(), "w");
    fprintf(f, "%u\n", server.Port());
    fclose(f);
    for (int i = 0; i < 12000 && GetFileAttributesA(stopFile.c_str()) == INVALID_FILE_ATTRIBUTES; i++) Sleep(100);
    server.Stop();
    return 0;
  }
  if (argc >= 4 && strcmp(argv[1], "curl") == 0) {
    unsigned long long expected = strtoull(argv[3], nullptr, 10), got = 0;
    curl_global_init(CURL_GLOBAL_ALL);
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, argv[2]);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    BenchTimer timer;
    CURLcode code = curl_easy_perform(curl);
    double seconds = timer.Seconds();
    curl_easy_cleanup(curl);
    printf("curl_seconds %.6f\n", seconds);
    printf("curl_ok %d\n", code == CURLE_OK && got == expected ? 1 : 0);
    PrintMemory("curl");
    return 0;
  }
  if (argc >= 4 && strcmp(argv[1], "curl-ranges") == 0) {
    // The same bytes as 64 KiB range requests one after another on one
    // handle: what the chunk requests cost before any of the chain's work.
    unsigned long long expected = strtoull(argv[3], nullptr, 10), got = 0;
    curl_global_init(CURL_GLOBAL_ALL);
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, argv[2]);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    bool ok = true;
    BenchTimer timer;
    for (unsigned long long at = 0; at < expected && ok; at += ResourceDownloader::_CHUNK_SIZE) {
      unsigned long long end = at + ResourceDownloader::_CHUNK_SIZE;
      if (end > expected) end = expected;
      std::string range = std::to_string(at) + "-" + std::to_string(end - 1);
      curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
      ok = curl_easy_perform(curl) == CURLE_OK;
    }
    double seconds = timer.Seconds();
    curl_easy_cleanup(curl);
    printf("ranges_seconds %.6f\n", seconds);
    printf("ranges_ok %d\n", ok && got == expected ? 1 : 0);
    return 0;
  }
  if (argc >= 5 && strcmp(argv[1], "fetch") == 0) {
    unsigned long long bytes = strtoull(argv[3], nullptr, 10);
    int downloaders = atoi(argv[4]);
    wchar_t url[1024];
    MultiByteToWideChar(CP_ACP, 0, argv[2], -1, url, 1000);
    wcscat(url, L"?0");
    Chain chain(bytes);
    for (int i = 0; i < downloaders; i++) chain.mDownloader->CreateWebDownloader(url, nullptr);
    double seconds = 0;
    bool ok = chain.Run(seconds);
    printf("fetch_seconds %.6f\n", seconds);
    printf("fetch_ok %d\n", ok ? 1 : 0);
    PrintMemory("fetch");
    return 0;
  }
  if (argc >= 4 && strcmp(argv[1], "copy") == 0) {
    unsigned long long bytes = strtoull(argv[3], nullptr, 10);
    wchar_t path[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, argv[2], -1, path, MAX_PATH);
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER have = {};
    if (h != INVALID_HANDLE_VALUE) GetFileSizeEx(h, &have), CloseHandle(h);
    if ((unsigned long long)have.QuadPart != bytes) {
      h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      std::vector<char> block(1 << 20);
      for (unsigned long long at = 0; at < bytes; at += block.size()) {
        for (size_t k = 0; k < block.size(); k++) block[k] = QarnoTest::PatternByte(at + k);
        DWORD put = 0;
        WriteFile(h, block.data(), (DWORD)block.size(), &put, nullptr);
      }
      CloseHandle(h);
    }
    // The peer first (it also warms the page cache for both).
    std::vector<char> block(1 << 20);
    double plain = 1e9;
    for (int pass = 0; pass < 2; pass++) {
      BenchTimer timer;
      h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      DWORD got = 0;
      unsigned long long total = 0;
      while (ReadFile(h, block.data(), (DWORD)block.size(), &got, nullptr) && got > 0) total += got;
      CloseHandle(h);
      double s = timer.Seconds();
      if (s < plain) plain = s;
      if (total != bytes) return 4;
    }
    Chain chain(bytes);
    chain.mDownloader->CreateCopyDownloader(path);
    double seconds = 0;
    bool ok = chain.Run(seconds);
    printf("read_seconds %.6f\n", plain);
    printf("copy_seconds %.6f\n", seconds);
    printf("copy_ok %d\n", ok ? 1 : 0);
    PrintMemory("copy");
    return 0;
  }
  fprintf(stderr, "usage: DownloadBench serve|curl|fetch|copy ...\n");
  return 2;
}
