/*
 * Answers HTTP requests from tests on a loopback port, with replies that can be delayed, paced,
 * cut short or stalled on purpose. One thread accepts connections and gives each its own worker,
 * which reads one request head, records it, asks the handler for a reply, sends it and closes.
 * Open sockets and recorded requests are shared under one mutex. A stop flag and an event end the
 * loops and waits early, so that Stop can join the threads. The remaining functions build replies
 * for handlers: ranges, damaged ranges, generated bodies and redirects.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "Support/HttpTestServer.h"

#include <algorithm>
#include <cstring>

namespace QarnoTest {

static const char* ReasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool HttpTestServer::Start(Handler handler, unsigned short port, const char* address) {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  mHandler = std::move(handler);
  mListen = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (mListen == INVALID_SOCKET) return false;
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  // The result is in network byte order; ntohl below brings the first octet to the top, where the
  // shift by 24 leaves 127 for loopback.
  unsigned long ip = ::inet_addr(address);
  // Loopback only: 127.0.0.0/8.
  if (ip == INADDR_NONE || (ntohl(ip) >> 24) != 127) {
    ::closesocket(mListen);
    mListen = INVALID_SOCKET;
    return false;
  }
  mAddress = address;
  addr.sin_addr.s_addr = ip;
  addr.sin_port = htons(port);
  if (::bind(mListen, (sockaddr*)&addr, sizeof(addr)) != 0 || ::listen(mListen, 64) != 0) {
    ::closesocket(mListen);
    mListen = INVALID_SOCKET;
    return false;
  }
  int len = sizeof(addr);
  ::getsockname(mListen, (sockaddr*)&addr, &len);
  mPort = ntohs(addr.sin_port);
  mStopping = false;
  // Manual reset: once set it stays set, so it ends the waits of all workers, including waits that
  // start later.
  mStopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  mAcceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

void HttpTestServer::Stop() {
  if (mListen == INVALID_SOCKET) return;
  mStopping = true;
  ::SetEvent(mStopEvent);
  ::closesocket(mListen);
  mListen = INVALID_SOCKET;
  // Once the accept thread is gone, no socket or worker can be added, and mWorkers can be walked
  // without the lock.
  if (mAcceptThread.joinable()) mAcceptThread.join();
  {
    std::lock_guard<std::mutex> guard(mMutex);
    // Wakes workers blocked in recv; closing stays with Serve. The lock must be released before
    // the joins, since each worker takes it to remove its socket.
    for (SOCKET s : mOpen) ::shutdown(s, SD_BOTH);
  }
  for (auto& t : mWorkers)
    if (t.joinable()) t.join();
  mWorkers.clear();
  ::CloseHandle(mStopEvent);
  mStopEvent = nullptr;
  ::WSACleanup();
}

std::wstring HttpTestServer::Url(const std::string& path) const {
  std::string s = "http://" + mAddress + ":" + std::to_string(mPort) + path;
  return std::wstring(s.begin(), s.end());
}

std::vector<HttpRequest> HttpTestServer::Requests() {
  std::lock_guard<std::mutex> guard(mMutex);
  return mRequests;
}

void HttpTestServer::ClearRequests() {
  std::lock_guard<std::mutex> guard(mMutex);
  mRequests.clear();
  mBytesSent = 0;
}

void HttpTestServer::AcceptLoop() {
  while (!mStopping) {
    fd_set set;
    FD_ZERO(&set);
    SOCKET l = mListen;
    if (l == INVALID_SOCKET) break;
    FD_SET(l, &set);
    timeval tv = {0, 50000};
    int n = ::select(0, &set, nullptr, nullptr, &tv);
    if (n <= 0) continue;
    SOCKET s = ::accept(l, nullptr, nullptr);
    if (s == INVALID_SOCKET) continue;
    // Head and body go in separate sends: without this the body's last
    // segment waits for the client's delayed acknowledgement.
    BOOL noDelay = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
    std::lock_guard<std::mutex> guard(mMutex);
    // Listed before its worker starts, so the worker's erase finds it. Finished workers stay in
    // mWorkers until Stop joins them.
    mOpen.push_back(s);
    mWorkers.emplace_back([this, s] { Serve(s); });
  }
}

// The socket is non-blocking: a blocking send under Wine may never notice
// that the client has gone (it aborted the transfer), and Stop must not
// wait for it.
static bool SendAll(SOCKET s, const char* data, size_t n, std::atomic<unsigned long long>& count,
                    const std::atomic<bool>& stopping) {
  while (n > 0) {
    int chunk = (int)std::min<size_t>(n, 1 << 20);
    int sent = ::send(s, data, chunk, 0);
    if (sent < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      // The send buffer is full: give up if stopping, else wait up to 50 ms for room or an error
      // and try again.
      if (stopping) return false;
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      timeval tv = {0, 50000};
      if (::select(0, nullptr, &writable, &failed, &tv) > 0 && FD_ISSET(s, &failed)) return false;
      continue;
    }
    if (sent <= 0) return false;
    count += (unsigned)sent;
    data += sent;
    n -= sent;
  }
  return true;
}

void HttpTestServer::Serve(SOCKET s) {
  std::string in;
  char buf[4096];
  size_t end;
  // Reads up to the blank line; a request body is ignored. If the client leaves early, end stays
  // npos and the reply is skipped.
  while ((end = in.find("\r\n\r\n")) == std::string::npos) {
    int got = ::recv(s, buf, sizeof(buf), 0);
    if (got <= 0) break;
    in.append(buf, got);
  }
  u_long nonBlocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  if (end != std::string::npos) {
    HttpRequest req;
    size_t lineEnd = in.find("\r\n");
    std::string first = in.substr(0, lineEnd);
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    req.mMethod = first.substr(0, sp1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4.
    req.mPath = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd + 2;
    while (pos < end) {
      size_t e = in.find("\r\n", pos);
      std::string line = in.substr(pos, e - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // Names are stored in lower case, the form in which AnswerRange asks for them; a repeated
        // header keeps its last value.
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        size_t v = line.find_first_not_of(' ', colon + 1);
        req.mHeaders[name] = v == std::string::npos ? std::string() : line.substr(v);
      }
      pos = e + 2;
    }
    {
      std::lock_guard<std::mutex> guard(mMutex);
      mRequests.push_back(req);
    }
    // Runs outside the lock, so several workers can be in the handler at once and it must guard
    // its own state.
    HttpResponse res = mHandler ? mHandler(req) : HttpResponse();
    if (res.mDelayMs) ::WaitForSingleObject(mStopEvent, res.mDelayMs);
    unsigned long long size = res.mBodySize ? res.mBodySize : res.mBody.size();
    std::string head = "HTTP/1.1 " + std::to_string(res.mStatus) + " " +
                       (res.mReason.empty() ? ReasonOf(res.mStatus) : res.mReason) + "\r\n";
    for (auto& h : res.mHeaders) head += h + "\r\n";
    // Announces the full size even when mCutAfter stops the body sooner; that is how the client
    // can tell it was cut.
    if (res.mSendLength) head += "Content-Length: " + std::to_string(size) + "\r\n";
    head += "Connection: close\r\n\r\n";
    bool ok = SendAll(s, head.data(), head.size(), mBytesSent, mStopping);
    unsigned long long limit = size;
    if (res.mCutAfter >= 0 && (unsigned long long)res.mCutAfter < limit) limit = res.mCutAfter;
    if (ok && res.mBodySize) {
      // One block of the pattern, one period longer than a send, so that
      // any offset's bytes start somewhere inside it.
      // Made once per process: many small ranged answers must not pay for it each.
      const size_t send = 1 << 20;
      static std::once_flag made;
      static std::vector<char> block;
      std::call_once(made, [] {
        block.resize(send + _PATTERN_PERIOD);
        for (size_t i = 0; i < block.size(); i++) block[i] = PatternByte(i);
      });
      for (unsigned long long off = 0; ok && off < limit && !mStopping;) {
        size_t n = (size_t)std::min<unsigned long long>(res.mPaceBytes ? res.mPaceBytes : send, limit - off);
        // The start lies within one period and n is at most 1 MiB as long as mPaceBytes is, so the
        // read stays inside the block.
        ok = SendAll(s, block.data() + (off + res.mBodyOffset) % _PATTERN_PERIOD, n, mBytesSent, mStopping);
        off += n;
        if (res.mPaceMs) ::WaitForSingleObject(mStopEvent, res.mPaceMs);
      }
    } else if (ok) {
      ok = SendAll(s, res.mBody.data(), (size_t)limit, mBytesSent, mStopping);
    }
    if (ok && res.mStallAfterCut) ::WaitForSingleObject(mStopEvent, 60000);
  }
  ::shutdown(s, SD_SEND);
  // Drain briefly so that the client sees an orderly close, not a reset.
  timeval tv = {0, 100000};
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  if (::select(0, &set, nullptr, nullptr, &tv) > 0) ::recv(s, buf, sizeof(buf), 0);
  {
    // Taken off the list before closing, so that Stop cannot shut down a handle already reused for
    // another socket.
    std::lock_guard<std::mutex> guard(mMutex);
    mOpen.erase(std::remove(mOpen.begin(), mOpen.end(), s), mOpen.end());
  }
  ::closesocket(s);
}

// The answer's status and Content-Range for a body of `size` bytes: 200
// without a "bytes=" range, 416 past the end, else 206 of [from, to].
static void AnswerRange(const HttpRequest& request, unsigned long long size, HttpResponse& res,
                        unsigned long long& from, unsigned long long& to) {
  from = 0;
  // For size 0 this wraps to the largest value, and to - from + 1 in the callers wraps back to 0,
  // an empty body.
  to = size - 1;
  std::string range = request.Header("range");
  if (range.compare(0, 6, "bytes=") != 0) return;
  size_t dash = range.find('-', 6);
  from = std::stoull(range.substr(6, dash - 6));
  // An open end such as "bytes=100-" keeps the last byte; a given end is clamped, so 900-5000 of
  // 1000 bytes becomes 900-999.
  if (dash + 1 < range.size()) to = std::min<unsigned long long>(to, std::stoull(range.substr(dash + 1)));
  if (from >= size || from > to) {
    res.mStatus = 416;
    res.mHeaders.push_back("Content-Range: bytes */" + std::to_string(size));
    return;
  }
  res.mStatus = 206;
  res.mHeaders.push_back("Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" +
                         std::to_string(size));
}

