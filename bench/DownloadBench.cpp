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

#include <string>
#include <vector>

#include "BenchTimer.h"
#include "Common/StringFormatter.h"
#include "Common/TextReader.h"
#include "Platform/FileSystem.h"
#include "Storage/DownloadTask.h"
#include "Storage/ResourceDownloader.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"
#include "Support/HttpTestServer.h"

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

}  // namespace

int main(int argc, char** argv) {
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
