// The loader download against loopback servers standing in for the loader
// host, two CDN hosts and the blacklist service; and the trust decision.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/MD5.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Loader/LoaderTestSupport.h"
#include "Platform/FileSystem.h"
#include "Support/LogCapture.h"
#include "Support/Packed.h"
#include "Support/TempFolder.h"
#include "Platform/Thread.h"
#include "Platform/Tick.h"
#include "Support/HttpTestServer.h"

using namespace Qarno;
using QarnoTest::HttpRequest;
using QarnoTest::HttpResponse;
using QarnoTest::HttpTestServer;

namespace {

_dword sNow = 100000;
_dword FakeTick() { return sNow; }

std::string EngineDigestText(const std::string& bytes) {
  String text = MD5::Calculate(bytes.data(), (_dword) bytes.size()).ToText();
  return std::string(text.GetData(), text.GetData() + text.Length());
}

std::string Upper(std::string s) {
  for (char& c : s) c = (char) toupper((unsigned char) c);
  return s;
}

using QarnoTest::Packed;

HttpResponse Stall() {
  HttpResponse r;
  r.mDelayMs = 60000;  // ends when the server stops
  return r;
}

HttpResponse Body(const std::string& body) {
  HttpResponse r;
  r.mBody = body;
  return r;
}

class LoaderDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    LoaderHost::Reset();
    Platform::SetTickSource(FakeTick);
    mFolder.reset(new QarnoTest::TempFolder(L"loader"));
    LoaderHost::sHost.mLoaderFile = (*mFolder / L"qarno3d.lod").c_str();
  }
  void TearDown() override {
    LoaderHost::Shutdown();
    Platform::SetTickSource(nullptr);
    LoaderHost::SetDefaultTrust();
    mFolder.reset();
  }
  // Polls until `done` holds (true) or about 20 s pass (false).
  bool PollUntil(const std::function<bool()>& done, int* trueAnswers = nullptr) {
    for (int i = 0; i < 2000; ++i) {
      bool written = LoaderHost::PollDownload();
      if (written && trueAnswers) ++*trueAnswers;
      if (done()) return true;
      ::Sleep(10);
    }
    return false;
  }
  // Waits for `server` to have `n` requests, then lets 5 s pass without data.
  void StallPast(HttpTestServer& server, size_t n) {
    ASSERT_TRUE(PollUntil([&] { return server.Requests().size() >= n; }));
    LoaderHost::PollDownload();  // notes the stall start
    sNow += 5001;
    LoaderHost::PollDownload();  // moves on
  }
  std::unique_ptr<QarnoTest::TempFolder> mFolder;
};

}  // namespace

TEST_F(LoaderDownload, StalledHostsRotateThroughCdnAndWrongDigestMovesOn) {
  const std::string loader(200000, 'L');
  std::atomic<int> ownCalls{0};
  HttpTestServer own, cdn1, cdn2;
  ASSERT_TRUE(own.Start([&](const HttpRequest&) { return ownCalls++ == 0 ? Stall() : Body(Packed(loader)); }));
  ASSERT_TRUE(cdn1.Start([](const HttpRequest&) { return Stall(); }, own.Port(), "127.0.0.2"));
  ASSERT_TRUE(cdn2.Start([](const HttpRequest&) { return Body("not the loader"); }, own.Port(), "127.0.0.3"));

  std::wstring url = own.Url("/game/loader.lod");
  // The page may give the digest in upper case.
  std::string upper = Upper(EngineDigestText(loader));
  LoaderHost::SetSource(url.c_str(), std::wstring(upper.begin(), upper.end()).c_str());
  LoaderHost::AddParam(L"param1", L"cdnip=127.0.0.2|127.0.0.3");
  LoaderHost::StartDownload();

  StallPast(own, 1);
  StallPast(cdn1, 1);  // CDN 1 gets its own five seconds
  EXPECT_EQ(2u, LoaderHost::sHost.mHostIndex);
  int written = 0;
  ASSERT_TRUE(PollUntil([&] { return written > 0; }, &written));
  EXPECT_EQ(0u, LoaderHost::sHost.mHostIndex);  // back on the loader's own host after CDN 2's bad bytes
  EXPECT_EQ(loader, QarnoTest::FileBytes(LoaderHost::sHost.mLoaderFile.GetData()));  // decompressed

  ASSERT_EQ(2u, own.Requests().size());
  ASSERT_EQ(1u, cdn1.Requests().size());
  ASSERT_GE(cdn2.Requests().size(), 1u);
  for (HttpTestServer* s : {&own, &cdn1, &cdn2}) {
    HttpRequest r = s->Requests()[0];
    EXPECT_EQ("/game/loader.lod?pv=10003", r.mPath);
    EXPECT_EQ("127.0.0.1", r.Header("host"));  // the loader's own host name, also at the CDN
  }
  // Consumed once: later passes neither write nor ask again.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(LoaderHost::PollDownload());
  EXPECT_EQ(nullptr, LoaderHost::sHost.mDownloadThread);
  EXPECT_EQ(2u, own.Requests().size());
}

