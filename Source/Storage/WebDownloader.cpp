/*
 * Fetches resource data over HTTP and hands it to the base class through OnData. The source text
 * decides the mode once, in the constructor: with a base offset, Download asks for byte ranges of
 * one address and OnPiece forwards the pieces; without one, it collects a whole body first and
 * delivers it in one call. Both modes use the same session handle.
 */
#include "Storage/WebDownloader.h"

#include "Common/Assert.h"
#include "Common/Buffer.h"
#include "Common/Log.h"
#include "Common/StringFormatter.h"

namespace Qarno {

String SplitBaseOffset(StringPtr source, _dword& baseOffset) {
  String text(source.GetData());
  // This value stays when there is no '?', and Download takes it as the sign for whole resources.
  baseOffset = Downloader::_UNKNOWN;
  int mark = text.FindChar(L'?');
  if (mark >= 0) {
    // The number has to be read before Remove cuts it off: "pack.bin?4096" yields 4096 and leaves
    // "pack.bin".
    baseOffset = StringFormatter::ParseDecimal(text.GetPtr((_dword) mark + 1));
    text.Remove((_dword) mark, (_dword) -1);
  }
  return text;
}

WebDownloader::WebDownloader(Lock* lock, StringPtr source, _dword index, WebSession::Handle handle)
    : Downloader(lock, L"", index), mBaseOffset(_UNKNOWN), mHandle(handle) {
  mName = SplitBaseOffset(source, mBaseOffset);
  // Outer slashes go so that the join in Download puts exactly one between the address and the
  // resource path.
  mName.Trim(L"\\/?");
  if (mHandle == _null) mHandle = WebSession::CreateHandle();
  WebSession::SetThread(mHandle, &mThread);
}

WebDownloader::~WebDownloader() {
  // Download uses the handle, so the worker must have stopped before the handle is destroyed.
  StopWorker();
  WebSession::DestroyHandle(mHandle);
}

void WebDownloader::OnPiece(const void* data, _dword size, _dword offset, _dword user1, _dword user2) {
  // The two user words are the object and request pointers that Download passed to DownloadTo.
  WebDownloader* dl = (WebDownloader*) (uintptr_t) user1;
  Request* task = (Request*) (uintptr_t) user2;
  if (dl == _null) {
    AssertFailed(L"dl != _null", L"Source/Storage/WebDownloader", 38);
    return;
  }
  if (task == _null) {
    AssertFailed(L"task != _null", L"Source/Storage/WebDownloader", 42);
    return;
  }
  dl->OnData(task, data, size, offset);
}

bool WebDownloader::Download(Request* request) {
  bool range = request->mBegin != _UNKNOWN && request->mEnd != _UNKNOWN;
  if (mBaseOffset == _UNKNOWN) {
    // Whole resources only: a range has no address here.
    if (range) return false;
    String address = request->mName;
    if (mName.Length() > 0) {
      String path = request->mName;
      path.ReplaceChar(L'\\', L'/');
      address = mName + String(L"/") + path;
    }
    Buffer body;
    // Starting at 0 makes a transfer that never reports progress fail the completeness test below.
    float progress = 0.0f;
    WebSession::Download(address, &body, WebSession::_INFINITE_TIMEOUT, 0, WebSession::_RANGE_TO_END, mHandle,
                         request->mText, &progress);
    // A failed answer (error status, cut-off body, refused redirect) delivers nothing.
    if (progress != 1.0f) return true;
    OnData(request, body.GetBuffer(), body.GetBuffer() != _null ? body.GetSize() : 0, 0);
    return true;
  }
  if (!range) {
    Log::Failure(L"[DL] Can not download unknown file : %ls", request->mName.GetData());
    return false;
  }
  if (!(request->mEnd > request->mBegin)) {
    AssertFailed(L"end > begin", L"Source/Storage/WebDownloader", 80);
    return false;
  }
  // Positions in the data file become positions in the remote file: with base 4096, the range 100
  // to 300 becomes 4196 to 4396.
  _dword begin = request->mBegin + mBaseOffset, end = request->mEnd + mBaseOffset;
  // A sum that wraps comes out smaller than its base: 0xFFFFFF00 + 0x200 gives 0x100, and the
  // range is refused.
  if (begin < mBaseOffset || end < begin) return false;  // past 4 GiB
  float progress = 0.0f;
  WebSession::DownloadTo(mName, &OnPiece, (_dword) (uintptr_t) this, (_dword) (uintptr_t) request,
                         WebSession::_INFINITE_TIMEOUT, begin, end, mHandle, request->mText, &progress);
  // True means the transfer was attempted; progress is not examined here.
  return true;
}

}  // namespace Qarno
