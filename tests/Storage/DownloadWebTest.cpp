// The downloaders against real servers on loopback and local copies: base
// offsets, whole resources, the copy downloader over a file and a folder,
// and the fault matrix over a 1 MiB data file: whatever a server does, a
// resource ends complete with its digest or is not written at all.
#include "Storage/DownloadTestSupport.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <mutex>

#include "Support/HttpTestServer.h"

using namespace QarnoTest;
using Qarno::IDownloader;
using Qarno::IDownloadTask;

namespace {

const _dword _CHUNK = Qarno::ResourceDownloader::_CHUNK_SIZE;

class Web : public DownloadTest {
 protected:
  void TearDown() override {
    // The downloaders go before the server: a stalled transfer is aborted.
    delete mDownloader;
    mDownloader = nullptr;
    mServer.Stop();
    DownloadTest::TearDown();
  }
  // Serves the data file behind `prefix` bytes; `fault` decides per request.
  void Serve(const DataSet& set, std::function<HttpFault(const HttpRequest&, int seen)> fault, size_t prefix = 0) {
    mBody = std::string(prefix, 'p') + set.mFile;
    ASSERT_TRUE(mServer.Start([this, fault](const HttpRequest& request) {
      int seen;
      {
        std::lock_guard<std::mutex> guard(mMutex);
        seen = mSeen[request.Header("range")]++;
      }
      return HttpTestServer::ServeRange(request, mBody, fault ? fault(request, seen) : HttpFault::_NONE);
    }));
  }
  // One round of a matrix is over: everything goes for the next.
  void EndRound(IDownloadTask* task) {
    mDownloader->ReleaseTask(&task);
    delete mDownloader;
    mDownloader = nullptr;
    delete mManifest;
    mManifest = nullptr;
    mServer.Stop();
    Qarno::Platform::RemoveDirectoryTree(Path(L"out").c_str());
  }
  int WaitForWritten(const DataSet& set, size_t wanted, unsigned ms) {
    int n = 0;
    for (unsigned waited = 0; waited <= ms; waited += 50) {
      n = 0;
      for (auto& item : set.mItems) n += TempFolder::Exists(Path(L"out\\" + item.mName)) ? 1 : 0;
      if ((size_t) n >= wanted) break;
      ::Sleep(50);
    }
    return n;
  }