// A silence is timed from where it began, whatever the uptime: either
// side of 2^31, across the wrap, and beginning at the very tick of the
// wrap (a kept tick of 0 stands for "no silence yet", so that one is kept
// as beginning 1 ms earlier).
TEST_F(LoaderDownload, SilencesLastFiveSecondsAtEveryUptime) {
  HttpTestServer own, cdn1;
  ASSERT_TRUE(own.Start([](const HttpRequest&) { return Stall(); }));
  ASSERT_TRUE(cdn1.Start([](const HttpRequest&) { return Stall(); }, own.Port(), "127.0.0.2"));
  for (_dword start : {0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu - 2000, 0u}) {
    SCOPED_TRACE(start);
    size_t before = own.Requests().size();
    sNow = start;
    LoaderHost::Reset();
    LoaderHost::sHost.mLoaderFile = (*mFolder / L"qarno3d.lod").c_str();
    LoaderHost::SetSource(own.Url("/l.lod").c_str(), L"00000000000000000000000000000000");
    LoaderHost::AddParam(L"param1", L"cdnip=127.0.0.2");
    LoaderHost::StartDownload();
    ASSERT_TRUE(PollUntil([&] { return own.Requests().size() > before; }));  // the silence begins
    const _dword early = start == 0 ? 1 : 0;
    sNow = start + 5000 - early;
    LoaderHost::PollDownload();
    EXPECT_EQ(0u, LoaderHost::sHost.mHostIndex) << "5000 ms are not more than 5000";
    sNow = start + 5001 - early;
    LoaderHost::PollDownload();
    EXPECT_EQ(1u, LoaderHost::sHost.mHostIndex);
    LoaderHost::Shutdown();
  }
  sNow = 100000;
}

TEST_F(LoaderDownload, LoaderInUseGoesToAThreadNamedCopyDeletedAtShutdown) {
  const std::string loader = "fresh loader bytes";
  HttpTestServer own;
  ASSERT_TRUE(own.Start([&](const HttpRequest&) { return Body(loader); }));
  std::wstring cached = LoaderHost::sHost.mLoaderFile.GetData();
  QarnoTest::TempFolder::WriteBytes(cached, "old loader");
  HANDLE held = ::CreateFileW(cached.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);

  std::string text = EngineDigestText(loader);
  LoaderHost::SetSource(own.Url("/l").c_str(), std::wstring(text.begin(), text.end()).c_str());
  LoaderHost::StartDownload();
  int written = 0;
  ASSERT_TRUE(PollUntil([&] { return written > 0; }, &written));
  wchar_t expected[64];
  swprintf(expected, 64, L"qarno3d-%.8x.lod", (unsigned) ::GetCurrentThreadId());
  std::wstring copy = *mFolder / expected;
  EXPECT_STREQ(copy.c_str(), LoaderHost::sHost.mLoaderFile.GetData());
  EXPECT_TRUE(LoaderHost::sHost.mTempFile);
  EXPECT_EQ(loader, QarnoTest::FileBytes(copy));
  LoaderHost::Shutdown();
  EXPECT_FALSE(Platform::FileExists(copy.c_str()));
  ::CloseHandle(held);
  EXPECT_EQ("old loader", QarnoTest::FileBytes(cached));
}

TEST_F(LoaderDownload, UnwritableLoaderFileIsAFailureWithText) {
  QarnoTest::LogCapture log;
  const std::string loader = "loader";
  HttpTestServer own;
  ASSERT_TRUE(own.Start([&](const HttpRequest&) { return Body(loader); }));
  // The folder of the file is a file.
  std::wstring blocker = *mFolder / L"blocker";
  QarnoTest::TempFolder::WriteBytes(blocker, "x");
  LoaderHost::sHost.mLoaderFile = (blocker + L"\\qarno3d.lod").c_str();
  LoaderHost::sTrust.mSupportAddress = L"help@test.invalid";
  std::string text = EngineDigestText(loader);
  LoaderHost::SetSource(own.Url("/l").c_str(), std::wstring(text.begin(), text.end()).c_str());
  LoaderHost::StartDownload();
  ASSERT_TRUE(PollUntil([] { return LoaderHost::sHost.mErrorText.Length() != 0; }));
  EXPECT_NE(-1, LoaderHost::sHost.mErrorText.FindString(L"help@test.invalid"));
  EXPECT_GE(log.Count(L"[DL] Cannot write loader file", 2), 1u);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(LoaderHost::PollDownload());
  EXPECT_EQ(1u, own.Requests().size());
}

