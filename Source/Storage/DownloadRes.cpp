/*
 * Gathers the bytes of one resource until their count reaches its length, then checks, unpacks and
 * stores them through the resource manager. Add is the way in: the piece that completes the count
 * runs Finish, which goes on to Store, or to Rejected when the check or the store fails. Rejected
 * ends in Reset, so the bytes are gathered anew. Progress is a plain byte count and not a map of
 * ranges, so each byte has to be added only once per round.
 */
#include "Storage/DownloadRes.h"

#include "Common/Assert.h"
#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/Encryption.h"
#include "Common/Log.h"
#include "Platform/Tick.h"
#include "Storage/IDataStream.h"
#include "Storage/PackScramble.h"
#include "Storage/ResourceDownloader.h"
#include "Storage/ResourceManager.h"

namespace Qarno {

namespace {
const _dword _FIRST_RETRY = 200;
const _dword _LAST_RETRY = 5000;
}  // namespace

// A direct resource ignores the given length and starts as unknown. mWhole is worked out from
// mLength, so mLength must stay declared before it: members are initialised in declaration order.
DownloadRes::DownloadRes(ResourceDownloader* owner, StringPtr key, StringPtr source, bool direct, _dword length,
                         _dword offset, const MD5Code& digest)
    : mRefCount(1), mKey(key.GetData()), mSource(source.GetData()), mDirect(direct ? 1 : 0),
      mLength(direct ? _UNKNOWN : length), mOffset(offset), mFinished(0), mDigest(digest), mStream(_null),
      mOwner(owner), mWhole(mLength == _UNKNOWN ? 1 : 0), mQueued(0), mBroken(0), mFailures(0) {}

DownloadRes::~DownloadRes() {
  IResourceManager* manager = GetEngine()->mResourceManager;
  if (mStream != _null && manager != _null) manager->ReleaseStream(mStream);
}

void DownloadRes::Failed(_dword now) {
  _dword wait = _FIRST_RETRY;
  // Stopping at the cap keeps the doubling from overflowing however large mFailures grows. The
  // waits run 200, 400, 800, 1600, 3200, and then 6400 cut to 5000.
  for (_dword i = 0; i < mFailures && wait < _LAST_RETRY; i++) wait *= 2;
  if (wait > _LAST_RETRY) wait = _LAST_RETRY;
  mFailures++;
  mRetry = Platform::TickDeadline(now, wait);
}

void DownloadRes::Add(const void* data, _dword length, _dword offset) {
  // With the length unknown, the one piece is taken as the whole resource, so the test at the end
  // of Add finishes it at once.
  if (mLength == _UNKNOWN) {
    mLength = mFinished = length;
  } else {
    // A piece that would overshoot is turned away uncounted: with 900 of 1000 bytes in, 200 more
    // are refused.
    if (!(mFinished + length <= mLength)) {
      AssertFailed(L"mFinished + length <= mLength", L"Source/Storage/DownloadRes", 46);
      return;
    }
    mFinished += length;
  }
  IResourceManager* manager = GetEngine()->mResourceManager;
  if (data != _null && length > 0 && manager != _null) {
    // Made with the first piece that has bytes; by then mLength is known for a whole resource too.
    if (mStream == _null) mStream = manager->CreateMemStream(mKey, mLength, mDigest);
    if (mStream == _null || !mStream->Write(data, length, offset)) {
      // Bytes that cannot be kept make the resource fail its check.
      if (mStream != _null) manager->ReleaseStream(mStream);
    }
  }
  if (mFinished == mLength) Finish();
}

void DownloadRes::Finish() {
  IResourceManager* manager = GetEngine()->mResourceManager;
  const void* bytes = mStream != _null ? mStream->GetBuffer() : _null;
  _dword size = bytes != _null ? mStream->GetSize() : 0;
  // Bytes missing from the stream (it could not be made) count as a failed check.
  bool lost = mLength > 0 && bytes == _null;
  MD5Code digest = MD5::Calculate(bytes, size);
  bool logging = mOwner != _null && mOwner->IsLogging();
  String text = digest.ToText();
  _dword now = Platform::GetTickCount();
  // A default mDigest lets the bytes through unchecked, but lost bytes fail even then.
  if (lost || !(mDigest == MD5Code() || mDigest == digest)) {
    // Logged once per back-off: its bytes may come again sooner, with a
    // neighbour's chunk.
    if (IsDue(now)) {
      if (mDirect)
        Log::Failure(L"[DL] Bad checksum : %ls (%ls) - %ls", mKey.GetData(), mSource.GetData(), text.GetData());
      else
        Log::Failure(L"[DL] Bad checksum : %ls - %ls", mKey.GetData(), text.GetData());
    }
    Rejected(now);
    return;
  }
  if (logging) {
    if (mDirect)
      Log::Trace(L"[DL] Finish resource : %ls (%ls) - %ls", mKey.GetData(), mSource.GetData(), text.GetData());
    else
      Log::Trace(L"[DL] Finish resource : %ls - %ls", mKey.GetData(), text.GetData());
  }
  if (manager == _null) return;
  if (!Store(manager, bytes, size)) {
    if (IsDue(now)) Log::Failure(L"[DL] Can not store resource : %ls", mKey.GetData());
    Rejected(now);
    return;
  }
  if (mOwner != _null) mOwner->OnResourceChecked(true, now);
}

bool DownloadRes::Store(IResourceManager* manager, const void* bytes, _dword size) {
  // Finish has already rejected lost bytes, so having no stream here means a resource of length 0.
  if (mStream == _null) return manager->WriteResource(mKey, _null, 0, mDigest);
  MD5Code key;
  bool scrambled = !mDirect && PackScramble::GetDataKey(key);
  bool stored = false;
  Buffer data;
  if (!scrambled && !Compression::IsCompressed(bytes, size)) {
    // Stored as they arrived: straight from the stream, without a copy.
    stored = mDirect ? manager->WriteResourceFile(mKey, bytes, size, mDigest)
                     : manager->WriteResource(mKey, bytes, size, mDigest);
  } else if (!data.Assign(bytes, size, true)) {
    Log::Failure(L"[DL] Out of memory for resource : %ls", mKey.GetData());
  } else {
    // The digest covers the bytes as they arrived, so unscrambling waits until after the check. It
    // works on a copy, and the compression test is repeated because only the unscrambled bytes can
    // show it.
    if (scrambled) Encryption::ScrambleWords(data.GetBuffer(), size, key, 0);
    if (Compression::IsCompressed(data.GetBuffer(), data.GetSize())) Compression::Decompress(data);
    stored = mDirect ? manager->WriteResourceFile(mKey, data, mDigest) : manager->WriteResource(mKey, data, mDigest);
  }
  manager->ReleaseStream(mStream);
  return stored;
}

void DownloadRes::Rejected(_dword now) {
  // Only an attempt of its own pushes its next one back.
  if (IsDue(now)) Failed(now);
  if (mOwner != _null) mOwner->OnResourceChecked(false, now);
  // No other bytes can come for a record of length 0: finishing it again
  // would fail again, for ever.
  if (!mWhole && mLength == 0) mBroken = 1;
  // For a length of 0 Reset would call Finish and come straight back here, so mBroken has to be
  // set by now.
  Reset();
}

void DownloadRes::Reset() {
  IResourceManager* manager = GetEngine()->mResourceManager;
  if (mStream != _null && manager != _null) manager->ReleaseStream(mStream);
  mStream = _null;
  mFinished = 0;
  if (mWhole) {
    // Fetched whole again, with whatever length arrives next time.
    mLength = _UNKNOWN;
  } else if (mLength == 0 && !mBroken) {
    // No piece will ever come to complete a length of 0, so it is finished from here.
    Finish();
  }
}

}  // namespace Qarno
