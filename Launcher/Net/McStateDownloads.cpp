// The side downloads of the micro-client state: the plug-in setup program,
// the hall program, a new launcher build and its digest text, the server
// information, and the report request.
//
// Design note. The first slot is shared: starting any of its three kinds
// stops the worker before its buffer is emptied, so no worker ever writes
// into a buffer the UI thread is reading or freeing. Workers have no
// time-out and retry every second; the poll decides when a slot counts as
// done or stalled (exactly 0.0 or 0.5 for five seconds: a new build then
// counts as finished without a file, the others simply go on). A finished
// program is written to its file and judged at once by the trust decision
// (DownloadedProgram.h): a refused file does not stay on disk. Cookies
// and whole answers stay out of the log: only their lengths are written.
#include "Launcher/Net/McState.h"

#include <string.h>

#include "Common/Compression.h"
#include "Common/Log.h"
#include "Common/MD5.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Launcher/Services/BrowserCookies.h"
#include "Launcher/Text/DigestText.h"
#include "Launcher/Net/DownloadedProgram.h"
#include "Launcher/Text/UrlText.h"
#include "Platform/FileSystem.h"
#include "Platform/Thread.h"
#include "Platform/Tick.h"
#include "Platform/WebSession.h"

namespace Qarno {

using StringFormatter::FormatString;

// The synchronous requests: the report and the digest text.
static const _dword _REQUEST_TIMEOUT = 3000;

static float ReadProgress(const float* value) { return *(const volatile float*) value; }

// Empties the first slot for a new download of `kind`.
static void ResetMainSlot(int kind) {
  McState& s = McState::sState;
  McState::DeleteThread();
  s.mProgress = 0.0f;
  s.mStallTick = 0;
  s.mData.Release();
  s.mKind = kind;
}

static Thread* StartWorker(StringPtr url, Buffer* buffer, float* progress, StringPtr cookie = StringPtr()) {
  Thread* thread = WebSession::Download(url, buffer, WebSession::_NO_TIMEOUT, 0, WebSession::_RANGE_TO_END, _null,
                                        cookie, progress);
  if (thread == _null) Log::Failure(L"[MC] No download worker for %ls", url.GetData());
  return thread;
}

void McState::DownloadPluginSetup(StringPtr url, StringPtr file) {
  if (url.Length() == 0) return;
  if (file.Length() != 0 && Platform::FileExists(file)) {
    Log::Trace(L"[MC] Plugin file exists %ls", file.GetData());
    return;
  }
  ResetMainSlot(_KIND_PLUGIN);
  sState.mFile = file.GetData();
  Log::Trace(L"[MC] Start download plugin from %ls", url.GetData());
  sState.mThread = StartWorker(url, &sState.mData, &sState.mProgress);
}

void McState::DownloadHall(StringPtr url, StringPtr file) {
  if (url.Length() == 0) return;
  Platform::DeleteFile(file);
  delete sState.mThread2;
  sState.mThread2 = _null;
  sState.mFile2 = file.GetData();
  sState.mProgress2 = 0.0f;
  sState.mData2.Release();
  Log::Trace(L"[MC] Start download hall from %ls", url.GetData());
  sState.mThread2 = StartWorker(url, &sState.mData2, &sState.mProgress2);
}

void McState::Report(StringPtr url) {
  if (url.Length() == 0) return;
  Log::Trace(L"[MC] Report to url %ls", url.GetData());
  Buffer answer;
  float progress = 0.0f;
  WebSession::Download(url, &answer, _REQUEST_TIMEOUT, 0, WebSession::_RANGE_TO_END, _null, StringPtr(), &progress);
}

String McState::DownloadMcDigestText(StringPtr url) {
  if (url.Length() == 0) return String();
  // The slot's buffer is about to be written here: no worker may hold it.
  DeleteThread();
  sState.mData.Release();
  Log::Trace(L"[MC] Start download mc md5 from %ls", url.GetData());
  sState.mProgress = 0.0f;
  WebSession::Download(url, &sState.mData, _REQUEST_TIMEOUT, 0, WebSession::_RANGE_TO_END, _null, StringPtr(),
                       &sState.mProgress);
  return ReadDigestText(sState.mData);
}

void McState::DownloadMc(StringPtr url, StringPtr file) {
  if (url.Length() == 0) return;
  ResetMainSlot(_KIND_NEW_BUILD);
  sState.mFile = file.GetData();
  Log::Trace(L"[MC] Start download mc from %ls", url.GetData());
  sState.mThread = StartWorker(url, &sState.mData, &sState.mProgress);
}

// The RFC 1321 digest of the UTF-8 bytes of `text`, as 32 hex digits in
// the standard byte order.
static String SignDigestText(StringPtr text) {
  char bytes[1024];
  StringEncoding::UTF16ToUTF8(bytes, sizeof(bytes), text.GetData());
  MD5Code digest = MD5::CalculateAnsi(bytes, (_dword) ::strlen(bytes));
  return MD5Code::ToStandardOrder(digest).ToText();
}

void McState::RequestServerInfo(StringPtr urlTemplate, StringPtr key, StringPtr altKey, StringPtr pageURL,
                                StringPtr signTemplate) {
  if (urlTemplate.Length() == 0) return;
  ResetMainSlot(_KIND_SERVER_INFO);
  String cookies = GetBrowserCookies(urlTemplate);

  String url(urlTemplate.GetData());
  String sign(signTemplate.GetData());
  if (key.Length() != 0) {
    String value = FindURLParam(pageURL, key, altKey);
    String placeholder = FormatString(L"{%ls}", key.GetData());
    if (signTemplate.Length() != 0 && !value.StartsWithChar(L'S')) value = String(L"S") + value;
    url.ReplaceAll(placeholder, value);
    sign.ReplaceAll(placeholder, value);
  }
  if (signTemplate.Length() != 0) url.ReplaceAll(L"{sign}", SignDigestText(sign));

  Log::Trace(L"[MC] Start download server info from %ls", url.GetData());
  sState.mThread = StartWorker(url, &sState.mData, &sState.mProgress, cookies);
}

// Writes a finished program's bytes and judges the file; logs both.
static void SaveProgram(const Buffer& data, StringPtr file) {
  bool written = Platform::WriteBuffer(data, file);
  Log::Trace(L"[MC] Save file to %ls, %d", file.GetData(), written ? 1 : 0);
  if (written) CheckDownloadedProgram(file);
}

bool McState::PollDownload() {
  McState& s = sState;
  if (s.mThread == _null) return false;
  float progress = ReadProgress(&s.mProgress);
  if (progress == 0.0f || progress == 0.5f) {
    _dword now = Platform::GetTickCount();
    if (s.mStallTick == 0) s.mStallTick = Platform::StartTick(now);
    // A stalled new build counts as finished (without a file); the worker runs on.
    if (Platform::TicksSince(s.mStallTick, now) > _STALL_TIME) return s.mKind == _KIND_NEW_BUILD;
  } else {
    s.mStallTick = 0;
  }
  if (progress < 1.0f) return false;

  DeleteThread();
  s.mProgress = 0.0f;
  s.mStallTick = 0;
  if ((s.mKind == _KIND_PLUGIN || s.mKind == _KIND_NEW_BUILD) && s.mFile.Length() != 0) {
    if (!Compression::Decompress(s.mData)) Log::Failure(L"[MC] Download for %ls does not decode", s.mFile.GetData());
    if (s.mKind == _KIND_PLUGIN) {
      SaveProgram(s.mData, s.mFile);
    } else {
      // The check stage compares its digest and judges it before it starts.
      bool written = Platform::WriteBuffer(s.mData, s.mFile);
      Log::Trace(L"[MC] Save file to %ls, %d", s.mFile.GetData(), written ? 1 : 0);
    }
    s.mFile = String();
    s.mData.Release();
  }
  return s.mKind == _KIND_SERVER_INFO || s.mKind == _KIND_NEW_BUILD;
}

bool McState::PollHallDownload() {
  McState& s = sState;
  if (s.mThread2 == _null || ReadProgress(&s.mProgress2) < 1.0f) return false;
  delete s.mThread2;
  s.mThread2 = _null;
  s.mProgress2 = 0.0f;
  if (s.mFile2.Length() != 0) {
    // The hall program travels as it is: no decoding.
    SaveProgram(s.mData2, s.mFile2);
    s.mFile2 = String();
  }
  s.mData2.Release();
  return true;
}

}  // namespace Qarno
