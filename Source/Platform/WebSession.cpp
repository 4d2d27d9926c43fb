// The HTTP client over libcurl's easy interface.
//
// Design notes:
// - libcurl never follows a redirect (CURLOPT_FOLLOWLOCATION stays 0); a
//   301/302/303 answer is recorded in the handle's redirect map under the
//   requested URL and the attempt is repeated against the new location. A
//   redirect that cannot be followed (no location, more than 8 hops for one
//   URL, 307/308, which would ask us to repeat the method and body) fails
//   the attempt like an error status.
// - Every attempt sets every per-request option, clearing those it does not
//   use (cookie, range, resume offset, time-out, progress), so a handle that
//   serves many requests carries over only its session record.
// - Buffer targets collect the pieces of one attempt and join them once at
//   the end; a transport failure keeps what arrived, and the next attempt
//   resumes after it (CURLOPT_RESUME_FROM). A server that ignores the range
//   of a resume (libcurl reports CURLE_RANGE_ERROR) makes the output start
//   afresh, and so does a 416 answer to a resume. A ranged request (CURLOPT_RANGE, which libcurl does not check)
//   must be answered with 206 whose Content-Range starts at the asked
//   byte; a 200 answer, or a 206 of another range, fails the attempt and
//   is aborted as soon as its head has arrived (OnHeader), so a server that
//   ignores ranges never sends its whole file for a small range. Bodies of
//   redirects and error pages never reach the output or the write callback.
// - A piece that cannot be allocated makes the write callback refuse the
//   bytes (libcurl then aborts with a write error), and a joined output
//   that cannot be grown fails the attempt: either way the output keeps
//   what it held before the attempt and the worker's next attempt resumes
//   after that, so no byte is lost and no failure is reported as success.
// - libcurl allocates its receive block (CURLOPT_BUFFERSIZE) afresh for
//   every transfer; its size is chosen per attempt (see _RANGE_BLOCK).
// - The progress value is a float written only by atomic 32-bit exchanges.
// - A worker retries a failing download every 1000 ms for as long as it
//   runs, which may be hours while a service is down. Its per-attempt
//   lines (the finish line, refusals, restarts, out of memory) are written
//   on the first failed attempt of a run and then only on the 10th, 100th,
//   1000th... in a row, each time with one line naming the attempt, the
//   address and the reason; the success that ends a run says after how
//   many attempts. A one-attempt request is always said in full.
#include "Platform/WebSession.h"

#include <windows.h>

#include <curl/curl.h>

#include <new>

#include "Common/Log.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Platform/Thread.h"