  HttpTestServer mServer;
  std::string mBody;
  std::mutex mMutex;
  std::map<std::string, int> mSeen;
};

TEST_F(Web, RangesOfOneAddressAtItsBaseOffset) {
  DataSet set = DataSet::Make({1000, 150000, 20000});
  Start(set);
  Serve(set, nullptr, 4096);
  // Without a base offset a downloader fetches whole resources only: the
  // address's whole body is never taken for a range of the data file.
  IDownloader* whole = mDownloader->CreateWebDownloader(mServer.Url("/data.zod").c_str(), nullptr);
  IDownloadTask* early = TaskOfAll();
  ::Sleep(300);
  EXPECT_EQ(mServer.Requests().size(), 0u);
  EXPECT_EQ(CheckWritten(set), 0);
  mDownloader->DeleteDownloader(&whole);
  mDownloader->ReleaseTask(&early);
  IDownloader* web = mDownloader->CreateWebDownloader((mServer.Url("/data.zod") + L"?4096").c_str(), nullptr);
  EXPECT_EQ(std::wstring(web->GetName().GetData()), mServer.Url("/data.zod"));
  IDownloadTask* task = TaskOfAll();
  ASSERT_TRUE(WaitFor(task, 20000));
  EXPECT_EQ(CheckWritten(set), 3);
  bool sawFirst = false;
  for (auto& r : mServer.Requests()) {
    EXPECT_EQ(r.mPath, "/data.zod");
    sawFirst = sawFirst || r.Header("range") == "bytes=4096-" + std::to_string(4096 + _CHUNK - 1);
  }
  EXPECT_TRUE(sawFirst) << "byte b of the data file at remote offset b + 4096";
  EXPECT_EQ(mServer.Requests().size(), 3u) << "one request per chunk";
  mDownloader->ReleaseTask(&task);
}

TEST_F(Web, FaultMatrixTransientFaultsEndComplete) {
  DataSet set = DataSet::Make(MegabyteSizes());
  const HttpFault faults[] = {HttpFault::_CUT_AT_CHUNK, HttpFault::_WHOLE_FOR_RANGE, HttpFault::_WRONG_START,
                              HttpFault::_STATUS_416,        HttpFault::_STATUS_404,           HttpFault::_STATUS_500,
                              HttpFault::_CLOSE_EARLY, HttpFault::_FLIP_BYTES,     HttpFault::_STALL};
  for (HttpFault fault : faults) {
    SCOPED_TRACE((int) fault);
    Start(set);
    mSeen.clear();
    // The first answer to every range goes wrong (only the very first one stalls).
    Serve(set, [fault](const HttpRequest& request, int seen) {
      static std::atomic<int> stalls{0};
      if (fault == HttpFault::_STALL) return seen == 0 && stalls++ == 0 ? fault : HttpFault::_NONE;
      (void) request;
      return seen == 0 ? fault : HttpFault::_NONE;
    });
    mDownloader->CreateWebDownloader((mServer.Url("/data.zod") + L"?0").c_str(), nullptr);
    mDownloader->CreateWebDownloader((mServer.Url("/data.zod") + L"?0").c_str(), nullptr);
    size_t badBefore = mLog.Count(L"[DL] Bad checksum : ");
    IDownloadTask* task = TaskOfAll();
    EXPECT_TRUE(WaitFor(task, 30000));
    EXPECT_EQ(CheckWritten(set), (int) set.mItems.size());
    // Only damaged bytes reach a digest check: every other fault is refused before it.
    if (fault == HttpFault::_FLIP_BYTES)
      EXPECT_GT(mLog.Count(L"[DL] Bad checksum : "), badBefore);
    else
      EXPECT_EQ(mLog.Count(L"[DL] Bad checksum : "), badBefore);
    EndRound(task);
  }
}

TEST_F(Web, FaultMatrixPersistentFaultsWriteNothingOfTheirChunk) {
  DataSet set = DataSet::Make(MegabyteSizes());
  const _dword bad = 5;  // this chunk never arrives right
  size_t healthy = 0;
  std::vector<bool> hit;
  for (auto& item : set.mItems) {
    bool spans = item.mOffset < (bad + 1) * _CHUNK && item.mOffset + item.mStored.size() > bad * _CHUNK;
    hit.push_back(spans);
    healthy += spans ? 0 : 1;
  }
  const HttpFault faults[] = {HttpFault::_WHOLE_FOR_RANGE, HttpFault::_WRONG_START, HttpFault::_STATUS_404,
                              HttpFault::_FLIP_BYTES, HttpFault::_CUT_AT_CHUNK};
  for (HttpFault fault : faults) {
    SCOPED_TRACE((int) fault);
    Start(set);
    Serve(set, [fault, bad](const HttpRequest& request, int) {
      return request.Header("range").compare(0, 6 + std::to_string(bad * _CHUNK).size() + 1,
                                             "bytes=" + std::to_string(bad * _CHUNK) + "-") == 0
                 ? fault
                 : HttpFault::_NONE;
    });
    mDownloader->CreateWebDownloader((mServer.Url("/data.zod") + L"?0").c_str(), nullptr);
    mDownloader->CreateWebDownloader((mServer.Url("/data.zod") + L"?0").c_str(), nullptr);
    IDownloadTask* task = TaskOfAll();
    EXPECT_EQ(WaitForWritten(set, healthy, 30000), (int) healthy);
    ::Sleep(300);
    EXPECT_EQ(CheckWritten(set), (int) healthy);
    for (size_t i = 0; i < set.mItems.size(); i++)
      if (hit[i]) {
        EXPECT_FALSE(TempFolder::Exists(Path(L"out\\" + set.mItems[i].mName))) << i;
      }
    EXPECT_LT(task->GetProgress(), 1.0f);
    size_t requests = mServer.Requests().size();
    EXPECT_LT(requests, 200u) << "failed ranges back off";
    EndRound(task);
  }
}

TEST_F(Web, WholeResourcesArriveOnlyWhenTheAnswerIsWhole) {
  // "c.txt" is known to the manifest (not in the data file) with its digest.
  const std::string a = Pattern(200000, 7), c = "the content of c";
  Qarno::String digest = DigestOf(c).ToText();
  DataSet set;
  set.mManifest = "c.txt|" + std::string(digest.GetData(), digest.GetData() + 32) + "|" + std::to_string(c.size()) +
                  "\r\n";
  Start(set, false);
  std::atomic<int> aSeen{0}, cSeen{0};
  ASSERT_TRUE(mServer.Start([&](const HttpRequest& request) {
    HttpResponse res;
    if (request.mPath == "/a.bin") {
      int n = aSeen++;
      res.mBody = a;
      if (n == 0) res.mStatus = 404, res.mBody = "not here";
      if (n == 1) res.mCutAfter = 2 * _CHUNK;  // cut at a 64 KiB boundary
      if (n == 2) res.mStatus = 500;
    } else if (request.mPath == "/c.txt") {
      res.mBody = cSeen++ == 0 ? std::string("damaged content!") : c;
    } else {
      res.mStatus = 404;
    }
    return res;
  }));
  mDownloader->SetLogging(true);
  mDownloader->CreateWebDownloader(L"", nullptr);
  IDownloadTask* task = mDownloader->NewTask(3, 1);
  task->SetText(L"session=abc");
  EXPECT_TRUE(task->AddResource(mServer.Url("/a.bin").c_str(), L"got\\a.bin"));
  EXPECT_TRUE(task->AddResource(mServer.Url("/c.txt").c_str(), L"c.txt"));
  EXPECT_TRUE(task->AddResource(mServer.Url("/never.bin").c_str(), L"never.bin"));
  EXPECT_EQ(WaitForWritten(DataSet{"", "", {{L"got\\a.bin", 0, "", ""}, {L"c.txt", 0, "", ""}}}, 2, 20000), 2);
  EXPECT_TRUE(Written(L"got\\a.bin") == a);
  EXPECT_EQ(Written(L"c.txt"), c) << "fetched again whole after its bad digest";
  EXPECT_EQ(mLog.Count(L"[DL] Bad checksum : c.txt ("), 1u);
  EXPECT_EQ(mLog.Count(L"[DL] Finish resource : got\\a.bin ("), 1u);
  ::Sleep(500);
  EXPECT_FALSE(TempFolder::Exists(Path(L"out\\never.bin"))) << "an error page is never stored";
  EXPECT_EQ(task->GetUnfinishedNames().Length(), 1u);
  for (auto& r : mServer.Requests()) EXPECT_EQ(r.Header("cookie"), "session=abc");
  EXPECT_LT(mServer.Requests().size(), 40u) << "a missing file is asked for again only after a back-off";
  mDownloader->ReleaseTask(&task);
  // Every failed whole request gave its reference back: the records go.
  for (int i = 0; i < 300 && mDownloader->GetResourceRecordCount() > 0; i++) ::Sleep(20);
  EXPECT_EQ(mDownloader->GetResourceRecordCount(), 0u);
}

TEST_F(Web, StoppingDuringASlowTransferEndsIt) {
  DataSet set = DataSet::Make({3 * _CHUNK});
  Start(set);
  mBody = set.mFile;
  ASSERT_TRUE(mServer.Start([this](const HttpRequest& request) {
    HttpResponse res = HttpTestServer::ServeRange(request, mBody);
    res.mCutAfter = 10;
    res.mStallAfterCut = true;
    return res;
  }));
  IDownloader* web = mDownloader->CreateWebDownloader((mServer.Url("/d") + L"?0").c_str(), nullptr);
  IDownloadTask* task = TaskOfAll();
  for (int i = 0; i < 100 && mServer.Requests().empty(); i++) ::Sleep(20);
  ::Sleep(200);
  DWORD started = ::GetTickCount();
  mDownloader->DeleteDownloader(&web);
  EXPECT_EQ(web, nullptr);
  EXPECT_LT(::GetTickCount() - started, 5000u) << "aborted at the next progress call";
  EXPECT_EQ(mDownloader->GetDownloaderCount(), 0u);
  mDownloader->ReleaseTask(&task);
}

// The engine tick, through the seam: running from a chosen start with the
// real time, or standing still where a test puts it.
std::atomic<_dword> sTickStart{0}, sTickTimer{0};
std::atomic<bool> sTickRuns{false};
_dword TestTick() { return sTickRuns ? sTickStart + (::timeGetTime() - sTickTimer) : sTickStart.load(); }
void SetTestTick(_dword tick, bool runs) {
  sTickTimer = ::timeGetTime();
  sTickStart = tick;
  sTickRuns = runs;
  Qarno::Platform::SetTickSource(&TestTick);
}

TEST_F(Web, DownloadersWorkAtEveryUptime) {
  // Past 2^31 ms a signed view of the tick is negative; the last start
  // runs across the wrap at 2^32 during the download.
  DataSet set = DataSet::Make({1000, 3 * _CHUNK, 7});
  TempFolder::WriteBytes(Path(L"data.zod"), set.mFile);
  for (_dword start : {0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu - 30}) {
    SCOPED_TRACE(start);
    SetTestTick(start, true);
    Start(set);
    mDownloader->CreateCopyDownloader(Path(L"data.zod").c_str());
    IDownloadTask* task = TaskOfAll();
    EXPECT_TRUE(WaitFor(task, 10000));
    EXPECT_EQ(CheckWritten(set), 3);
    EndRound(task);
  }

  // A cut range is asked again after its back-off of 100 ms, which ends
  // across the wrap; the tick stands still meanwhile.
  const _dword cutAt = 0xFFFFFFFFu - 49;
  SetTestTick(cutAt, false);
  Start(set);
  Serve(set, [](const HttpRequest&, int seen) { return seen == 0 ? HttpFault::_CUT_AT_CHUNK : HttpFault::_NONE; });
  mDownloader->CreateWebDownloader((mServer.Url("/data.zod") + L"?0").c_str(), nullptr);
  IDownloadTask* task = mDownloader->NewTask(2, 1);
  task->AddResource(L"r0.bin", L"");
  for (int i = 0; i < 500 && mServer.Requests().empty(); i++) ::Sleep(20);
  ASSERT_EQ(mServer.Requests().size(), 1u) << "the first request at once";
  ::Sleep(300);
  EXPECT_EQ(mServer.Requests().size(), 1u) << "no time passed";
  SetTestTick(cutAt + 99, false);
  ::Sleep(300);
  EXPECT_EQ(mServer.Requests().size(), 1u) << "99 ms passed, across the wrap";
  SetTestTick(cutAt + 100, false);
  EXPECT_EQ(WaitForWritten(DataSet{"", "", {set.mItems[0]}}, 1, 10000), 1);
  EXPECT_EQ(mServer.Requests().size(), 2u);
  EXPECT_TRUE(Written(L"r0.bin") == set.mItems[0].mContent);
  EndRound(task);
  Qarno::Platform::SetTickSource(nullptr);
}

TEST_F(Web, CopyDownloaderReadsADataFileOrAFolder) {
  DataSet set = DataSet::Make({1000, 100000, 7});
  Start(set);
  TempFolder::WriteBytes(Path(L"data.zod"), std::string(16, 'h') + set.mFile);
  IDownloader* copy = mDownloader->CreateCopyDownloader((Path(L"data.zod") + L"?16").c_str());
  IDownloadTask* task = TaskOfAll();
  ASSERT_TRUE(WaitFor(task, 10000));
  EXPECT_EQ(CheckWritten(set), 3);
  mDownloader->DeleteDownloader(&copy);
  mDownloader->ReleaseTask(&task);

  // A folder: whole resources by key; the data file's ranges are refused,
  // at once, even where the folder holds a file of that name. A fresh
  // downloader: the first one's chunks are complete and would ask nothing.
  ::CreateDirectoryW(Path(L"src").c_str(), nullptr);
  ::CreateDirectoryW(Path(L"src\\sub").c_str(), nullptr);
  TempFolder::WriteBytes(Path(L"src\\sub\\loose.txt"), "loose bytes");
  TempFolder::WriteBytes(Path(L"src\\r0.bin"), set.mItems[0].mContent);
  Qarno::Platform::RemoveDirectoryTree(Path(L"out").c_str());
  delete mDownloader;
  delete mManifest;
  Start(set);
  IDownloader* folder = mDownloader->CreateCopyDownloader(Path(L"src").c_str());
  EXPECT_EQ(std::wstring(folder->GetName().GetData()), Path(L"src"));
  IDownloadTask* loose = mDownloader->NewTask(2, 1);
  loose->AddResource(L"sub\\loose.txt", L"");
  loose->AddResource(L"r0.bin", L"");
  // The file shows before its bytes are all written: wait for the bytes.
  for (int i = 0; i < 200 && Written(L"sub\\loose.txt") != "loose bytes"; i++) ::Sleep(20);
  EXPECT_EQ(Written(L"sub\\loose.txt"), "loose bytes");
  const Qarno::ResourceDownloader::Chunk* chunk = mDownloader->GetChunk(0);
  for (int i = 0; i < 25 && (chunk == nullptr || chunk->mFailures == 0); i++, chunk = mDownloader->GetChunk(0))
    ::Sleep(20);
  ASSERT_NE(chunk, nullptr);
  EXPECT_GE(chunk->mFlag, 1) << "r0.bin's range was asked for";
  EXPECT_GE(chunk->mFailures, 1u) << "and given up within half a second";
  ::Sleep(300);
  EXPECT_FALSE(TempFolder::Exists(Path(L"out\\r0.bin")));
  mDownloader->ReleaseTask(&loose);
}

}  // namespace