TEST_F(LoaderDownload, TrustByAcceptedDigestOnlyForUnsignedFiles) {
  std::wstring file = *mFolder / L"qarno3d.lod";
  ASSERT_TRUE(Platform::CopyFile(QarnoTest::TestLoaderPath().c_str(), file.c_str()));
  LoaderHost::sHost.mLoaderFile = file.c_str();
  LoaderHost::sTrust.mSupportAddress = L"help@test.invalid";
  LoaderHost::sTrust.mDigests = Array<MD5Code>();
  LoaderHost::sTrust.mDigests.Append(MD5Code(1, 2, 3, 4));
  EXPECT_FALSE(LoaderHost::IsTrusted());
  EXPECT_STREQ(L"Invalid loader, contact help@test.invalid", LoaderHost::sHost.mErrorText.GetData());
  LoaderHost::sTrust.mDigests.Append(Platform::GetFileMD5(file.c_str()));
  EXPECT_TRUE(LoaderHost::IsTrusted());
}

TEST_F(LoaderDownload, BlacklistRecords) {
  std::wstring file = *mFolder / L"qarno3d.lod";
  QarnoTest::TempFolder::WriteBytes(file, "the loaded loader");
  LoaderHost::sHost.mLoaderFile = file.c_str();
  MD5Code mine = Platform::GetFileMD5(file.c_str());
  MD5Code other(9, 9, 9, 9);
  auto record = [](const MD5Code& code, uint32_t length, const std::wstring& text) {
    std::string r((const char*) code.mCode, 16);
    r.append((const char*) &length, 4);
    r.append((const char*) text.data(), text.size() * 2);
    return r;
  };
  struct Case {
    const char* mName;
    std::string mAnswer;
    bool mBlocked;
    std::wstring mText;
  } cases[] = {
      {"own text", record(other, 2, L"no") + record(mine, 5, L"Stop!"), true, L"Stop!"},
      {"empty text", record(mine, 0, L""), true, L"Illegle loader, contact help@test.invalid"},
      {"not listed", record(other, 0, L"") + record(other, 3, L"abc"), false, L""},
      // A length past the end stops the scan there: nothing behind it is read.
      {"length past end", record(other, 0x80000002u, L"xy") + record(mine, 0, L""), false, L""},
      {"huge length of a match", record(mine, 0xFFFFFFFFu, L"zz"), true, L"Illegle loader, contact help@test.invalid"},
      {"short answer", std::string(15, 'x'), false, L""},
  };
  for (const Case& c : cases) {
    LoaderHost::Reset();
    LoaderHost::sHost.mLoaderFile = file.c_str();
    LoaderHost::sTrust.mSupportAddress = L"help@test.invalid";
    HttpTestServer service;
    std::string answer = c.mAnswer;
    ASSERT_TRUE(service.Start([&](const HttpRequest&) { return Body(answer); }));
    std::string host = "127.0.0.1:" + std::to_string(service.Port());
    LoaderHost::sTrust.mBlacklistHost = std::wstring(host.begin(), host.end()).c_str();
    LoaderHost::StartBlacklist();
    for (int i = 0; i < 2000 && LoaderHost::sHost.mBlacklistProgress != 1.0f; ++i) ::Sleep(5);
    LoaderHost::CheckBlacklist();
    EXPECT_EQ(0.0f, LoaderHost::sHost.mBlacklistProgress) << c.mName;  // examined once
    EXPECT_EQ(c.mBlocked, LoaderHost::sHost.mBlocked) << c.mName;
    EXPECT_STREQ(c.mText.c_str(), LoaderHost::sHost.mErrorText.GetData()) << c.mName;
    ASSERT_EQ(1u, service.Requests().size());
    EXPECT_EQ("/dev/bl", service.Requests()[0].mPath);
    LoaderHost::Shutdown();
  }
}