namespace Qarno {

static const float _PROGRESS_CAP = 0.9999f;
static const long _ABORT_TRANSFER = 42;
static const _dword _RETRY_INTERVAL = 1000;

WebSession::AllocationFailFunc WebSession::sAllocationFails = _null;

static bool AllocationFails(_dword size, bool final) {
  return WebSession::sAllocationFails != _null && WebSession::sAllocationFails(size, final);
}

enum RangeKind { _RANGE_NONE = 0, _RANGE_RESUME = 1, _RANGE_BYTES = 2 };

static BOOL CALLBACK InitCurl(PINIT_ONCE, PVOID, PVOID*) {
  curl_global_init(CURL_GLOBAL_ALL);
  return TRUE;
}

static void StoreProgress(float* progress, float value) {
  if (progress == _null) return;
  LONG bits;
  ::memcpy(&bits, &value, sizeof(bits));
  ::InterlockedExchange((volatile LONG*)progress, bits);
}

static bool IsHttpError(long status) { return status >= 400 && status <= 599; }
static bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether the lines of the current attempt are written: the first of a run
// of failed attempts, then every power of ten in a row.
static bool IsReportedAttempt(const WebRequest* request) {
  _dword number = request->mFailedAttempts + 1;
  while (number % 10 == 0) number /= 10;
  return number == 1;
}

// What went wrong with the last attempt, for the retry lines.
static String FailureText(const WebRequest* request) {
  if (request->mResultCode != CURLE_OK) {
    wchar_t reason[256];
    StringEncoding::UTF8ToUTF16(reason, 256, curl_easy_strerror((CURLcode)request->mResultCode));
    return String(reason);
  }
  if (request->mResultStatus != 0) return StringFormatter::FormatString(L"answer %d", (int)request->mResultStatus);
  return String(L"answer refused");
}

static RangeKind GetRangeKind(const WebRequest* request) {
  _dword from = request->mRangeStart + request->mResumeOffset;
  if (from == 0 && request->mRangeEnd == WebSession::_RANGE_TO_END) return _RANGE_NONE;
  if (request->mRangeEnd == WebSession::_RANGE_TO_END) return _RANGE_RESUME;
  if (request->mRangeEnd > from) return _RANGE_BYTES;
  return _RANGE_NONE;
}

WebSessionRecord* WebSession::GetRecord(Handle handle) {
  if (handle == _null) return _null;
  char* record = _null;
  curl_easy_getinfo((CURL*)handle, CURLINFO_PRIVATE, &record);
  return (WebSessionRecord*)record;
}

WebSession::Handle WebSession::CreateHandle() {
  static INIT_ONCE sOnce = INIT_ONCE_STATIC_INIT;
  ::InitOnceExecuteOnce(&sOnce, InitCurl, _null, _null);
  CURL* curl = curl_easy_init();
  if (curl == _null) return _null;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "libcurl-agent/1.0");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  WebSessionRecord* record = new WebSessionRecord();
  record->mHeaders = _null;
  record->mHeadersApplied = false;
  record->mThread = _null;
  curl_slist* headers = curl_slist_append(_null, "Accept: */*");
  if (headers != _null) headers = curl_slist_append(headers, "Connection: Keep-Alive");
  record->mHeaders = headers;
  curl_easy_setopt(curl, CURLOPT_PRIVATE, record);
  return curl;
}

static void FreeRecord(WebSessionRecord* record) {
  if (record == _null) return;
  curl_slist_free_all((curl_slist*)record->mHeaders);
  while (WebSession::RedirectEntry* entry = record->mRedirects.GetHead()) {
    record->mRedirects.Remove(entry);
    delete entry;
  }
  delete record;
}

void WebSession::DestroyHandle(Handle handle) {
  if (handle == _null) return;
  FreeRecord(GetRecord(handle));
  curl_easy_cleanup((CURL*)handle);
}

void WebSession::AddHeader(Handle handle, StringPtr line) {
  WebSessionRecord* record = GetRecord(handle);
  if (line.Length() == 0 || record == _null) return;
  char text[1024];
  StringEncoding::UTF16ToUTF8(text, sizeof(text), line.GetData());
  curl_slist* headers = curl_slist_append((curl_slist*)record->mHeaders, text);
  if (headers != _null) record->mHeaders = headers;
}

void WebSession::SetThread(Handle handle, Thread* thread) {
  WebSessionRecord* record = GetRecord(handle);
  if (record != _null) record->mThread = thread;
}

Thread* WebSession::Launch(WebRequest* request) {
  if (request->mTimeout != WebSession::_NO_TIMEOUT) {
    Perform(request);
    delete request;
    return _null;
  }
  Thread* thread = Thread::Create(RunTask, (_dword)(uintptr_t)request);
  if (thread == _null) delete request;
  return thread;
}

Thread* WebSession::Download(StringPtr url, Buffer* buffer, _dword timeout, _dword rangeStart, _dword rangeEnd,
                             Handle handle, StringPtr cookie, float* progress) {
  StoreProgress(progress, 0.0f);
  WebRequest* request = new WebRequest(url, buffer, timeout, progress, rangeStart, rangeEnd, handle, cookie);
  Thread* thread = Launch(request);
  return thread;
}

Thread* WebSession::DownloadTo(StringPtr url, WebWriteFunc func, _dword user1, _dword user2, _dword timeout,
                               _dword rangeStart, _dword rangeEnd, Handle handle, StringPtr cookie,
                               float* progress) {
  StoreProgress(progress, 0.0f);
  WebRequest* request =
      new WebRequest(url, func, user1, user2, timeout, progress, rangeStart, rangeEnd, handle, cookie);
  return Launch(request);
}

