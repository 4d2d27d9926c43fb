// The web downloaders against a real server: Debian's nginx on 127.0.0.1
// (tests/Support/NginxServer.h), killed and restarted mid-download, slowed
// by limit_rate, answering 500 or 403 for a while, serving a data file that
// no longer matches the manifest, ignoring ranges. Whatever it does, a
// resource ends complete with its digest or is not written, requests keep
// their connections, and failures slow the downloader down instead of
// flooding the server and the log.
#include "Storage/DownloadTestSupport.h"

#include <algorithm>
#include <memory>

#include "Support/NginxServer.h"

using namespace QarnoTest;
using Qarno::IDownloadTask;

namespace {

const _dword _CHUNK = Qarno::ResourceDownloader::_CHUNK_SIZE;

class Nginx : public DownloadTest {
 protected:
  void TearDown() override {
    delete mDownloader;  // before the server: running transfers end first
    mDownloader = nullptr;
    StopServer();
    DownloadTest::TearDown();
  }
  // nginx serving `file` as "/data.zod".
  void Serve(const std::string& file, const NginxServer::Options& options) {
    mServer.reset(new NginxServer());
    ASSERT_TRUE(mServer->Start(options)) << mServer->Error();
    ASSERT_TRUE(mServer->Publish(L"data.zod", file));
  }
  // The manifest of `set` and `n` web downloaders of the server's data file.
  void StartDownloaders(const DataSet& set, int n = 2) {
    Start(set);
    for (int i = 0; i < n; i++)
      mDownloader->CreateWebDownloader((mServer->Url("/data.zod") + L"?0").c_str(), nullptr);
  }
  void StopServer() {
    if (!mServer) return;
    if (mServer->Pid() != 0) {
      EXPECT_TRUE(mServer->Stop()) << mServer->Error();
    }
    EXPECT_EQ(mServer->Pid(), 0u) << "no nginx left running";
    mServer.reset();
  }
  void EndRound(IDownloadTask* task) {
    mDownloader->ReleaseTask(&task);
    delete mDownloader;
    mDownloader = nullptr;
    delete mManifest;
    mManifest = nullptr;
    StopServer();
    Qarno::Platform::RemoveDirectoryTree(Path(L"out").c_str());
  }
  // The most requests one connection carried.
  unsigned long long MostRequestsPerConnection() {
    unsigned long long most = 0;
    for (auto& line : mServer->AccessLog()) most = std::max(most, line.mConnectionRequests);
    return most;
  }

  std::unique_ptr<NginxServer> mServer;
};

TEST_F(Nginx, FaultMatrixEndsComplete) {
  DataSet set = DataSet::Make(MegabyteSizes());
  struct Fault {
    const char* mName;
    unsigned mLimitRate;  // bytes per second per connection, 0: none
    int mStatus;          // every answer for the first 1.5 s, 0: none
    bool mKillRestart;    // killed 0.8 s in, restarted 0.7 s later
  };
  const Fault faults[] = {
      {"plain", 0, 0, false},
      // nginx lets the first second's worth go at once: 64 KiB ranges
      // at 32 KiB/s take about a second each.
      {"limit_rate 32 KiB/s", 32 << 10, 0, false},
      {"killed and restarted mid-download", 32 << 10, 0, true},
      {"500 for a while", 0, 500, false},
      {"403 for a while", 0, 403, false},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.mName);
    size_t badBefore = mLog.Count(L"[DL] Bad checksum : ");
    NginxServer::Options options;
    options.mLimitRate = fault.mLimitRate;
    Serve(set.mFile, options);
    StartDownloaders(set);
    if (fault.mStatus != 0) {
      ASSERT_TRUE(mServer->SetStatus(fault.mStatus)) << mServer->Error();
    }
    IDownloadTask* task = TaskOfAll();
    if (fault.mStatus != 0) {
      ::Sleep(1500);
      EXPECT_EQ(CheckWritten(set), 0);
      std::vector<NginxServer::LogLine> log = mServer->AccessLog();
      EXPECT_GT(log.size(), 0u);
      for (auto& line : log) {
        EXPECT_EQ(line.mStatus, fault.mStatus);
      }
      ASSERT_TRUE(mServer->SetStatus(0)) << mServer->Error();
    }
    if (fault.mKillRestart) {
      ::Sleep(800);
      ASSERT_TRUE(mServer->Kill()) << mServer->Error();
      EXPECT_EQ(mServer->Pid(), 0u);
      EXPECT_LT(CheckWritten(set), (int) set.mItems.size()) << "killed before the end";
      ::Sleep(700);
      ASSERT_TRUE(mServer->Restart()) << mServer->Error();
    }
    EXPECT_TRUE(WaitFor(task, 60000));
    EXPECT_EQ(CheckWritten(set), (int) set.mItems.size());
    EXPECT_EQ(mLog.Count(L"[DL] Bad checksum : "), badBefore) << "no damaged bytes reach a check";
    EXPECT_GE(mServer->AccessLog().size(), (set.mFile.size() + _CHUNK - 1) / _CHUNK) << "a request per chunk at least";
    EXPECT_GT(MostRequestsPerConnection(), 4u) << "connections are kept alive";
    EndRound(task);
  }
}

