// The HTTP client against a scripted server on 127.0.0.1.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "Common/StringFormatter.h"
#include "Support/LogCapture.h"
#include "Platform/Thread.h"
#include "Platform/WebSession.h"
#include "Support/HttpTestServer.h"

using namespace Qarno;
using QarnoTest::HttpRequest;
using QarnoTest::HttpResponse;
using QarnoTest::HttpTestServer;

namespace {

// As `to`, this leaves the range open: from 0 sends no Range header at all, and from 70000 sends
// "bytes=70000-".
const _dword _END = WebSession::_RANGE_TO_END;

std::string Body(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) s[i] = QarnoTest::PatternByte(i);
  return s;
}

// The length comes from the buffer, so a byte of value 0 in a body would not cut the text short.
std::string Text(const Buffer& buffer) {
  return std::string((const char*)buffer.GetBuffer(), buffer.GetSize());
}

// A worker writes the value while the test polls it. Without the volatile read the compiler could
// load it once and loop on that copy for ever.
float Read(const float& progress) { return *(const volatile float*)&progress; }

// The server's handler takes mMutex, notes the tick and runs the current script under the lock, so
// requests are answered one at a time and Script can swap the answer between them. A script must
// not call Script itself, since the mutex is not recursive.
class WebSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mServer.Start([this](const HttpRequest& r) {
      std::lock_guard<std::mutex> guard(mMutex);
      mTicks.push_back(::GetTickCount());
      return mHandler ? mHandler(r) : HttpResponse();
    }));
  }
  // mServer is declared first and therefore destroyed last, after the mutex, the handler and the
  // ticks its callback uses. It has to be stopped here, while they still exist.
  void TearDown() override { mServer.Stop(); }
  void Script(HttpTestServer::Handler handler) {
    std::lock_guard<std::mutex> guard(mMutex);
    mHandler = std::move(handler);
  }
  std::wstring Url(const std::string& path) { return mServer.Url(path); }
  // One attempt on this thread (a time-out): the outcome is in `progress`.
  float Fetch(const std::string& path, Buffer& out, WebSession::Handle handle = nullptr, _dword from = 0,
              _dword to = _END, const wchar_t* cookie = L"", _dword timeout = 5000) {
    // Starts at -1, which no download stores, so a result of 0.0 shows that the attempt really
    // wrote it.
    float progress = -1.0f;
    EXPECT_EQ(WebSession::Download(Url(path).c_str(), &out, timeout, from, to, handle, cookie, &progress),
              nullptr);
    return progress;
  }
  // A download on a worker into `out`, waited for; true once it reached 1.0.
  bool FetchByWorker(const std::string& path, Buffer& out) {
    float progress = -1.0f;
    // A time-out of 0 selects the worker, which the caller then owns. The worker writes to the
    // local `progress`, so the thread is deleted before this function returns, also when the wait
    // ran out.
    Thread* thread = WebSession::Download(Url(path).c_str(), &out, 0, 0, _END, nullptr, L"", &progress);
    if (thread == nullptr) return false;
    bool done = WaitDone(progress);
    delete thread;
    return done;
  }
  // Waits for a worker's progress to reach 1.0.
  bool WaitDone(const float& progress, DWORD limit = 15000) {
    DWORD start = ::GetTickCount();
    while (Read(progress) != 1.0f) {
      // The unsigned difference stays right when the tick counter wraps during the wait.
      if (::GetTickCount() - start > limit) return false;
      ::Sleep(10);
    }
    return true;
  }

  HttpTestServer mServer;
  std::mutex mMutex;
  HttpTestServer::Handler mHandler;
  // One tick for each request, added under mMutex. The gaps between entries show how long a worker
  // waited before retrying.
  std::vector<DWORD> mTicks;
};

}  // namespace