bool WebSession::RunTask(Thread* thread, _dword argument, _dword) {
  WebRequest* request = (WebRequest*)(uintptr_t)argument;
  request->mThread = thread;
  while (!thread->IsStopped()) {
    if (Perform(request)) {
      if (request->mFailedAttempts > 0)
        Log::Trace(L"[WS] Web download succeeded at attempt %u : %ls", (unsigned)(request->mFailedAttempts + 1),
                   request->mUrl.GetData());
      break;
    }
    if (thread->IsStopped()) break;
    if (IsReportedAttempt(request)) {
      Log::Trace(L"[WS] Web download attempt %u failed, retried every %u ms : %ls (%ls)",
                 (unsigned)(request->mFailedAttempts + 1), (unsigned)_RETRY_INTERVAL, request->mUrl.GetData(),
                 FailureText(request).GetData());
    }
    request->mFailedAttempts++;
    // Alertable: stopping the thread ends the wait at once.
    ::SleepEx(_RETRY_INTERVAL, TRUE);
  }
  delete request;
  return false;
}

static void SetText(CURL* curl, CURLoption option, StringPtr text) {
  char bytes[1024];
  StringEncoding::UTF16ToUTF8(bytes, sizeof(bytes), text.GetData());
  curl_easy_setopt(curl, option, bytes);
}

bool WebSession::Perform(WebRequest* request) {
  CURL* curl = (CURL*)request->mHandle;
  bool made = false;
  if (curl == _null) {
    curl = (CURL*)CreateHandle();
    if (curl == _null) return false;
    made = true;
  }
  WebSessionRecord* record = GetRecord(curl);
  String url = request->mUrl;
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, record != _null ? (curl_slist*)record->mHeaders : _null);
  if (record != _null) {
    record->mHeadersApplied = true;
    url = LookupRedirect(record, request->mUrl);
    if (request->mThread == _null) request->mThread = record->mThread;
  }
  SetText(curl, CURLOPT_URL, url);
  if (request->mCookie.Length() > 0)
    SetText(curl, CURLOPT_COOKIE, request->mCookie);
  else
    curl_easy_setopt(curl, CURLOPT_COOKIE, (char*)_null);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, request);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, request);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 10L);
  if (request->mProgress != _null || request->mThread != _null) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, request);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  } else {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, (void*)_null);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, (curl_xferinfo_callback)_null);
  }

  _dword from = request->mRangeStart + request->mResumeOffset;
  request->mWriteOffset = 0;
  curl_easy_setopt(curl, CURLOPT_RANGE, (char*)_null);
  curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, (curl_off_t)0);
  RangeKind kind = GetRangeKind(request);
  if (kind == _RANGE_RESUME) {
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, (curl_off_t)from);
  } else if (kind == _RANGE_BYTES) {
    char range[32];
    ::wsprintfA(range, "%u-%u", from, request->mRangeEnd - 1);
    curl_easy_setopt(curl, CURLOPT_RANGE, range);
  }
  long seconds = 0;
  if (request->mTimeout != _NO_TIMEOUT && request->mTimeout != _INFINITE_TIMEOUT) {
    seconds = (long)(request->mTimeout / 1000);
    if (seconds < 1) seconds = 1;
  }
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, seconds);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, (long)(kind == _RANGE_BYTES ? _RANGE_BLOCK : _WHOLE_BLOCK));

  request->mStatusSeen = false;
  request->mDiscard = false;
  request->mRangeMismatch = false;
  request->mRangeRefused = false;
  request->mOutOfMemory = false;
  request->mAnswerStatus = 0;
  request->mCurrentHandle = curl;
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // A refused range was aborted on purpose: the answer itself is the outcome.
  if (code == CURLE_WRITE_ERROR && request->mRangeRefused) code = CURLE_OK;
  bool ownHandle = made || request->mOwnsHandle;
  bool report = IsReportedAttempt(request);
  request->mResultCode = (int)code;
  request->mResultStatus = status;

  // A server that ignores the resume range, or refuses it (416: the earlier
  // attempt may have ended right after the last byte): start afresh.
  if ((code == CURLE_RANGE_ERROR || (code == CURLE_OK && status == 416)) && kind == _RANGE_RESUME &&
      request->mRangeStart == 0 && request->mBuffer != _null && request->mResumeOffset > 0) {
    if (report) Log::Trace(L"[WS] Web download restarts, server ignores byte ranges : %ls", request->mUrl.GetData());
    FreePieces(request);
    request->mBuffer->Release();
    request->mResumeOffset = 0;
    request->mHandle = curl;
    request->mOwnsHandle = ownHandle;
    return Perform(request);
  }

  bool refused = false;
  if (IsRedirect(status)) {
    if (status != 307 && status != 308 && FollowRedirect(record, request, curl)) {
      request->mOwnsHandle = ownHandle;
      return Perform(request);
    }
    if (report) Log::Failure(L"[WS] Web download redirect refused : %ls (%d)", request->mUrl.GetData(), (int) status);
    refused = true;
  } else if (kind == _RANGE_BYTES && code == CURLE_OK && (status != 206 || request->mRangeMismatch) &&
             !IsHttpError(status)) {
    if (report) Log::Failure(L"[WS] Web download range refused : %ls (%d)", request->mUrl.GetData(), (int) status);
    refused = true;
  }

  bool stored = true;
  if (refused || request->mOutOfMemory) {
    FreePieces(request);
    stored = !request->mOutOfMemory;
  } else {
    stored = FinishOutput(request, status);
  }

  bool ok = code == CURLE_OK && !IsHttpError(status) && !refused && stored;
  // An output that could not be stored counts as a transport error.
  if (code == CURLE_OK && stored) StoreProgress(request->mProgress, ok ? 1.0f : 0.0f);

  if (ownHandle && (report || ok)) {
    String local = GetLocalAddress(curl), remote = GetRemoteAddress(curl);
    Log::Trace(L"[WS] Web download finish : %ls <-> %ls (%d)", local.GetData(), remote.GetData(), (int)status);
  }
  if (made && !request->mOwnsHandle) DestroyHandle(curl);
  return ok;
}

