// The side downloads against loopback servers: each kind with its saving
// rule and trust decision, the shared first slot, the stall rule, the
// digest text, the signed server-information address and the cookies.
#include <gtest/gtest.h>

#include <string>

#include "Launcher/Net/DownloadsTestSupport.h"
#include "Launcher/Services/BrowserCookies.h"
#include "Support/HttpTestServer.h"
#include "Support/LogCapture.h"
#include "Support/Packed.h"

using namespace Qarno;
using QarnoTest::HttpRequest;
using QarnoTest::HttpResponse;
using QarnoTest::HttpTestServer;
using QarnoTest::Progress;
using QarnoTest::TempFolder;
using QarnoTest::W;
using QarnoTest::WaitFor;

namespace {

HttpResponse Body(const std::string& body) {
  HttpResponse r;
  r.mBody = body;
  return r;
}

HttpResponse Silent() {
  HttpResponse r;
  r.mDelayMs = 60000;  // ends when the server stops
  return r;
}

// `sent` of `size` bytes, then silence: the progress stays at sent / size.
HttpResponse Part(size_t sent, size_t size) {
  HttpResponse r;
  r.mBody = std::string(size, 'h');
  r.mCutAfter = (long long) sent;
  r.mStallAfterCut = true;
  return r;
}

class SideDownloads : public QarnoTest::DownloadsFixture {
 protected:
  // Polls the first slot until its worker is gone; counts true answers.
  int PollUntilDone() {
    int trueAnswers = 0;
    WaitFor([&] {
      if (McState::PollDownload()) ++trueAnswers;
      return McState::sState.mThread == nullptr;
    });
    return trueAnswers;
  }
};

}  // namespace

TEST_F(SideDownloads, EachKindSavesByItsRuleAndProgramsPassTheTrustDecision) {
  const std::string setup = "MZ setup program";
  const std::string build = "MZ new build";
  const std::string hall = "MZ hall program";
  const std::string refused = "MZ from nobody";
  HttpTestServer server;
  ASSERT_TRUE(server.Start([&](const HttpRequest& r) {
    if (r.mPath == "/setup") return Body(QarnoTest::Packed(setup));
    if (r.mPath == "/bad") return Body(QarnoTest::Packed(refused));
    if (r.mPath == "/mc") return Body(QarnoTest::Packed(build));
    if (r.mPath == "/hall") return Body(QarnoTest::Packed(hall));
    return Body("{\"status\":\"1\"}");
  }));
  Accept(setup);
  Accept(QarnoTest::Packed(hall));  // the hall program is saved as it came
  QarnoTest::LogCapture log;

  // Kind 2: decoded, saved, judged; the poll never answers true.
  McState::DownloadPluginSetup(server.Url("/setup").c_str(), L"qarnosetup.exe");
  EXPECT_EQ(McState::_KIND_PLUGIN, McState::sState.mKind);
  EXPECT_EQ(0, PollUntilDone());
  EXPECT_EQ(setup, TempFolder::ReadBytes(In(L"qarnosetup.exe")));
  EXPECT_EQ(1u, log.Count(L"[MC] Save file to qarnosetup.exe, 1"));
  EXPECT_EQ(1u, log.Count(L"[MC] Start download plugin from " + server.Url("/setup")));

  // A program nobody accepted does not stay on disk.
  McState::DownloadPluginSetup(server.Url("/bad").c_str(), L"other.exe");
  PollUntilDone();
  EXPECT_FALSE(TempFolder::Exists(In(L"other.exe")));
  EXPECT_EQ(1u, log.Count(L"other.exe with digest " + QarnoTest::EngineDigestText(refused) +
                          L" is refused and deleted"));

  // Kind 5: decoded and saved (its check comes in the check stage); true once.
  McState::DownloadMc(server.Url("/mc").c_str(), In(L"new[x].exe").c_str());
  EXPECT_EQ(1, PollUntilDone());
  EXPECT_EQ(build, TempFolder::ReadBytes(In(L"new[x].exe")));

  // Kind 3: kept in the buffer; true once.
  McState::RequestServerInfo(server.Url("/info").c_str(), L"", L"", L"", L"");
  EXPECT_EQ(1, PollUntilDone());
  EXPECT_EQ("{\"status\":\"1\"}",
            std::string((const char*) McState::sState.mData.GetBuffer(), McState::sState.mData.GetSize()));

  // The hall slot: written unchanged, no decoding; a stale file goes first.
  TempFolder::WriteBytes(In(L"hall.exe"), "stale");
  McState::DownloadHall(server.Url("/hall").c_str(), L"hall.exe");
  EXPECT_FALSE(TempFolder::Exists(In(L"hall.exe")));
  EXPECT_TRUE(WaitFor([] { return McState::PollHallDownload(); }));
  EXPECT_EQ(QarnoTest::Packed(hall), TempFolder::ReadBytes(In(L"hall.exe")));
  EXPECT_FALSE(McState::PollHallDownload());  // once per download
  EXPECT_EQ(nullptr, McState::sState.mThread2);
}