TEST_F(WebSessionTest, OneAttemptIntoBufferSendsTheSessionHeadersAndLogsTheEnds) {
  QarnoTest::LogCapture log;
  Script([](const HttpRequest&) {
    HttpResponse r;
    r.mBody = "hello world";
    return r;
  });
  Buffer out;
  EXPECT_EQ(Fetch("/a?x=1", out), 1.0f);
  EXPECT_EQ(Text(out), "hello world");
  auto requests = mServer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].mPath, "/a?x=1");
  EXPECT_EQ(requests[0].Header("user-agent"), "libcurl-agent/1.0");
  EXPECT_EQ(requests[0].Header("accept"), "*/*");
  EXPECT_EQ(requests[0].Header("connection"), "Keep-Alive");
  std::wstring port = std::to_wstring(mServer.Port());
  EXPECT_EQ(log.Count(L"[WS] Web download finish : 127.0.0.1:"), 1u);
  EXPECT_EQ(log.Count(L" <-> 127.0.0.1:" + port + L" (200)"), 1u);
}

TEST_F(WebSessionTest, ErrorStatusGivesZeroProgressAndKeepsTheErrorPageOut) {
  for (int status : {404, 416, 500, 503}) {
    Script([status](const HttpRequest&) {
      HttpResponse r;
      r.mStatus = status;
      r.mBody = "error page";
      return r;
    });
    Buffer out;
    EXPECT_EQ(Fetch("/missing", out), 0.0f) << status;
    EXPECT_EQ(out.GetSize(), 0u) << status;
  }
  // A callback target never sees the error page either.
  static int sCalls;
  // The callback captures nothing, so its count is a static, which keeps its value when the test
  // is repeated in one process and has to be cleared.
  sCalls = 0;
  float progress = -1.0f;
  WebSession::DownloadTo(Url("/missing").c_str(), [](const void*, _dword, _dword, _dword, _dword) { sCalls++; },
                         0, 0, 5000, 0, _END, nullptr, L"", &progress);
  EXPECT_EQ(progress, 0.0f);
  EXPECT_EQ(sCalls, 0);
}

TEST_F(WebSessionTest, TransportErrorLeavesProgressAndKeepsPartialData) {
  Script([](const HttpRequest&) {
    HttpResponse r;
    r.mBody = Body(100000);
    // The answer announces 100000 bytes and ends after 40000. How far progress got depends on when
    // it was last updated, so it is checked by bounds, while the data kept must be exactly the
    // 40000 bytes.
    r.mCutAfter = 40000;
    return r;
  });
  Buffer out;
  float p = Fetch("/cut", out);
  EXPECT_GT(p, 0.0f) << "the last stored value stays";
  EXPECT_LT(p, 1.0f);
  EXPECT_EQ(out.GetSize(), 40000u);
  EXPECT_EQ(Text(out), Body(40000));

  // Nothing listening: the value stays at the 0.0 stored at the start.
  HttpTestServer closed;
  // Starting a server and stopping it again yields an address with a real port on which nothing
  // listens any more.
  ASSERT_TRUE(closed.Start(nullptr));
  std::wstring url = closed.Url("/x");
  closed.Stop();
  float progress = -1.0f;
  Buffer none;
  WebSession::Download(url.c_str(), &none, 3000, 0, _END, nullptr, L"", &progress);
  EXPECT_EQ(progress, 0.0f);
  // https is not spoken at all.
  progress = 0.5f;
  // Replaces the first four characters, "http", so that only the scheme differs from an address
  // that would answer.
  std::wstring https = L"https" + Url("/x").substr(4);
  WebSession::Download(https.c_str(), &none, 3000, 0, _END, nullptr, L"", &progress);
  EXPECT_EQ(progress, 0.0f);
  // The one request is the cut-off download above; neither the closed port nor the https address
  // led to another one here.
  EXPECT_EQ(mServer.Requests().size(), 1u);
}