HttpResponse HttpTestServer::ServeRange(const HttpRequest& request, const std::string& body) {
  HttpResponse res;
  unsigned long long from, to;
  AnswerRange(request, body.size(), res, from, to);
  if (res.mStatus != 416) res.mBody = body.substr(from, to - from + 1);
  return res;
}

HttpResponse HttpTestServer::ServeRange(const HttpRequest& request, const std::string& body, HttpFault fault) {
  HttpResponse res = ServeRange(request, body);
  size_t size = res.mBody.size();
  switch (fault) {
    case HttpFault::_NONE:
      break;
    case HttpFault::_CUT_AT_CHUNK:
      // The last 64 KiB boundary strictly before the end: 200000 gives 196608, and exactly 65536
      // gives 0.
      res.mCutAfter = size == 0 ? 0 : (long long)((size - 1) / 65536 * 65536);
      break;
    case HttpFault::_WHOLE_FOR_RANGE:
      res = HttpResponse();
      res.mBody = body;
      break;
    case HttpFault::_WRONG_START: {
      std::string range = request.Header("range");
      unsigned long long from = range.size() > 6 ? std::stoull(range.substr(6)) : 0;
      // One byte late but consistent: 100-199 of 1000 bytes is answered with bytes 101-200 and a
      // Content-Range that says so. A range starting at the last byte keeps its right answer.
      if (from + 1 < body.size()) {
        res.mBody = body.substr(from + 1, size);
        res.mHeaders.clear();
        res.mHeaders.push_back("Content-Range: bytes " + std::to_string(from + 1) + "-" +
                               std::to_string(from + res.mBody.size()) + "/" + std::to_string(body.size()));
      }
      break;
    }
    case HttpFault::_STATUS_416:
      res = HttpResponse();
      res.mStatus = 416;
      break;
    case HttpFault::_STATUS_404:
    case HttpFault::_STATUS_500:
      res = HttpResponse();
      res.mStatus = fault == HttpFault::_STATUS_404 ? 404 : 500;
      res.mBody = "<html>error page</html>";
      break;
    case HttpFault::_STALL:
      res.mCutAfter = 0;
      res.mStallAfterCut = true;
      break;
    case HttpFault::_CLOSE_EARLY:
      // Shorter than the body for any size but 0: 300 gives 150, 5000 gives 1000.
      res.mCutAfter = (long long)std::min<size_t>(1000, size / 2);
      break;
    case HttpFault::_FLIP_BYTES:
      for (size_t i = 0; i < res.mBody.size(); i += 97) res.mBody[i] ^= 0x5A;
      break;
  }
  return res;
}

HttpResponse HttpTestServer::ServeGeneratedRange(const HttpRequest& request, unsigned long long size) {
  HttpResponse res;
  unsigned long long from, to;
  AnswerRange(request, size, res, from, to);
  if (res.mStatus == 416) return res;
  // Only the range's length and start are noted; Serve makes the bytes, so huge sizes need no
  // memory and separate ranges fit together.
  res.mBodySize = to - from + 1;
  res.mBodyOffset = from;
  return res;
}

HttpResponse HttpTestServer::Redirect(int status, const std::string& location) {
  HttpResponse res;
  res.mStatus = status;
  // An empty location gives a redirect status without the header.
  if (!location.empty()) res.mHeaders.push_back("Location: " + location);
  res.mBody = "moved";
  return res;
}

}  // namespace QarnoTest