// A blacklist service that is down is asked again every second for as long
// as the game runs; the log says so on the first attempt and then on the
// 10th, not once a second, and nothing of it is an error: a closed port,
// and a service that answers 503 for ten attempts and then a list that
// does not name the loader (which is then examined).
TEST_F(LoaderDownload, BlacklistServiceDownIsSaidOnceNotEverySecond) {
  std::wstring file = *mFolder / L"qarno3d.lod";
  QarnoTest::TempFolder::WriteBytes(file, "the loaded loader");
  auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
  std::string notListed(16, '\x09');
  notListed.append(4, '\0');

  {
    SCOPED_TRACE("closed port");
    unsigned short port;
    {
      HttpTestServer gone;
      ASSERT_TRUE(gone.Start([](const HttpRequest&) { return Body(""); }));
      port = gone.Port();
    }
    QarnoTest::LogCapture log;
    LoaderHost::Reset();
    LoaderHost::sHost.mLoaderFile = file.c_str();
    std::wstring host = L"127.0.0.1:" + std::to_wstring(port);
    LoaderHost::sTrust.mBlacklistHost = host.c_str();
    LoaderHost::StartBlacklist();
    for (int i = 0; i < 35; ++i) {  // three retries and a half
      ::Sleep(100);
      LoaderHost::CheckBlacklist();
    }
    LoaderHost::Shutdown();
    EXPECT_EQ(1u, log.Count(L"[WS] Web download finish : NA <-> NA (0)"));
    EXPECT_EQ(1u, log.Count(L"[WS] Web download attempt 1 failed, retried every 1000 ms : http://" + host + L"/dev/bl ("));
    EXPECT_EQ(2u, log.Count(L"[WS]"));
    EXPECT_EQ(0u, log.Count(L"[DL] Blacklist examined"));
    EXPECT_FALSE(LoaderHost::sHost.mBlocked);
    EXPECT_TRUE(log.Lines(2).empty()) << "an unreachable blacklist is not an error";
  }
  {
    SCOPED_TRACE("503 ten times, then an answer");
    HttpTestServer service;
    std::atomic<int> asked{0};
    ASSERT_TRUE(service.Start([&](const HttpRequest&) {
      if (++asked <= 10) {
        HttpResponse r;
        r.mStatus = 503;
        return r;
      }
      return Body(notListed);
    }));
    QarnoTest::LogCapture log;
    LoaderHost::Reset();
    LoaderHost::sHost.mLoaderFile = file.c_str();
    std::wstring url = L"http://127.0.0.1:" + std::to_wstring(service.Port()) + L"/dev/bl";
    LoaderHost::sTrust.mBlacklistHost = wide("127.0.0.1:" + std::to_string(service.Port())).c_str();
    LoaderHost::StartBlacklist();
    // As the game does: a check every frame, with nothing to examine
    // while the service fails.
    for (int i = 0; i < 1500 && log.Count(L"[DL] Blacklist examined") == 0; ++i) {
      ::Sleep(10);
      LoaderHost::CheckBlacklist();
    }
    EXPECT_EQ(11u, service.Requests().size());
    EXPECT_EQ(2u, log.Count(L" (503)"));  // attempts 1 and 10
    EXPECT_EQ(1u, log.Count(L"[WS] Web download attempt 1 failed, retried every 1000 ms : " + url + L" (answer 503)"));
    EXPECT_EQ(1u, log.Count(L"[WS] Web download attempt 10 failed, retried every 1000 ms : " + url + L" (answer 503)"));
    EXPECT_EQ(1u, log.Count(L" (200)"));
    EXPECT_EQ(1u, log.Count(L"[WS] Web download succeeded at attempt 11 : " + url));
    EXPECT_EQ(6u, log.Count(L"[WS]"));
    EXPECT_EQ(1u, log.Count(L"[DL] Blacklist examined: 1 records, " + file + L" not listed"));
    EXPECT_FALSE(LoaderHost::sHost.mBlocked);
    LoaderHost::Shutdown();
    EXPECT_TRUE(log.Lines(2).empty());
  }
}

// The worker may be inside a transfer on the shared handle: shutting down
// must stop it before the handle goes, every time.
TEST_F(LoaderDownload, ShutdownDuringASlowDownloadStopsTheWorkerFirst) {
  HttpTestServer own;
  ASSERT_TRUE(own.Start([](const HttpRequest&) {
    HttpResponse r;
    r.mBodySize = 50u * 1024 * 1024;
    r.mPaceBytes = 4096;
    r.mPaceMs = 2;
    return r;
  }));
  std::wstring url = own.Url("/game/slow.lod");
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    LoaderHost::sHost.mLoaderFile = (*mFolder / L"qarno3d.lod").c_str();
    LoaderHost::SetSource(url.c_str(), L"00000000000000000000000000000000");
    LoaderHost::StartDownload();
    ASSERT_NE(nullptr, LoaderHost::sHost.mDownloadThread);
    ASSERT_NE(nullptr, LoaderHost::sHost.mSession);
    // Data is arriving: the worker is inside the transfer.
    ASSERT_TRUE(PollUntil([] { return *(volatile float*) &LoaderHost::sHost.mDownloadProgress > 0.0f; }));
    ::Sleep(round % 5);
    LoaderHost::Shutdown();
    EXPECT_EQ(nullptr, LoaderHost::sHost.mDownloadThread);
    EXPECT_EQ(nullptr, LoaderHost::sHost.mSession);
  }
  EXPECT_FALSE(QarnoTest::TempFolder::Exists(*mFolder / L"qarno3d.lod"));
}