namespace {
// The allocation to fail: the n-th piece of the run (1-based), or the
// joined output; once only, so that a worker's next attempt can succeed.
std::atomic<int> sPieceToFail{0}, sPieces{0};
std::atomic<bool> sFailOutput{false};
// Counts before comparing, so the pieces are numbered from 1 and a target of 0 fails none. With a
// target of 2, the first call passes, the second fails and later ones pass, because the count runs
// on through the retry. The output flag is cleared by the call that reads it, which makes that
// failure happen once too.
bool FailAllocation(_dword, bool final) {
  if (final) return sFailOutput.exchange(false);
  return ++sPieces == sPieceToFail;
}
}  // namespace

TEST_F(WebSessionTest, AnAllocationFailureFailsTheAttemptAndLosesNoBytes) {
  Script([](const HttpRequest& r) {
    HttpResponse answer;
    std::string range = r.Header("range");
    // Skips the six characters of "bytes=". From "bytes=70000-" this leaves "70000-", and stoul
    // stops at the dash.
    size_t from = range.empty() ? 0 : std::stoul(range.substr(6));
    std::string body = Body(200000);
    if (from > 0) {
      answer.mStatus = 206;
      answer.mHeaders.push_back("Content-Range: bytes " + std::to_string(from) + "-199999/200000");
    }
    answer.mBody = body.substr(from);
    return answer;
  });
  WebSession::sAllocationFails = FailAllocation;
  struct Case {
    int mPiece;
    bool mOutput;
  } cases[] = {{1, false}, {2, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mPiece);
    sPieces = 0;
    sPieceToFail = c.mPiece;
    sFailOutput = c.mOutput;
    mServer.ClearRequests();
    {
      // One attempt: it fails like a transport error (progress below
      // 1.0), and the output stays as it was.
      QarnoTest::LogCapture log;
      Buffer out;
      EXPECT_LT(Fetch("/big", out), 1.0f);
      EXPECT_EQ(out.GetSize(), 0u);
      EXPECT_EQ(log.Count(L"[WS] Web download out of memory", 2), 1u);
    }
    // A worker: the failed attempt is retried, and the output is whole.
    sPieces = 0;
    // The single attempt used up the one-shot flag, so it is armed again for the worker.
    // sPieceToFail is unchanged, and with the count back at 0 the same piece fails again.
    sFailOutput = c.mOutput;
    QarnoTest::LogCapture log;
    Buffer out;
    EXPECT_TRUE(FetchByWorker("/big", out));
    EXPECT_EQ(out.GetSize(), 200000u);
    EXPECT_TRUE(Text(out) == Body(200000));
    EXPECT_EQ(log.Count(L"[WS] Web download out of memory"), 1u);
  }
  // The hook is static and would otherwise still be asked during the tests that follow.
  WebSession::sAllocationFails = nullptr;
}

namespace {
// What the callback gathers during one transfer: the highest progress seen, whether it was 0
// throughout, and the data itself. It has to outlive the transfer, which holds only its address.
struct ProgressWatch {
  const float* mProgress;
  float mMax;
  bool mAllZero;
  std::string mData;
};
void WatchProgress(const void* data, _dword size, _dword offset, _dword user1, _dword) {
  // The address travels in a 32-bit user value, which holds a whole pointer only in a 32-bit
  // process.
  ProgressWatch* w = (ProgressWatch*)(uintptr_t)user1;
  float p = Read(*w->mProgress);
  if (p > w->mMax) w->mMax = p;
  if (p != 0.0f) w->mAllZero = false;
  // Each piece must start where the previous one ended, so a gap, a repeat or a swapped order
  // shows here.
  EXPECT_EQ(offset, w->mData.size());
  w->mData.append((const char*)data, size);
}
}  // namespace