TEST_F(SideDownloads, TheFirstSlotIsShared) {
  HttpTestServer server;
  ASSERT_TRUE(server.Start([](const HttpRequest& r) { return r.mPath == "/setup" ? Silent() : Body("{}"); }));
  QarnoTest::LogCapture log;

  TempFolder::WriteBytes(In(L"qarnosetup.exe"), "already here");
  McState::DownloadPluginSetup(server.Url("/setup").c_str(), L"qarnosetup.exe");
  EXPECT_EQ(1u, log.Count(L"[MC] Plugin file exists qarnosetup.exe"));
  EXPECT_EQ(nullptr, McState::sState.mThread);
  ::DeleteFileW(In(L"qarnosetup.exe").c_str());

  McState::DownloadPluginSetup(server.Url("/setup").c_str(), L"qarnosetup.exe");
  ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
  McState::RequestServerInfo(server.Url("/info").c_str(), L"", L"", L"", L"");
  // The slot's worker now fetches the server information (a new worker may
  // reuse the old one's address, so the request tells, not the pointer).
  EXPECT_EQ(McState::_KIND_SERVER_INFO, McState::sState.mKind);
  EXPECT_TRUE(WaitFor([&] {
    for (const HttpRequest& r : server.Requests())
      if (r.mPath == "/info") return true;
    return false;
  }));
  EXPECT_EQ(1, [&] {
    int n = 0;
    WaitFor([&] {
      if (McState::PollDownload()) ++n;
      return McState::sState.mThread == nullptr;
    });
    return n;
  }());
  EXPECT_FALSE(TempFolder::Exists(In(L"qarnosetup.exe")));
}

TEST_F(SideDownloads, StallRuleAtExactlyZeroOrHalf) {
  struct Case {
    const char* name;
    HttpResponse answer;
    float progress;
    int kind;
    bool finishedAfterStall;
  } cases[] = {
      {"new build, nothing arrives", Silent(), 0.0f, McState::_KIND_NEW_BUILD, true},
      {"new build, half arrives", Part(500, 1000), 0.5f, McState::_KIND_NEW_BUILD, true},
      {"new build, a third arrives", Part(300, 900), 1.0f / 3, McState::_KIND_NEW_BUILD, false},
      {"plug-in, half arrives", Part(500, 1000), 0.5f, McState::_KIND_PLUGIN, false},
      {"server information, nothing arrives", Silent(), 0.0f, McState::_KIND_SERVER_INFO, false},
  };
  // The first case again at other uptimes: either side of 2^31, across the
  // wrap, and with the stall beginning at the very tick of the wrap (a
  // kept tick of 0 stands for "no stall yet", so that one is kept as
  // beginning 1 ms earlier).
  std::vector<std::pair<Case, _dword>> runs;
  for (Case& c : cases) runs.push_back({c, sNow});
  for (_dword start : {0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu - 2000, 0u}) runs.push_back({cases[0], start});
  for (auto& [c, start] : runs) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(start);
    sNow = start;
    HttpTestServer server;
    HttpResponse answer = c.answer;
    ASSERT_TRUE(server.Start([answer](const HttpRequest&) { return answer; }));
    std::wstring url = server.Url("/x");
    if (c.kind == McState::_KIND_NEW_BUILD) McState::DownloadMc(url.c_str(), In(L"new.exe").c_str());
    if (c.kind == McState::_KIND_PLUGIN) McState::DownloadPluginSetup(url.c_str(), L"setup.exe");
    if (c.kind == McState::_KIND_SERVER_INFO) McState::RequestServerInfo(url.c_str(), L"", L"", L"", L"");
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return Progress(McState::sState.mProgress) == c.progress; }));
    ::Sleep(50);
    EXPECT_FALSE(McState::PollDownload());  // the stall begins
    sNow += start == 0 ? 4999 : 5000;
    EXPECT_FALSE(McState::PollDownload());
    sNow += 1;
    EXPECT_EQ(c.finishedAfterStall, McState::PollDownload());
    EXPECT_NE(nullptr, McState::sState.mThread);  // the worker runs on
    EXPECT_FALSE(TempFolder::Exists(In(L"new.exe")));
    McState::DeleteThread();
  }
}

