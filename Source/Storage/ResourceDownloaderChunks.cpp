// The chunk/fragment model of the resource downloader.
//
// The data file is cut into chunks of _CHUNK_SIZE bytes; chunk c covers
// [c * 64 KiB, min((c + 1) * 64 KiB, data length)). A chunk record exists
// only while an unfinished resource spans it. Its fragment list is sorted
// by offset and alternates: a 0 entry starts a missing run, a -1 entry a
// received run, and the last (-1) entry marks the end of the wanted range;
// each run reaches to the next entry. A fresh list is [(begin, 0), (end, -1)]
// and an empty one means every byte arrived (the chunk's mFlag is then -1).
//
// A piece from a downloader is cut at chunk boundaries; each part is
// clipped to the chunk, and only the missing runs it covers are filled, so
// repeated, overlapping and out-of-order pieces are merged exactly once.
// Each filled run is then credited to every resource of the chunk that
// overlaps it (DownloadRes::Add). A resource that finishes leaves every
// chunk it spans (records left without resources are freed); one whose
// digest check failed sends every chunk it spans back to "never
// requested", taking back what those chunks credited to their other
// resources, so they are fetched again from scratch.
//
// Everything here runs under the downloader's lock.
#include "Common/Assert.h"
#include "Storage/DownloadRes.h"
#include "Storage/DownloadTask.h"
#include "Storage/IDownloader.h"
#include "Storage/ResourceDownloader.h"
#include "Storage/ResourceManifest.h"