TEST_F(WebSessionTest, ProgressStaysBelowOneUntilDoneAndZeroWithoutLength) {
  for (bool withLength : {true, false}) {
    Script([withLength](const HttpRequest&) {
      HttpResponse r;
      // 3 MiB sent in paces of 128 KiB make 24 pieces, and with 10 ms for each the transfer lasts
      // roughly a quarter of a second, long enough for progress to be seen on its way.
      r.mBodySize = 3 << 20;
      r.mSendLength = withLength;
      r.mPaceBytes = 128 << 10;  // let progress calls fall between the pieces
      r.mPaceMs = 10;
      return r;
    });
    float progress = -1.0f;
    ProgressWatch watch = {&progress, 0.0f, true, std::string()};
    WebSession::DownloadTo(Url("/big").c_str(), WatchProgress, (_dword)(uintptr_t)&watch, 0, 10000, 0, _END,
                           nullptr, L"", &progress);
    EXPECT_EQ(progress, 1.0f) << withLength;
    EXPECT_EQ(watch.mData.size(), 3u << 20);
    EXPECT_EQ(watch.mData, Body(3 << 20));
    // A thread polling for 1.0 takes it as the sign that the data is complete, so the value must
    // stay short of 1.0 while pieces are still being delivered.
    EXPECT_LE(watch.mMax, 0.9999f);
    // Without an announced length there is no total to divide by, so progress stays at 0 until the
    // end sets it to 1.0.
    if (withLength)
      EXPECT_GT(watch.mMax, 0.5f);
    else
      EXPECT_TRUE(watch.mAllZero);
  }
}

TEST_F(WebSessionTest, ByteRangesAskForTheRangeAndRequire206) {
  const std::string body = Body(1000);
  Script([&body](const HttpRequest& r) { return HttpTestServer::ServeRange(r, body); });
  Buffer out;
  // `to` is exclusive, whereas the header's last byte is inclusive: 100 to 200 becomes
  // "bytes=100-199", which is 100 bytes.
  EXPECT_EQ(Fetch("/r", out, nullptr, 100, 200), 1.0f);
  EXPECT_EQ(Text(out), body.substr(100, 100));
  EXPECT_EQ(mServer.Requests().back().Header("range"), "bytes=100-199");

  // A server that ignores the range answers 200 with the whole body: no
  // success, and the whole body is not taken for the range.
  QarnoTest::LogCapture log;
  Script([&body](const HttpRequest&) {
    HttpResponse r;
    r.mBody = body;
    return r;
  });
  EXPECT_EQ(Fetch("/r", out, nullptr, 100, 200), 0.0f);
  // The buffer held the 100 bytes of the first fetch, so a size of 0 shows that a refused attempt
  // does not leave old data behind.
  EXPECT_EQ(out.GetSize(), 0u);
  EXPECT_EQ(log.Count(L"[WS] Web download range refused"), 1u);
  EXPECT_EQ(log.Count(L"[WS] Web download range refused", 2), 1u);

  // 206 of another range (or without Content-Range) is not the range asked for.
  for (int variant = 0; variant < 2; variant++) {
    Script([&body, variant](const HttpRequest& r) {
      HttpResponse res = HttpTestServer::ServeRange(r, body);
      // Status and body remain those of a correct 206 and only the headers change. Variant 0 names
      // a range shifted by one byte, 101-200 for 100-199, and variant 1 names none, so the refusal
      // can only come from the Content-Range check.
      res.mHeaders.clear();
      if (variant == 0) res.mHeaders.push_back("Content-Range: bytes 101-200/1000");
      return res;
    });
    EXPECT_EQ(Fetch("/r", out, nullptr, 100, 200), 0.0f) << variant;
    EXPECT_EQ(out.GetSize(), 0u) << variant;
  }
  // One refusal for the 200 answer and one for each of the two variants, all caught by the same
  // log capture.
  EXPECT_EQ(log.Count(L"[WS] Web download range refused"), 3u);
}

