// Qarno::WebSession and Qarno::WebRequest - the engine's HTTP client.
//
// GET downloads over libcurl's easy interface into a Qarno::Buffer or
// through a write callback: one attempt on the caller's thread (a request
// with a time-out) or, without a time-out, on a worker Qarno::Thread of its
// own that retries every 1000 ms until it succeeds or the thread is stopped
// (stopping aborts a running transfer). Plain HTTP only.
//
// A transfer handle (WebSession::Handle) is one easy handle with its
// session record: a redirect map (libcurl never follows redirects itself:
// 301/302/303 are followed here, at most 8 hops per URL, and a URL once
// redirected goes straight to its last target on that handle) and the extra
// header lines. Per-request options (cookie, range, resume offset,
// time-out, progress, write target) are set afresh by every attempt, so
// nothing leaks from one request into the next on a shared handle.
//
// Progress: 0.0 at the start, at most 0.9999 while data arrives, 1.0 once
// the output is complete, 0.0 after a 4xx/5xx answer; a transport error
// leaves it unchanged. Written with atomic 32-bit exchanges; callers poll.
// Failures that are answers rather than transport errors: a redirect
// without a location, past the hop limit, or 307/308; a ranged request
// answered with anything but 206 (aborted after its head, whatever its
// size). A resumed download whose server ignores the range starts the
// output afresh instead of appending the whole body;
// a 206 answer whose Content-Range starts elsewhere is refused too.
// A buffer target that cannot be grown (a piece or the joined output)
// fails the attempt like a transport error: the output stays as it was,
// the progress value is left alone, and a "[WS]" failure line is written.
// A worker's retries of a failing download are said on the first failed
// attempt and then on the 10th, 100th... in a row, not once a second.
#pragma once

#include "Common/Array.h"
#include "Common/Buffer.h"
#include "Common/Engine.h"
#include "Common/Link.h"
#include "Common/String.h"

namespace Qarno {

class Thread;

// The write callback: (data, bytes, offset of the bytes within the current
// attempt, user word 1, user word 2).
typedef void (*WebWriteFunc)(const void* data, _dword size, _dword offset, _dword user1, _dword user2);

class WebRequest;
struct WebSessionRecord;

class WebSession {
 public:
  // A libcurl easy handle whose private pointer is its WebSessionRecord.
  typedef void* Handle;

  // Redirect hops recorded (and followed) per requested URL.
  static const _dword _MAX_REDIRECTS = 8;
  // No time-out: a worker thread retries until success or stop.
  static const _dword _NO_TIMEOUT = 0;
  // One attempt on the caller's thread without a time limit.
  static const _dword _INFINITE_TIMEOUT = 0xFFFFFFFF;
  static const _dword _RANGE_TO_END = 0xFFFFFFFF;
  // libcurl's receive block (CURLOPT_BUFFERSIZE), allocated afresh for
  // every transfer, chosen by measurement (bench/DownloadBench.cpp and
  // WebBench.cpp on 127.0.0.1). Byte ranges (the downloaders' 64 KiB
  // chunks): 64 KiB; 16 KiB needs four socket reads per range, 128 KiB and
  // more gain one downloader a little and cost four downloaders more, and
  // from about 508 KiB on (the heap's large-block threshold) the
  // allocations serialise across threads under Wine: four downloaders then
  // took as long as one. Whole files: the largest block below that
  // threshold; 200 MiB took 0.25-0.5 s with it, 0.23-0.43 s with 512 KiB,
  // 0.9-1.3 s with 256 KiB and 1.7-6 s with 64 KiB.
  static const _dword _RANGE_BLOCK = 65536;
  static const _dword _WHOLE_BLOCK = 458752;

  struct RedirectEntry {
    RedirectEntry* mPrev;
    RedirectEntry* mNext;
    String mUrl;
    Array<String> mTargets;
    RedirectEntry() : mPrev(_null), mNext(_null) {}
  };

  // Test seam: when set, asked before every allocation of a buffer
  // target (a piece of an attempt, or with `final` the joined output);
  // true makes that allocation fail as an exhausted heap would.
  typedef bool (*AllocationFailFunc)(_dword size, bool final);
  static AllocationFailFunc sAllocationFails;