// A 206 answer is the asked range only when its Content-Range starts
// where the request did ("bytes <first>-<last>/<total>").
static bool StartsAtRange(const WebRequest* request) {
  curl_header* header = _null;
  if (curl_easy_header((CURL*)request->mCurrentHandle, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
      header == _null || header->value == _null)
    return false;
  const char* text = header->value;
  while (*text == ' ') text++;
  if (::strncmp(text, "bytes", 5) != 0) return false;
  text += 5;
  while (*text == ' ') text++;
  if (*text < '0' || *text > '9') return false;
  unsigned long long first = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    first = first * 10 + (unsigned)(*text - '0');
    if (first > 0xFFFFFFFFull) return false;
  }
  return *text == '-' && first == (unsigned long long)(request->mRangeStart + request->mResumeOffset);
}

// The answer's status and head decide what becomes of its body.
void WebSession::ReadAnswerHead(WebRequest* request) {
  request->mStatusSeen = true;
  long status = 0;
  curl_easy_getinfo((CURL*)request->mCurrentHandle, CURLINFO_RESPONSE_CODE, &status);
  request->mAnswerStatus = status;
  bool ranged = GetRangeKind(request) == _RANGE_BYTES;
  bool rangeRefused = ranged && (status != 206 || !StartsAtRange(request)) && !IsRedirect(status) &&
                      !IsHttpError(status);
  request->mRangeMismatch = ranged && status == 206 && rangeRefused;
  request->mRangeRefused = rangeRefused;
  request->mDiscard = IsRedirect(status) || IsHttpError(status) || rangeRefused;
}