TEST_F(WebSessionTest, ARefusedRangeAnswerIsAbortedNotReadToItsEnd) {
  // A 64 KiB range of a 64 MiB file, answered with the whole file (a server
  // that ignores Range) or with 206 of another range: the transfer ends as
  // soon as the answer's head shows it, so the server gets rid of little
  // more than what the sockets buffer.
  const unsigned long long size = 64ull << 20;
  const _dword from = 1 << 20, to = from + 65536;
  struct Case {
    const char* mName;
    bool mWholeFile;
    bool mCallback;
  };
  const Case cases[] = {{"200 whole file, buffer", true, false},
                        {"200 whole file, callback", true, true},
                        {"206 of another range, buffer", false, false},
                        {"206 of another range, callback", false, true}};
  // All four cases share this handle, so each refusal must leave it fit for the following request.
  WebSession::Handle handle = WebSession::CreateHandle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    QarnoTest::LogCapture log;
    Script([&c, size](const HttpRequest& r) {
      if (c.mWholeFile) {
        HttpResponse res;
        res.mBodySize = size;
        return res;
      }
      HttpResponse res = HttpTestServer::ServeGeneratedRange(r, size);
      // Keeps the 206 status but claims bytes 0-67108863 of 67108864, where the request asked for
      // 64 KiB starting at 1 MiB.
      res.mHeaders = {"Content-Range: bytes 0-" + std::to_string(size - 1) + "/" + std::to_string(size)};
      res.mBodySize = size;
      res.mBodyOffset = 0;
      return res;
    });
    mServer.ClearRequests();
    static std::atomic<unsigned long long> delivered;
    // Static so that the callback needs no capture, and cleared for each case because the good
    // fetch at the end of a case goes into a buffer and leaves it alone.
    delivered = 0;
    float progress = -1.0f;
    Buffer out;
    if (c.mCallback) {
      WebSession::DownloadTo(Url("/data").c_str(), [](const void*, _dword n, _dword, _dword, _dword) { delivered += n; },
                             0, 0, 5000, from, to, handle, L"", &progress);
    } else {
      WebSession::Download(Url("/data").c_str(), &out, 5000, from, to, handle, L"", &progress);
    }
    EXPECT_EQ(progress, 0.0f);
    EXPECT_EQ(out.GetSize(), 0u);
    EXPECT_EQ(delivered.load(), 0u);
    EXPECT_EQ(log.Count(L"[WS] Web download range refused"), 1u);
    // The bound of 16 MiB leaves ample room for socket buffers of different sizes and is still far
    // from the 64 MiB that reading to the end would move.
    EXPECT_LT(mServer.BytesSent(), size / 4) << "bytes moved for one refused 64 KiB range";
    // The handle serves the next request as before.
    Script([size](const HttpRequest& r) { return HttpTestServer::ServeGeneratedRange(r, size); });
    EXPECT_EQ(Fetch("/data", out, handle, from, to), 1.0f);
    EXPECT_EQ(out.GetSize(), 65536u);
    EXPECT_EQ(out.GetBuffer()[0], (_byte) QarnoTest::PatternByte(from));
  }
  WebSession::DestroyHandle(handle);
}

TEST_F(WebSessionTest, WorkerResumesAfterACutOffBody) {
  const std::string body = Body(200000);
  std::atomic<int> calls{0};
  Script([&](const HttpRequest& r) {
    // The increment happens while choosing the answer, so `calls` is 1 in the check below only for
    // the first request. That one gets the cut-off whole body, and later ones get the range they
    // ask for.
    HttpResponse res = calls++ == 0 ? HttpResponse() : HttpTestServer::ServeRange(r, body);
    if (calls == 1) {
      res.mBody = body;
      res.mCutAfter = 70000;
    }
    return res;
  });
  Buffer out;
  ASSERT_TRUE(FetchByWorker("/resume", out));
  EXPECT_EQ(Text(out), body);
  auto requests = mServer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("range"), "");
  EXPECT_EQ(requests[1].Header("range"), "bytes=70000-");
  // The worker waited its retry second between the attempts.
  EXPECT_GE(mTicks[1] - mTicks[0], 900u);
}