  static Handle CreateHandle();
  static void DestroyHandle(Handle handle);
  // Appends a header line (UTF-8, at most 1023 bytes) to every later request.
  static void AddHeader(Handle handle, StringPtr line);
  // The thread whose stop request aborts requests on this handle that have
  // none of their own.
  static void SetThread(Handle handle, Thread* thread);

  // Downloads into `buffer` (emptied first). With a time-out: one attempt
  // here, null returned, outcome in the progress value. Without: the worker
  // thread (null when none can be made); the caller stops and deletes it.
  static Thread* Download(StringPtr url, Buffer* buffer, _dword timeout, _dword rangeStart, _dword rangeEnd,
                          Handle handle, StringPtr cookie, float* progress);
  static Thread* DownloadTo(StringPtr url, WebWriteFunc func, _dword user1, _dword user2, _dword timeout,
                            _dword rangeStart, _dword rangeEnd, Handle handle, StringPtr cookie,
                            float* progress);

  // One attempt (following redirects); true when it succeeded.
  static bool Perform(WebRequest* request);

  // "ip:port" of the last transfer's ends, "NA" when unknown.
  static String GetLocalAddress(Handle handle);
  static String GetRemoteAddress(Handle handle);

  // The newest target recorded for `url`, or `url` itself.
  static String LookupRedirect(const WebSessionRecord* record, StringPtr url);

 private:
  friend class WebRequest;
  static Thread* Launch(WebRequest* request);
  static bool RunTask(Thread* thread, _dword request, _dword unused);
  static size_t OnWrite(char* data, size_t size, size_t count, void* request);
  static size_t OnHeader(char* data, size_t size, size_t count, void* request);
  static void ReadAnswerHead(WebRequest* request);
  static int OnProgress(void* request, long long total, long long now, long long uploadTotal, long long uploadNow);
  static bool FollowRedirect(WebSessionRecord* record, WebRequest* request, Handle handle);
  static bool FinishOutput(WebRequest* request, long status);
  static bool AddRedirect(WebSessionRecord* record, StringPtr url, StringPtr target);
  static WebSessionRecord* GetRecord(Handle handle);
  static void FreePieces(WebRequest* request);
};

struct WebSessionRecord {
  Link<WebSession::RedirectEntry> mRedirects;
  void* mHeaders;  // curl_slist*
  bool mHeadersApplied;
  Thread* mThread;
};

class WebRequest {
 public:
  // Into `buffer`, which is emptied here.
  WebRequest(StringPtr url, Buffer* buffer, _dword timeout, float* progress, _dword rangeStart, _dword rangeEnd,
             WebSession::Handle handle, StringPtr cookie);
  // Through `func`.
  WebRequest(StringPtr url, WebWriteFunc func, _dword user1, _dword user2, _dword timeout, float* progress,
             _dword rangeStart, _dword rangeEnd, WebSession::Handle handle, StringPtr cookie);
  // Frees the pieces and a handle that the request made itself.
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  String mUrl;
  Buffer* mBuffer;
  String mCookie;
  WebWriteFunc mWriteFunc;
  _dword mUserData1;
  _dword mUserData2;
  Thread* mThread;
  _dword mTimeout;
  float* mProgress;
  _dword mResumeOffset;
  _dword mWriteOffset;
  _dword mRangeStart;
  _dword mRangeEnd;
  WebSession::Handle mHandle;
  Array<Buffer*> mChunks;
  // The request made mHandle itself (kept after a redirect).
  bool mOwnsHandle;
  // State of the current attempt: the answer's status was looked at; its
  // body is not wanted (redirect, error page, ignored range).
  bool mStatusSeen;
  bool mDiscard;
  // A 206 answer whose Content-Range does not start at the asked byte.
  bool mRangeMismatch;
  // A ranged request answered with another range or the whole file: the
  // transfer was aborted once the answer's head had arrived.
  bool mRangeRefused;
  // A piece of the current attempt could not be kept: the transfer was aborted.
  bool mOutOfMemory;
  long mAnswerStatus;
  WebSession::Handle mCurrentHandle;
  // A worker's failed attempts in a row before the current one, and the
  // outcome of the last attempt (libcurl's code, the HTTP status).
  _dword mFailedAttempts;
  int mResultCode;
  long mResultStatus;
};

}  // namespace Qarno