size_t WebSession::OnHeader(char* data, size_t size, size_t count, void* context) {
  WebRequest* request = (WebRequest*)context;
  size_t n = size * count;
  // The blank line that ends a final (not 1xx) answer's head.
  bool end = (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
  if (!end || request->mStatusSeen) return n;
  long status = 0;
  curl_easy_getinfo((CURL*)request->mCurrentHandle, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return n;
  ReadAnswerHead(request);
  // Its body is not wanted whatever its size: end the transfer now.
  return request->mRangeRefused ? 0 : n;
}

size_t WebSession::OnWrite(char* data, size_t size, size_t count, void* context) {
  WebRequest* request = (WebRequest*)context;
  size_t n = size * count;
  if (!request->mStatusSeen) ReadAnswerHead(request);
  if (request->mDiscard || n == 0) return n;
  if (request->mBuffer != _null) {
    Buffer* piece = new (std::nothrow) Buffer();
    if (piece == _null || AllocationFails((_dword)n, false) || !piece->Assign(data, (_dword)n, true)) {
      delete piece;
      // Refusing the bytes makes libcurl abort the transfer.
      request->mOutOfMemory = true;
      if (IsReportedAttempt(request))
        Log::Failure(L"[WS] Web download out of memory for a piece of %u bytes : %ls", (unsigned)n,
                     request->mUrl.GetData());
      return 0;
    }
    request->mChunks.Append(piece);
  } else if (request->mWriteFunc != _null) {
    request->mWriteFunc(data, (_dword)n, request->mWriteOffset, request->mUserData1, request->mUserData2);
    request->mWriteOffset += (_dword)n;
  }
  return n;
}

int WebSession::OnProgress(void* context, long long total, long long now, long long, long long) {
  WebRequest* request = (WebRequest*)context;
  if (total != 0 && !request->mDiscard) {
    double resumed = (double)request->mResumeOffset;
    float p = (float)((resumed + (double)now) / (resumed + (double)total));
    if (p > _PROGRESS_CAP) p = _PROGRESS_CAP;
    StoreProgress(request->mProgress, p);
  }
  if (request->mThread != _null && request->mThread->IsStopped()) {
    Log::Trace(L"[WS] Web download aborted at thread 0x%p", (void*)(uintptr_t)request->mThread->GetThreadId());
    return (int)_ABORT_TRANSFER;
  }
  return 0;
}

void WebSession::FreePieces(WebRequest* request) {
  for (_dword i = 0; i < request->mChunks.Length(); i++) delete request->mChunks[i];
  request->mChunks = Array<Buffer*>();
}

bool WebSession::FollowRedirect(WebSessionRecord* record, WebRequest* request, Handle handle) {
  char* location = _null;
  if (curl_easy_getinfo((CURL*)handle, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == _null ||
      location[0] == 0)
    return false;
  if (record == _null) {
    record = new WebSessionRecord();
    record->mHeaders = _null;
    record->mHeadersApplied = false;
    record->mThread = _null;
    curl_easy_setopt((CURL*)handle, CURLOPT_PRIVATE, record);
  }
  wchar_t target[1024];
  StringEncoding::UTF8ToUTF16(target, 1024, location);
  if (!AddRedirect(record, request->mUrl, target)) return false;
  FreePieces(request);
  if (request->mBuffer != _null) request->mBuffer->Release();
  request->mResumeOffset = 0;
  request->mHandle = handle;
  return true;
}

bool WebSession::AddRedirect(WebSessionRecord* record, StringPtr url, StringPtr target) {
  for (RedirectEntry* entry = record->mRedirects.GetHead(); entry != _null; entry = entry->mNext) {
    if (StringPtr(entry->mUrl) == url) {
      if (entry->mTargets.Length() >= _MAX_REDIRECTS) return false;
      entry->mTargets.Append(String(target.GetData()));
      return true;
    }
  }
  RedirectEntry* entry = new RedirectEntry();
  entry->mUrl = url.GetData();
  entry->mTargets.Append(String(target.GetData()));
  record->mRedirects.Append(entry);
  return true;
}

String WebSession::LookupRedirect(const WebSessionRecord* record, StringPtr url) {
  if (record != _null) {
    for (RedirectEntry* entry = record->mRedirects.GetHead(); entry != _null; entry = entry->mNext) {
      if (StringPtr(entry->mUrl) == url && entry->mTargets.Length() > 0) return entry->mTargets.Last();
    }
  }
  return String(url.GetData());
}

bool WebSession::FinishOutput(WebRequest* request, long status) {
  if (request->mBuffer == _null) return true;
  if (IsHttpError(status)) {
    FreePieces(request);
    return true;
  }
  _dword total = 0;
  for (_dword i = 0; i < request->mChunks.Length(); i++) total += request->mChunks[i]->GetSize();
  bool stored = true;
  if (total > 0) {
    Buffer* output = request->mBuffer;
    _dword at = output->GetSize();
    if (total > 0xFFFFFFFF - at || AllocationFails(at + total, true) || !output->Resize(at + total)) {
      if (IsReportedAttempt(request))
        Log::Failure(L"[WS] Web download out of memory for an output of %u bytes : %ls", (unsigned)(at + total),
                     request->mUrl.GetData());
      stored = false;
    } else {
      for (_dword i = 0; i < request->mChunks.Length(); i++) {
        Buffer* piece = request->mChunks[i];
        ::memcpy(output->GetBuffer() + at, piece->GetBuffer(), piece->GetSize());
        at += piece->GetSize();
      }
    }
  }
  FreePieces(request);
  request->mResumeOffset = request->mBuffer->GetSize();
  return stored;
}

static String AddressText(CURL* curl, CURLINFO ipInfo, CURLINFO portInfo) {
  char* ip = _null;
  long port = 0;
  if (curl == _null || curl_easy_getinfo(curl, ipInfo, &ip) != CURLE_OK || ip == _null || ip[0] == 0)
    return String(L"NA");
  curl_easy_getinfo(curl, portInfo, &port);
  wchar_t wide[64];
  StringEncoding::UTF8ToUTF16(wide, 64, ip);
  return StringFormatter::FormatString(L"%ls:%d", wide, (int)port);
}

String WebSession::GetLocalAddress(Handle handle) {
  return AddressText((CURL*)handle, CURLINFO_LOCAL_IP, CURLINFO_LOCAL_PORT);
}

String WebSession::GetRemoteAddress(Handle handle) {
  return AddressText((CURL*)handle, CURLINFO_PRIMARY_IP, CURLINFO_PRIMARY_PORT);
}

WebRequest::WebRequest(StringPtr url, Buffer* buffer, _dword timeout, float* progress, _dword rangeStart,
                       _dword rangeEnd, WebSession::Handle handle, StringPtr cookie)
    : mUrl(url.GetData()), mBuffer(buffer), mCookie(cookie.GetData()), mWriteFunc(_null), mUserData1(0),
      mUserData2(0), mThread(_null), mTimeout(timeout), mProgress(progress), mResumeOffset(0), mWriteOffset(0),
      mRangeStart(rangeStart), mRangeEnd(rangeEnd), mHandle(handle), mOwnsHandle(false), mStatusSeen(false),
      mDiscard(false), mRangeMismatch(false), mRangeRefused(false), mOutOfMemory(false), mAnswerStatus(0),
      mCurrentHandle(_null), mFailedAttempts(0), mResultCode(0), mResultStatus(0) {
  if (mBuffer != _null) mBuffer->Release();
}

WebRequest::WebRequest(StringPtr url, WebWriteFunc func, _dword user1, _dword user2, _dword timeout,
                       float* progress, _dword rangeStart, _dword rangeEnd, WebSession::Handle handle,
                       StringPtr cookie)
    : mUrl(url.GetData()), mBuffer(_null), mCookie(cookie.GetData()), mWriteFunc(func), mUserData1(user1),
      mUserData2(user2), mThread(_null), mTimeout(timeout), mProgress(progress), mResumeOffset(0),
      mWriteOffset(0), mRangeStart(rangeStart), mRangeEnd(rangeEnd), mHandle(handle), mOwnsHandle(false),
      mStatusSeen(false), mDiscard(false), mRangeMismatch(false), mRangeRefused(false), mOutOfMemory(false),
      mAnswerStatus(0), mCurrentHandle(_null), mFailedAttempts(0), mResultCode(0), mResultStatus(0) {}

WebRequest::~WebRequest() {
  WebSession::FreePieces(this);
  if (mOwnsHandle) WebSession::DestroyHandle(mHandle);
}

}  // namespace Qarno