namespace Qarno {

namespace {
const wchar_t* const _FILE = L"Source/Storage/ResourceDownloaderChunks";
}

bool ResourceDownloader::SpanOf(const DownloadRes* res, _dword& c1, _dword& c2) const {
  if (res->mOffset == DownloadRes::_UNKNOWN || res->mLength == DownloadRes::_UNKNOWN || res->mLength == 0)
    return false;
  if (res->mOffset + res->mLength < res->mOffset) return false;
  c1 = res->mOffset / _CHUNK_SIZE;
  c2 = (res->mOffset + res->mLength - 1) / _CHUNK_SIZE;
  if (!(c1 < mResChunkCount)) {
    AssertFailed(L"c1 < mResChunkCount", _FILE, 45);
    return false;
  }
  if (!(c2 < mResChunkCount)) {
    AssertFailed(L"c2 < mResChunkCount", _FILE, 49);
    return false;
  }
  return true;
}

void ResourceDownloader::AddToChunks(DownloadRes* res) {
  _dword c1, c2;
  if (!SpanOf(res, c1, c2)) return;
  // Its credit in the chunks starts at 0, so must its count: bytes it got
  // before (a chunk table closed and opened again) are fetched again.
  if (res->mFinished != 0) res->Reset();
  for (_dword c = c1; c <= c2; c++) {
    if (mResChunks[c] == _null) {
      Chunk* chunk = new Chunk();
      chunk->mFlag = 0;
      chunk->mFailures = 0;
      chunk->mRetry = Platform::TickDeadline::None();
      _dword begin = c * _CHUNK_SIZE, end = begin + _CHUNK_SIZE < mDataLength ? begin + _CHUNK_SIZE : mDataLength;
      chunk->mFrags.Append(Fragment{begin, 0});
      chunk->mFrags.Append(Fragment{end, -1});
      mResChunks[c] = chunk;
    }
    mResChunks[c]->mReses.Append(ChunkRes{res, 0});
  }
}

void ResourceDownloader::FreeChunk(_dword id) {
  delete mResChunks[id];
  mResChunks[id] = _null;
}

void ResourceDownloader::RemoveFromChunks(DownloadRes* res, _dword except) {
  _dword c1, c2;
  if (mResChunks == _null || !SpanOf(res, c1, c2)) return;
  for (_dword c = c1; c <= c2; c++) {
    Chunk* chunk = mResChunks[c];
    if (c == except || chunk == _null) continue;
    for (_dword i = 0; i < chunk->mReses.Length(); i++) {
      if (chunk->mReses[i].mRes != res) continue;
      chunk->mReses.RemoveAt(i);
      break;
    }
    if (chunk->mReses.Length() == 0) FreeChunk(c);
  }
}

void ResourceDownloader::ResetChunks(DownloadRes* res) {
  _dword c1, c2;
  if (!SpanOf(res, c1, c2)) return;
  for (_dword c = c1; c <= c2; c++) {
    Chunk* chunk = mResChunks[c];
    if (chunk == _null) {
      AssertFailed(L"mResChunks[c] != _null", _FILE, 95);
      continue;
    }
    chunk->mFlag = 0;
    chunk->mFrags = Array<Fragment>();
    for (_dword i = 0; i < chunk->mReses.Length(); i++) {
      ChunkRes& entry = chunk->mReses[i];
      if (entry.mRes != res) {
        if (!(entry.mRes->mFinished >= entry.mFinished)) {
          AssertFailed(L"res->mFinished >= reses[i].mFinished", _FILE, 104);
          entry.mRes->mFinished = 0;
        } else {
          entry.mRes->mFinished -= entry.mFinished;
        }
      }
      entry.mFinished = 0;
    }
  }
}

void ResourceDownloader::RequestChunks(IDownloader* downloader, _dword c1, _dword c2) {
  for (_dword c = c1; c <= c2; c++) {
    Chunk* chunk = mResChunks[c];
    if (chunk == _null) {
      AssertFailed(L"chunk != _null", _FILE, 118);
      return;
    }
    if (chunk->mFlag == -1) {
      AssertFailed(L"chunk->mFlag != -1", _FILE, 122);
      return;
    }
    chunk->mFlag++;
    if (chunk->mFrags.Length() == 0) {
      _dword begin = c * _CHUNK_SIZE, end = begin + _CHUNK_SIZE < mDataLength ? begin + _CHUNK_SIZE : mDataLength;
      chunk->mFrags.Append(Fragment{begin, 0});
      chunk->mFrags.Append(Fragment{end, -1});
    }
  }
  _dword end = (c2 + 1) * _CHUNK_SIZE;
  downloader->AddRequest(_null, c1 * _CHUNK_SIZE, end < mDataLength ? end : mDataLength);
}

void ResourceDownloader::MergePiece(const _byte* data, _dword length, _dword offset) {
  while (length > 0) {
    // The part up to the next chunk boundary (no 32-bit wrap at the top).
    _dword room = _CHUNK_SIZE - offset % _CHUNK_SIZE;
    _dword part = length < room ? length : room;
    MergePart(data, part, offset);
    if (offset + part < offset) break;
    data += part;
    offset += part;
    length -= part;
  }
}

void ResourceDownloader::MergePart(const _byte* data, _dword length, _dword offset) {
  _dword id = offset / _CHUNK_SIZE;
  if (mResChunks == _null || id >= mResChunkCount) return;
  Chunk* chunk = mResChunks[id];
  if (chunk == _null || chunk->mFrags.Length() == 0) return;
  Array<Fragment>& frags = chunk->mFrags;
  if (frags.Length() < 2 || frags[0].mFlag != 0 || frags.Last().mFlag != -1) {
    AssertFailed(L"frags.Length( ) >= 2", _FILE, 157);
    return;
  }
  // Clipped to the wanted range [head, tail).
  _dword begin = offset, end = offset + length;
  _dword head = frags[0].mOffset, tail = frags.Last().mOffset;
  if (end <= head || begin >= tail) return;
  if (begin < head) begin = head;
  if (end > tail) end = tail;

  // Fill the missing runs the part covers; remember them for the credit.
  struct Run {
    _dword mBegin, mEnd;
  };
  Run filled[64];
  _dword runs = 0;
  for (_dword i = 0; i + 1 < frags.Length() && frags[i].mOffset < end;) {
    if (frags[i].mFlag != 0) {
      i++;
      continue;
    }
    _dword runBegin = frags[i].mOffset, runEnd = frags[i + 1].mOffset;
    _dword s = begin > runBegin ? begin : runBegin, e = end < runEnd ? end : runEnd;
    if (s >= e) {
      i++;
      continue;
    }
    if (runs == 64) break;  // the rest arrives again with a later request
    filled[runs++] = Run{s, e};
    if (s == runBegin && e == runEnd) {
      frags.RemoveAt(i);  // the run and its neighbours become one received run
      frags.RemoveAt(i);
    } else if (s == runBegin) {
      frags[i].mOffset = e;
      i++;
    } else if (e == runEnd) {
      frags[i + 1].mOffset = s;
      i += 2;
    } else {
      frags.InsertAt(i + 1, Fragment{s, -1});
      frags.InsertAt(i + 2, Fragment{e, 0});
      i += 2;
    }
  }
  if (frags.Length() == 0) chunk->mFlag = -1;
  for (_dword r = 0; r < runs; r++)
    if (!Credit(id, data, filled[r].mBegin, filled[r].mEnd, offset)) return;
}

bool ResourceDownloader::Credit(_dword id, const _byte* data, _dword begin, _dword end, _dword dataOffset) {
  Chunk* chunk = mResChunks[id];
  for (_dword i = 0; chunk != _null && i < chunk->mReses.Length();) {
    DownloadRes* res = chunk->mReses[i].mRes;
    _dword resEnd = res->mOffset + res->mLength;
    _dword s = begin > res->mOffset ? begin : res->mOffset, e = end < resEnd ? end : resEnd;
    if (s >= e) {
      i++;
      continue;
    }
    if (!(res->mFinished < res->mLength)) {
      AssertFailed(L"res->mFinished < res->mLength", _FILE, 213);
      i++;
      continue;
    }
    res->Add(data + (s - dataOffset), e - s, s - res->mOffset);
    chunk->mReses[i].mFinished += e - s;
    if (res->IsFinished()) {
      RemoveFromChunks(res, id);
      chunk->mReses.RemoveAt(i);
      if (chunk->mReses.Length() == 0) {
        FreeChunk(id);
        return false;
      }
      continue;
    }
    if (res->mFinished == 0) {
      // Its check failed: its chunks start again from nothing.
      ResetChunks(res);
      return false;
    }
    i++;
  }
  return chunk != _null;
}

void ResourceDownloader::OpenChunks() {
  LockOwner owner(mLock);
  if (mInternalTask != _null) return;
  if (mResChunks == _null) {
    ResourceManifest* manifest = ResourceManifest::GetInstance();
    mDataLength = manifest != _null ? manifest->GetDataLength() : 0;
    mResChunkCount = (mDataLength >> 16) + 1;
    mResChunks = new Chunk*[mResChunkCount];
    for (_dword i = 0; i < mResChunkCount; i++) mResChunks[i] = _null;
    // Records alive while the table was closed join their chunks now (from
    // nothing: the new chunk records know none of their bytes).
    for (Hash<String, DownloadRes*>::Iterator i = mReses.GetHead(); i.IsValid(); ++i) {
      DownloadRes* res = i.Value();
      if (!res->mDirect && !res->IsFinished() && !res->mBroken) AddToChunks(res);
    }
  }
  mInternalTask = static_cast<DownloadTask*>(NewTask(0, 0));
  mInternalTask->Pause();
  mInternalTask->AddAllResources();
}

void ResourceDownloader::CloseChunks() {
  LockOwner owner(mLock);
  if (mInternalTask != _null) {
    IDownloadTask* task = mInternalTask;
    ReleaseTask(&task);
  }
  for (_dword i = 0; mResChunks != _null && i < mResChunkCount; i++) delete mResChunks[i];
  delete[] mResChunks;
  mResChunks = _null;
  mResChunkCount = 0;
}

}  // namespace Qarno