TEST_F(WebSessionTest, ResumeAnsweredWithTheWholeBodyStartsAfresh) {
  const std::string body = Body(50000);
  std::atomic<int> calls{0};
  Script([&](const HttpRequest&) {
    HttpResponse res;
    res.mBody = body;
    if (calls++ == 0) res.mCutAfter = 20000;
    return res;  // never honours Range
  });
  Buffer out;
  ASSERT_TRUE(FetchByWorker("/norange", out));
  // The first attempt left 20000 bytes. Had the whole body been appended to them, the size would
  // be 70000 instead of 50000.
  EXPECT_EQ(out.GetSize(), body.size());
  EXPECT_EQ(Text(out), body);
}

TEST_F(WebSessionTest, ResumeRefusedWith416StartsAfresh) {
  // The first answer promises one byte more than it sends: every byte
  // arrived, yet the attempt failed, and a resume lies past the end.
  const std::string body = Body(1000);
  std::atomic<int> calls{0};
  Script([&](const HttpRequest& r) {
    if (calls++ == 0) {
      HttpResponse res;
      res.mBody = body + "!";
      res.mCutAfter = 1000;
      return res;
    }
    return HttpTestServer::ServeRange(r, body);
  });
  Buffer out;
  ASSERT_TRUE(FetchByWorker("/edge", out));
  EXPECT_EQ(Text(out), body);
  auto requests = mServer.Requests();
  // The first request gets 1000 of 1001 announced bytes, the second asks for "bytes=1000-" of a
  // 1000-byte body and is refused, and the third asks for everything again. Repeating the refused
  // range instead would never end.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Header("range"), "bytes=1000-");
  EXPECT_EQ(requests[2].Header("range"), "");
}

TEST_F(WebSessionTest, RedirectChainIsFollowedAndRememberedPerHandle) {
  Script([](const HttpRequest& r) {
    if (r.mPath == "/a") return HttpTestServer::Redirect(301, "/b");
    if (r.mPath == "/b") return HttpTestServer::Redirect(302, "http://127.0.0.1:" + r.Header("host").substr(10) + "/c");
    if (r.mPath == "/c") return HttpTestServer::Redirect(303, "/d");
    HttpResponse res;
    res.mBody = "final " + r.mPath;
    return res;
  });
  WebSession::Handle handle = WebSession::CreateHandle();
  ASSERT_NE(handle, nullptr);
  Buffer out;
  EXPECT_EQ(Fetch("/a", out, handle), 1.0f);
  EXPECT_EQ(Text(out), "final /d") << "redirect bodies stay out of the output";
  ASSERT_EQ(mServer.Requests().size(), 4u);
  mServer.ClearRequests();
  EXPECT_EQ(Fetch("/a", out, handle), 1.0f);
  auto requests = mServer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The second fetch goes straight to the end of the chain, because the handle kept the final
  // address for "/a".
  EXPECT_EQ(requests[0].mPath, "/d");
  EXPECT_EQ(WebSession::LookupRedirect(nullptr, L"x"), String(L"x"));
  WebSession::DestroyHandle(handle);
}

TEST_F(WebSessionTest, RedirectsThatCannotBeFollowedFail) {
  // mRequests tells where following stops. A redirect that is not followed costs 1 request. The
  // loop and the endless chain both cost 9, the first request and eight followed redirects, so the
  // loop too is ended by the limit and not by meeting "/start" again.
  struct Case {
    const char* mName;
    HttpTestServer::Handler mHandler;
    size_t mRequests;
  } cases[] = {
      {"no location", [](const HttpRequest&) { return HttpTestServer::Redirect(302, ""); }, 1},
      {"307", [](const HttpRequest&) { return HttpTestServer::Redirect(307, "/elsewhere"); }, 1},
      {"308", [](const HttpRequest&) { return HttpTestServer::Redirect(308, "/elsewhere"); }, 1},
      {"loop",
       [](const HttpRequest& r) { return HttpTestServer::Redirect(302, r.mPath == "/start" ? "/other" : "/start"); },
       9},
      {"endless chain",
       [](const HttpRequest& r) { return HttpTestServer::Redirect(301, r.mPath + "x"); }, 9},
  };
  for (auto& c : cases) {
    QarnoTest::LogCapture log;
    Script(c.mHandler);
    mServer.ClearRequests();
    Buffer out;
    EXPECT_EQ(Fetch("/start", out), 0.0f) << c.mName;
    EXPECT_EQ(out.GetSize(), 0u) << c.mName;
    EXPECT_EQ(mServer.Requests().size(), c.mRequests) << c.mName;
    EXPECT_EQ(log.Count(L"[WS] Web download redirect refused"), 1u) << c.mName;
  }
}

