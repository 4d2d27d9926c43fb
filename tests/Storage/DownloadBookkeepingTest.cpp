// The resource downloader's bookkeeping where it meets the outside: a chunk
// table closed and opened again under half-received resources, resources
// that cannot be stored, downloaders deleted while an answer is on its way,
// and callbacks changed while a worker runs.
#include "Storage/DownloadTestSupport.h"

#include <atomic>
#include <thread>

#include "Storage/CopyDownloader.h"
#include "Storage/Downloader.h"
#include "Support/HttpTestServer.h"

using namespace QarnoTest;
using Qarno::ResourceDownloader;

namespace Qarno {

// Puts a downloader of the test's own into a resource downloader's list.
class ResourceDownloaderTestAccess {
 public:
  static IDownloader* Adopt(ResourceDownloader* owner, IDownloader* downloader) { return owner->Adopt(downloader); }
};

}  // namespace Qarno

namespace {

const _dword _CHUNK = ResourceDownloader::_CHUNK_SIZE;

// A downloader whose one answer arrives only once it is being deleted (its
// worker was asked to stop), and which then keeps its deletion pending
// until the test lets it end.
class LateDownloader : public Qarno::Downloader {
 public:
  LateDownloader(Qarno::Lock* lock, const std::string& bytes) : Downloader(lock, L"", 77), mBytes(bytes) {}
  ~LateDownloader() override { StopWorker(); }
  bool Download(Request* request) override {
    mStarted = true;
    while (!IsStopping()) ::Sleep(2);
    mStopping = true;
    while (mHold) ::Sleep(2);
    OnData(request, mBytes.data(), (_dword) mBytes.size(), 0);
    return true;
  }
  std::atomic<bool> mStarted{false}, mStopping{false}, mHold{true};

