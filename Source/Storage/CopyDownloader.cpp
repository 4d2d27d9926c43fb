/*
 * Answers download requests from local disk, in one of two modes the constructor picks. An
 * existing file is opened for byte ranges, while an existing folder is kept in `mName` for whole
 * files; if the source is neither, both stay unset and every Download fails.
 */
#include "Storage/CopyDownloader.h"

#include "Common/Buffer.h"
#include "Common/StringFormatter.h"
#include "Platform/FileSystem.h"
#include "Storage/StorageName.h"
#include "Storage/WebDownloader.h"

namespace Qarno {

CopyDownloader::CopyDownloader(Lock* lock, StringPtr source, _dword index)
    : Downloader(lock, source, index), mBaseOffset(_UNKNOWN) {
  String path = SplitBaseOffset(source, mBaseOffset);
  if (Platform::FileExists(path)) {
    mDataFile.OpenRead(path);
  } else if (Platform::DirectoryExists(path)) {
    mName = path;
  }
}

// The worker is stopped here because `mDataFile` is destroyed right after this body, and Download
// may still be using it.
CopyDownloader::~CopyDownloader() { StopWorker(); }

bool CopyDownloader::Download(Request* request) {
  if (mDataFile.IsOpen()) {
    // `mEnd` is exclusive: 100 to 150 reads 50 bytes. Open-ended and empty ranges are refused.
    if (request->mBegin == _UNKNOWN || request->mEnd == _UNKNOWN || request->mEnd <= request->mBegin) return false;
    _dword n = request->mEnd - request->mBegin;
    // Added in 64 bits, so a begin near 4 GiB plus the base offset does not wrap.
    _qword at = (_qword) request->mBegin + (mBaseOffset != _UNKNOWN ? mBaseOffset : 0);
    Buffer bytes;
    if (!bytes.Allocate(n) || !mDataFile.Seek(at) || !mDataFile.Read(bytes.GetBuffer(), n)) return false;
    OnData(request, bytes.GetBuffer(), n, 0);
    return true;
  }
  if (mName.Length() == 0 || request->mName.Length() == 0) return false;
  // The key stays below the folder.
  if (!StorageName::IsConfined(request->mName)) return false;
  Buffer bytes;
  if (!Platform::ReadFile(mName + String(L"\\") + request->mName, bytes)) return false;
  OnData(request, bytes.GetBuffer(), bytes.GetBuffer() != _null ? bytes.GetSize() : 0, 0);
  return true;
}

}  // namespace Qarno