TEST_F(Nginx, ADataFileThatNoLongerMatchesItsManifestHoldsTheDownloaderBack) {
  // The server's file has other bytes than the manifest describes: every
  // check fails. Over a few seconds the downloader asks a bounded number
  // of times and logs each resource's failure once per back-off.
  DataSet set = DataSet::Make(MegabyteSizes());
  std::string other = set.mFile;
  for (char& c : other) c ^= 0x5A;
  Serve(other, NginxServer::Options());
  StartDownloaders(set);
  IDownloadTask* task = TaskOfAll();
  ::Sleep(4000);
  size_t requests = mServer->AccessLog().size();
  size_t bad = mLog.Count(L"[DL] Bad checksum : ");
  EXPECT_GT(bad, 0u);
  EXPECT_LT(requests, 80u) << "requests in 4 s";
  EXPECT_LT(bad, 60u) << "bad checksum lines in 4 s";
  EXPECT_GE(mLog.Count(L"[DL] Checks keep failing"), 1u);
  EXPECT_EQ(CheckWritten(set), 0);
  // Once the right file is back, everything arrives.
  ASSERT_TRUE(mServer->Publish(L"data.zod", set.mFile));
  EXPECT_TRUE(WaitFor(task, 90000));
  EXPECT_EQ(CheckWritten(set), (int) set.mItems.size());
  mDownloader->ReleaseTask(&task);
}

TEST_F(Nginx, AServerIgnoringRangesSendsLittleForEachRange) {
  // max_ranges 0: nginx answers every range with 200 and the whole 32 MiB
  // file. Each answer is cut off after its head; nothing is written.
  DataSet set = DataSet::Make({16u << 20, 16u << 20});
  NginxServer::Options options;
  options.mMaxRanges = 0;
  Serve(set.mFile, options);
  StartDownloaders(set);
  IDownloadTask* task = TaskOfAll();
  ::Sleep(3000);
  std::vector<NginxServer::LogLine> log = mServer->AccessLog();
  ASSERT_GT(log.size(), 0u);
  unsigned long long sent = 0;
  for (auto& line : log) {
    EXPECT_EQ(line.mStatus, 200);
    EXPECT_NE(line.mRange, "-") << "a range was asked for";
    sent += line.mBytesSent;
  }
  EXPECT_LT(sent, log.size() * (unsigned long long) set.mFile.size() / 4)
      << log.size() << " requests moved " << sent << " bytes";
  EXPECT_LT(log.size(), 100u) << "refused ranges back off";
  EXPECT_EQ(CheckWritten(set), 0);
  EXPECT_LT(task->GetProgress(), 1.0f);
  mDownloader->ReleaseTask(&task);
}

}  // namespace