 private:
  std::string mBytes;
};

bool WaitUntil(const std::function<bool()>& done, unsigned ms) {
  for (unsigned waited = 0; waited < ms && !done(); waited += 5) ::Sleep(5);
  return done();
}

class Bookkeeping : public DownloadTest {
 protected:
  void Feed(const DataSet& set, _dword from, _dword to) {
    mDownloader->OnDownloaderData(nullptr, nullptr, set.mFile.data() + from, to - from, from);
  }
  // Asks for the chunks of unfinished resources again, as a downloader would
  // once their back-off is over.
  void RequestAgain() {
    if (mDownloader->GetDownloaderCount() == 0) mDownloader->CreateCopyDownloader(Path(L"none").c_str())->SetPaused(true);
    for (int i = 0; i < 8; i++) mDownloader->OnDownloaderReady(mDownloader->GetDownloader(0));
  }
};

TEST_F(Bookkeeping, ReopenedChunkTableStartsHalfReceivedResourcesAfresh) {
  // One resource over three chunks; with its digest, and with an all-zero
  // digest (which passes any bytes, so a resource counted full too early is
  // stored with a hole).
  for (bool zeroDigest : {false, true}) {
    SCOPED_TRACE(zeroDigest ? "all-zero digest" : "digest");
    DataSet set = DataSet::Make({3 * _CHUNK});
    if (zeroDigest) {
      size_t bar = set.mManifest.find('|', set.mManifest.find("r0.bin"));
      set.mManifest.replace(bar + 1, 32, std::string(32, '0'));
    }
    Start(set);
    Qarno::IDownloadTask* task = TaskOfAll();
    const _dword size = (_dword) set.mFile.size();
    Feed(set, 0, 100);
    mDownloader->CloseChunks();
    mDownloader->OpenChunks();
    // Everything but the last 100 bytes: the first 100 arrive again.
    Feed(set, 0, size - 100);
    EXPECT_FALSE(TempFolder::Exists(Path(L"out\\r0.bin"))) << "not complete yet";
    EXPECT_EQ(task->GetResourceFinished(0), size - 100);
    Feed(set, size - 100, size);
    EXPECT_TRUE(Written(L"r0.bin") == set.mItems[0].mContent);
    EXPECT_EQ(task->GetProgress(), 1.0f);
    EXPECT_EQ(mLog.Count(L"[DL] Bad checksum : "), 0u);
    mDownloader->ReleaseTask(&task);
    delete mDownloader;
    mDownloader = nullptr;
    delete mManifest;
    mManifest = nullptr;
    Qarno::Platform::RemoveDirectoryTree(Path(L"out").c_str());
  }
}

TEST_F(Bookkeeping, AResourceThatCannotBeStoredIsLoggedAndFetchedAgain) {
  // A file where the resource's folder must go makes its write fail.
  DataSet set = DataSet::Make({1000, 2000});
  Start(set);
  ::CreateDirectoryW(Path(L"out").c_str(), nullptr);
  TempFolder::WriteBytes(Path(L"out\\d"), "in the way");
  Qarno::IDownloadTask* task = TaskOfAll();
  Feed(set, 0, (_dword) set.mFile.size());
  EXPECT_TRUE(Written(L"r0.bin") == set.mItems[0].mContent);
  EXPECT_EQ(mLog.Count(L"[DL] Can not store resource : d\\r1.bin"), 1u);
  EXPECT_EQ(mLog.Count(L"[DL] Can not store resource : d\\r1.bin", 2), 1u) << "to the error log too";
  EXPECT_LT(task->GetProgress(), 1.0f) << "not finished while it is not stored";
  EXPECT_EQ(task->GetUnfinishedNames().Length(), 1u);
  // Once it can be written, the next fetch stores it.
  ::DeleteFileW(Path(L"out\\d").c_str());
  ::Sleep(250);  // its back-off
  RequestAgain();
  Feed(set, 0, (_dword) set.mFile.size());
  EXPECT_TRUE(Written(L"d\\r1.bin") == set.mItems[1].mContent);
  EXPECT_EQ(task->GetProgress(), 1.0f);
  mDownloader->ReleaseTask(&task);
}

TEST_F(Bookkeeping, AWholeResourceThatCannotBeStoredIsLoggedAndFetchedAgain) {
  DataSet set = DataSet::Make({100});
  Start(set, false);
  HttpTestServer server;
  const std::string body = Pattern(5000, 3);
  ASSERT_TRUE(server.Start([&](const HttpRequest&) {
    HttpResponse res;
    res.mBody = body;
    return res;
  }));
  ::CreateDirectoryW(Path(L"out").c_str(), nullptr);
  TempFolder::WriteBytes(Path(L"out\\got"), "in the way");
  mDownloader->CreateWebDownloader(L"", nullptr);
  Qarno::IDownloadTask* task = mDownloader->NewTask(3, 1);
  task->AddResource(server.Url("/a.bin").c_str(), L"got\\a.bin");
  ASSERT_TRUE(WaitUntil([&] { return mLog.Count(L"[DL] Can not store resource : got\\a.bin") > 0; }, 10000));
  EXPECT_LT(task->GetProgress(), 1.0f);
  ::DeleteFileW(Path(L"out\\got").c_str());
  EXPECT_TRUE(WaitFor(task, 10000));
  EXPECT_TRUE(Written(L"got\\a.bin") == body);
  mDownloader->ReleaseTask(&task);
  delete mDownloader;
  mDownloader = nullptr;
  server.Stop();
}

TEST_F(Bookkeeping, DeletingDownloadersWithAnAnswerOnItsWayKeepsTheResourceAlive) {
  DataSet set = DataSet::Make({100});
  Start(set, false);
  HttpTestServer server;
  const std::string body = "the bytes of a";
  ASSERT_TRUE(server.Start([&](const HttpRequest&) {
    HttpResponse res;
    res.mBody = body;
    return res;
  }));
  LateDownloader* late = new LateDownloader(mDownloader->GetLock(), body);
  Qarno::ResourceDownloaderTestAccess::Adopt(mDownloader, late);
  Qarno::IDownloadTask* task = mDownloader->NewTask(3, 1);
  task->AddResource(server.Url("/a.bin").c_str(), L"a.bin");
  ASSERT_TRUE(WaitUntil([&] { return late->mStarted.load(); }, 5000));

  std::thread deleting([this] { mDownloader->DeleteAllDownloaders(); });
  ASSERT_TRUE(WaitUntil([&] { return late->mStopping.load(); }, 5000));
  // While they are deleted, the list hands none of them out.
  EXPECT_EQ(mDownloader->GetDownloaderCount(), 0u);
  EXPECT_EQ(mDownloader->GetDownloader(0), nullptr);
  EXPECT_TRUE(mDownloader->IsPaused());
  late->mHold = false;
  deleting.join();

  // The answer came after the callbacks were cleared: it was not delivered,
  // so the resource is fetched again by the next downloader.
  EXPECT_FALSE(TempFolder::Exists(Path(L"out\\a.bin")));
  mDownloader->CreateWebDownloader(L"", nullptr);
  EXPECT_TRUE(WaitFor(task, 10000));
  EXPECT_EQ(Written(L"a.bin"), body);
  EXPECT_EQ(server.Requests().size(), 1u);
  mDownloader->ReleaseTask(&task);
  delete mDownloader;  // stops the worker: no request holds the record any more
  mDownloader = nullptr;
  server.Stop();
}

TEST_F(Bookkeeping, ARequestWithoutDataCallbackIsNotDeliveredAndGivesItsReferenceBack) {
  // A whole-resource request performed while the data callback is unset
  // reaches nobody: the drop callback must hear of it.
  Qarno::Lock lock;
  ::CreateDirectoryW(Path(L"src").c_str(), nullptr);
  TempFolder::WriteBytes(Path(L"src\\x.bin"), "bytes of x");
  static std::atomic<int> drops;
  drops = 0;
  Qarno::CopyDownloader* copy = new Qarno::CopyDownloader(&lock, Path(L"src").c_str(), 0);
  copy->SetDropCallback([](Qarno::IDownloader*, Qarno::DownloadRes* res, _dword, _dword) {
    if (res != nullptr) drops++;
  });
  Qarno::DownloadRes res(nullptr, L"x.bin", L"x.bin", false, Qarno::DownloadRes::_UNKNOWN,
                         Qarno::DownloadRes::_UNKNOWN, Qarno::MD5Code());
  copy->AddFileRequest(&res, L"x.bin", L"");
  EXPECT_TRUE(WaitUntil([&] { return drops.load() == 1; }, 5000));
  delete copy;
  EXPECT_EQ(drops.load(), 1);
}

TEST_F(Bookkeeping, ClearingTheReadyCallbackWaitsForARunningOne) {
  // Callbacks are read and run under the downloader's lock: once a new
  // callback is set, the old one is neither running nor called again.
  Qarno::Lock lock;
  static std::atomic<bool> entered, running;
  static std::atomic<int> callsAfter;
  entered = running = false;
  callsAfter = 0;
  static std::atomic<bool> cleared;
  cleared = false;
  Qarno::CopyDownloader* copy = new Qarno::CopyDownloader(&lock, Path(L"none").c_str(), 0);
  copy->SetReadyCallback([](Qarno::IDownloader*) {
    if (cleared) callsAfter++;
    entered = true;
    running = true;
    ::Sleep(100);
    running = false;
  });
  ASSERT_TRUE(WaitUntil([] { return entered.load(); }, 5000));
  copy->SetReadyCallback(nullptr);
  cleared = true;
  EXPECT_FALSE(running.load()) << "the setter waited for the running callback";
  ::Sleep(100);
  EXPECT_EQ(callsAfter.load(), 0);
  delete copy;
}

}  // namespace