TEST_F(SideDownloads, DigestTextAndReport) {
  std::string answer;
  HttpTestServer server;
  ASSERT_TRUE(server.Start([&](const HttpRequest& r) { return r.mPath == "/slow" ? Silent() : Body(answer); }));
  for (size_t n : {31u, 32u, 33u}) {
    answer = std::string(n, 'a');
    EXPECT_EQ(std::wstring(n, L'a'), W(McState::DownloadMcDigestText(server.Url("/md5").c_str())));
  }
  answer = std::string(2000, 'b');  // at most 1023 characters
  EXPECT_EQ(1023u, McState::DownloadMcDigestText(server.Url("/md5").c_str()).Length());
  EXPECT_EQ(L"", W(McState::DownloadMcDigestText(L"")));
  // One attempt of 3000 ms: a silent server gives an empty text.
  Platform::SetTickSource(nullptr);
  EXPECT_EQ(L"", W(McState::DownloadMcDigestText(server.Url("/slow").c_str())));

  QarnoTest::LogCapture log;
  McState::Report(server.Url("/report?ch=7").c_str());
  EXPECT_EQ(1u, log.Count(L"[MC] Report to url " + server.Url("/report?ch=7")));
  EXPECT_EQ("/report?ch=7", server.Requests().back().mPath);
}

TEST_F(SideDownloads, SignedServerInformationAddress) {
  HttpTestServer server;
  ASSERT_TRUE(server.Start([](const HttpRequest&) { return Body("{}"); }));
  std::wstring base = server.Url("/info");
  struct Case {
    std::wstring urlTemplate, page, sign;
    std::string path;
  } cases[] = {
      {base + L"?zone={zone}&sign={sign}", L"http://g/play?zone=123", L"{zone}x",
       "/info?zone=S123&sign=c073b4cea58f9011e0bfecea1aad630e"},
      {base + L"?zone={zone}&z2={zone}", L"http://g/play?zone=123", L"", "/info?zone=123&z2=123"},
      {base + L"?zone={zone}&sign={sign}", L"http://g/play?sid=77", L"{zone}x",
       "/info?zone=S77&sign=2e0fb5becfaaa4b209ee36efaf051476"},
      {base + L"?zone={zone}", L"http://g/play?sid=77", L"", "/info?zone=77"},
      {base + L"?zone={zone}&sign={sign}", L"http://g/play?zone=S5", L"{zone}x",
       "/info?zone=S5&sign=d4a34d8ca414f06631fb114a80c43b90"},
      // The sign text is digested as UTF-8.
      {base + L"?sign={sign}", L"http://g/play?zone=123", L"{zone}\u4e2d", "/info?sign=b2ce57408ac9140eb9348010dc18002b"},
  };
  for (const Case& c : cases) {
    server.ClearRequests();
    McState::RequestServerInfo(c.urlTemplate.c_str(), L"zone", L"sid", c.page.c_str(), c.sign.c_str());
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
    EXPECT_EQ(c.path, server.Requests()[0].mPath);
    McState::DeleteThread();
  }
}

TEST_F(SideDownloads, BrowserCookiesGoAlongAndStayOutOfTheLog) {
  HttpTestServer server;
  ASSERT_TRUE(server.Start([](const HttpRequest&) { return Body("{}"); }));
  ASSERT_TRUE(::InternetSetCookieExW(L"http://127.0.0.1/", L"plain", L"p1v; path=/", 0, 0));
  ASSERT_TRUE(::InternetSetCookieExW(L"http://127.0.0.1/", L"secret", L"s3cr3t; path=/; httponly",
                                     INTERNET_COOKIE_HTTPONLY, 0));
  std::wstring url = server.Url("/info?x=1");
  QarnoTest::LogCapture log;
  std::wstring cookies = W(GetBrowserCookies(url.c_str()));
  EXPECT_NE(std::wstring::npos, cookies.find(L"plain=p1v"));
  EXPECT_NE(std::wstring::npos, cookies.find(L"secret=s3cr3t"));
  EXPECT_EQ(L"", W(GetBrowserCookies(L"http://127.0.0.9/none")));

  McState::RequestServerInfo(url.c_str(), L"", L"", L"", L"");
  ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
  std::string sent = server.Requests()[0].Header("cookie");
  EXPECT_NE(std::string::npos, sent.find("plain=p1v"));
  EXPECT_NE(std::string::npos, sent.find("secret=s3cr3t"));
  EXPECT_EQ(2u, log.Count(L"[MC] Got cookie of " + url + L": " + std::to_wstring(cookies.size()) + L" characters"));
  for (auto& line : log.Lines()) EXPECT_EQ(std::wstring::npos, line.find(L"s3cr3t")) << line;
}