TEST_F(WebSessionTest, RequestOptionsDoNotLeakIntoTheNextRequestOnAHandle) {
  const std::string body = Body(1000);
  Script([&body](const HttpRequest& r) {
    HttpResponse res = HttpTestServer::ServeRange(r, body);
    // Longer than the 1000 ms limit of the first request, so a limit left on the handle would make
    // the second one fail.
    if (r.mPath == "/slow") res.mDelayMs = 1500;
    return res;
  });
  WebSession::Handle handle = WebSession::CreateHandle();
  // Headers added to the handle belong to the session and go out with both requests, unlike the
  // cookie and range given for a single one.
  WebSession::AddHeader(handle, L"X-Session: kept");
  Buffer out;
  EXPECT_EQ(Fetch("/first", out, handle, 10, 20, L"a=1; b=2", 1000), 1.0f);
  EXPECT_EQ(Text(out), body.substr(10, 10));
  // The next request sets no cookie, no range and no time limit.
  EXPECT_EQ(Fetch("/slow", out, handle, 0, _END, L"", WebSession::_INFINITE_TIMEOUT), 1.0f);
  EXPECT_EQ(Text(out), body);
  auto requests = mServer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("cookie"), "a=1; b=2");
  EXPECT_EQ(requests[0].Header("range"), "bytes=10-19");
  EXPECT_EQ(requests[0].Header("x-session"), "kept");
  EXPECT_EQ(requests[1].Header("cookie"), "");
  EXPECT_EQ(requests[1].Header("range"), "");
  EXPECT_EQ(requests[1].Header("x-session"), "kept");
  WebSession::DestroyHandle(handle);
}

TEST_F(WebSessionTest, TimeoutBecomesWholeSecondsAtLeastOne) {
  Script([](const HttpRequest&) {
    HttpResponse r;
    r.mBody = "late";
    r.mDelayMs = 20000;
    return r;
  });
  Buffer out;
  DWORD start = ::GetTickCount();
  float p = Fetch("/stall", out, nullptr, 0, _END, L"", 500);
  DWORD took = ::GetTickCount() - start;
  EXPECT_EQ(p, 0.0f);
  // 500 ms rounds up to a 1 s limit: neither an instant failure nor the
  // 10 s low-speed limit.
  EXPECT_GE(took, 900u);
  EXPECT_LT(took, 8000u);
}

TEST_F(WebSessionTest, WorkerRetriesEverySecondUntilSuccess) {
  std::atomic<int> calls{0};
  Script([&](const HttpRequest&) {
    HttpResponse r;
    // The first two requests get 503 and the third gets 200.
    r.mStatus = calls++ < 2 ? 503 : 200;
    r.mBody = r.mStatus == 200 ? "ok" : "busy";
    return r;
  });
  float progress = -1.0f;
  Buffer out;
  Thread* thread = WebSession::Download(Url("/retry").c_str(), &out, 0, 0, _END, nullptr, L"", &progress);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(WaitDone(progress));
  // Exactly "ok", so nothing of the two "busy" pages was kept for the successful attempt.
  EXPECT_EQ(Text(out), "ok");
  delete thread;
  ASSERT_EQ(mTicks.size(), 3u);
  EXPECT_GE(mTicks[1] - mTicks[0], 900u);
  EXPECT_GE(mTicks[2] - mTicks[1], 900u);
}

