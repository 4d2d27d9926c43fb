// A scriptable HTTP/1.1 server on a loopback address (127.0.0.1 unless
// told another 127.x.y.z, e.g. to stand in for CDN hosts) for the download tests and the
// benchmarks: it runs on its own Winsock threads inside the test program,
// listens on a free port, and answers every request with what the test's
// handler returns (status, headers, body, a cut-off point, a stall).
// Every connection is closed after one answer. Test code only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QarnoTest {

struct HttpRequest {
  std::string mMethod;
  std::string mPath;                            // as sent, with the query
  std::map<std::string, std::string> mHeaders;  // names in lower case
  std::string Header(const std::string& name) const {
    auto it = mHeaders.find(name);
    return it == mHeaders.end() ? std::string() : it->second;
  }
};

struct HttpResponse {
  int mStatus = 200;
  std::string mReason;                // empty: a standard text
  std::vector<std::string> mHeaders;  // extra lines, "Name: value"
  std::string mBody;
  // Generated body: mBodySize bytes of the pattern PatternByte(offset);
  // used instead of mBody when not zero (large bodies for benchmarks).
  unsigned long long mBodySize = 0;
  unsigned long long mBodyOffset = 0;  // pattern offset of its first byte
  bool mSendLength = true;            // send Content-Length
  long long mCutAfter = -1;           // close after this many body bytes
  bool mStallAfterCut = false;        // keep the socket open, silent, instead
  unsigned mDelayMs = 0;              // wait before answering
  unsigned mPaceBytes = 0;            // generated bodies: pause after every
  unsigned mPaceMs = 0;               // mPaceBytes bytes for mPaceMs
};

// Ways a range answer can go wrong, one per request (the handler decides).
enum class HttpFault {
  _NONE,
  _CUT_AT_CHUNK,     // the body cut at its last 64 KiB boundary (0 for a shorter one)
  _WHOLE_FOR_RANGE,  // 200 with the whole body
  _WRONG_START,     // 206 of the range one byte later
  _STATUS_416,
  _STATUS_404,
  _STATUS_500,
  _STALL,          // headers, then silence
  _CLOSE_EARLY,     // the first half of the body (at most 1000 bytes), then close
  _FLIP_BYTES,      // the right range with its bytes damaged
};

// Generated bodies repeat with this (prime) period, so that the server can
// send them straight from one precomputed block.
const unsigned _PATTERN_PERIOD = 65521;
// The byte at `offset` of a generated body.
inline char PatternByte(unsigned long long offset) {
  unsigned i = (unsigned)(offset % _PATTERN_PERIOD);
  return (char)('a' + (i * 7 + i / 251) % 26);
}

class HttpTestServer {
 public:
  typedef std::function<HttpResponse(const HttpRequest&)> Handler;

  HttpTestServer() = default;
  ~HttpTestServer() { Stop(); }

  // Listens on `address`, a loopback IPv4 address (port 0 = any free
  // port); false on failure.
  bool Start(Handler handler, unsigned short port = 0, const char* address = "127.0.0.1");
  const std::string& Address() const { return mAddress; }
  void Stop();
  unsigned short Port() const { return mPort; }
  std::wstring Url(const std::string& path) const;

  std::vector<HttpRequest> Requests();
  void ClearRequests();
  // Bytes of answers (heads and bodies) that the sockets took, since the
  // start or the last ClearRequests.
  unsigned long long BytesSent() const { return mBytesSent; }

  // Answers a request for `body` honouring a "Range: bytes=a-b" or "a-"
  // header with 206 and Content-Range (416 when it lies past the end).
  static HttpResponse ServeRange(const HttpRequest& request, const std::string& body);
  // The same answer, gone wrong as `fault` says.
  static HttpResponse ServeRange(const HttpRequest& request, const std::string& body, HttpFault fault);
  // A range of a generated body of `size` bytes (PatternByte), 200 with
  // all of it without a Range header.
  static HttpResponse ServeGeneratedRange(const HttpRequest& request, unsigned long long size);
  // A 30x answer pointing at `location` (none when empty).
  static HttpResponse Redirect(int status, const std::string& location);

 private:
  void AcceptLoop();
  void Serve(SOCKET s);

  Handler mHandler;
  SOCKET mListen = INVALID_SOCKET;
  unsigned short mPort = 0;
  std::string mAddress = "127.0.0.1";
  std::thread mAcceptThread;
  std::atomic<bool> mStopping{false};
  std::atomic<unsigned long long> mBytesSent{0};
  HANDLE mStopEvent = nullptr;
  std::mutex mMutex;
  std::vector<HttpRequest> mRequests;
  std::vector<std::thread> mWorkers;
  std::vector<SOCKET> mOpen;
};

}  // namespace QarnoTest