TEST_F(WebSessionTest, StoppingTheWorkerAbortsTheRunningTransfer) {
  QarnoTest::LogCapture log;
  Script([](const HttpRequest&) {
    HttpResponse r;
    r.mBody = Body(10000);
    r.mCutAfter = 3000;
    // The connection stays open and silent after 3000 of 10000 bytes, so progress rises above 0
    // while the transfer can neither finish nor fail by a closed connection.
    r.mStallAfterCut = true;
    return r;
  });
  float progress = -1.0f;
  Buffer out;
  Thread* thread = WebSession::Download(Url("/stall").c_str(), &out, 0, 0, _END, nullptr, L"", &progress);
  ASSERT_NE(thread, nullptr);
  // Waits for the first bytes, so that the stop meets a transfer in progress and not one that has
  // yet to connect.
  DWORD start = ::GetTickCount();
  while (Read(progress) <= 0.0f && ::GetTickCount() - start < 5000) ::Sleep(10);
  EXPECT_GT(Read(progress), 0.0f);
  // Read before the delete, since the log line is checked against it once the thread object is
  // gone.
  _dword id = thread->GetThreadId();
  delete thread;  // stop: aborts the transfer and waits
  EXPECT_EQ(log.Count(L"[WS] Web download aborted at thread 0x"), 1u);
  String text = StringFormatter::FormatString(L"0x%p", (void*)(uintptr_t)id);
  EXPECT_EQ(log.Count(text.GetData()), 1u);
  EXPECT_LT(Read(progress), 1.0f);
  // A second request would mean that the worker took the abort for a failed attempt and tried
  // again.
  EXPECT_EQ(mServer.Requests().size(), 1u);
}

TEST_F(WebSessionTest, HandleThreadAbortsAnAttemptOnTheCallersThread) {
  QarnoTest::LogCapture log;
  Script([](const HttpRequest&) {
    HttpResponse r;
    r.mBody = Body(10000);
    r.mCutAfter = 2000;
    r.mStallAfterCut = true;
    return r;
  });
  Thread owner;  // the storage downloaders' way: a thread that owns the handle
  ASSERT_TRUE(owner.Start(10, false));
  WebSession::Handle handle = WebSession::CreateHandle();
  // The owner never runs the download. The handle is merely tied to it, so a stop requested there
  // has to end a transfer on another thread.
  WebSession::SetThread(handle, &owner);
  float progress = -1.0f;
  Buffer out;
  std::thread caller([&] {
    // Any time-out other than 0 makes the attempt run on this thread, and the infinite one leaves
    // the stop as the intended way out of the stall.
    WebSession::Download(Url("/stall").c_str(), &out, WebSession::_INFINITE_TIMEOUT, 0, _END, handle, L"",
                         &progress);
  });
  DWORD start = ::GetTickCount();
  while (mServer.Requests().empty() && ::GetTickCount() - start < 5000) ::Sleep(10);
  ::Sleep(100);
  owner.Stop();
  // The caller's thread writes the buffer and the progress and uses the handle, so it must be
  // finished before they are read and the handle is destroyed.
  caller.join();
  EXPECT_EQ(log.Count(L"[WS] Web download aborted at thread 0x"), 1u);
  EXPECT_EQ(out.GetSize(), 2000u) << "what arrived stays for a resume";
  EXPECT_LT(progress, 1.0f);
  WebSession::DestroyHandle(handle);
}

TEST_F(WebSessionTest, AddressesOfNoHandleAreNA) {
  EXPECT_EQ(WebSession::GetLocalAddress(nullptr), String(L"NA"));
  EXPECT_EQ(WebSession::GetRemoteAddress(nullptr), String(L"NA"));
}
