/*
 * Builds whole-stream reading, writing and the compression test on the Read and Write of the
 * derived kinds. Construction enters the stream in the current manager's live list and destruction
 * takes it out, unless Orphan has cut the tie first.
 */
#include "Storage/DataStream.h"

#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Storage/ResourceManager.h"

namespace Qarno {

DataStream::DataStream(Lock* lock, StringPtr name, _dword size, const MD5Code& digest)
    : mLock(lock), mName(name.GetData()), mSize(size), mDigest(digest), mOwner(ResourceManager::GetInstance()) {
  mName.Lowercase();
  if (mOwner != _null) mOwner->AddLiveStream(this);
}

DataStream::~DataStream() {
  if (mOwner != _null) mOwner->RemoveLiveStream(this);
}

void DataStream::SetName(StringPtr name) { mName.AssignText(name.GetData()); }

MD5Code& DataStream::GetDigest(MD5Code& digest) {
  digest = mDigest;
  return digest;
}

// Reads just the header; a stream too short to hold one answers false.
bool DataStream::IsCompressed() {
  _byte head[Compression::_HEADER_SIZE];
  if (!Read(head, sizeof(head), 0)) return false;
  return Compression::IsCompressed(head, sizeof(head));
}

// `mSize` is the stored size, so a compressed stream is read packed first and `out` may end up
// larger.
bool DataStream::ReadAll(Buffer& out, bool decompress) {
  out.Release();
  if (mSize > 0 && !out.Allocate(mSize)) return false;
  if (!Read(out.GetBuffer(), mSize, 0)) return false;
  if (decompress && !Compression::Decompress(out)) return false;
  return true;
}

// With `compress` set, the caller's own buffer is packed before it is written.
bool DataStream::WriteAll(Buffer& in, bool compress) {
  if (compress && !Compression::Compress(in, false)) return false;
  return Write(in.GetBuffer(), in.GetSize(), 0);
}

void DataStream::Orphan() {
  mLock = _null;
  // A null owner also makes the destructor skip RemoveLiveStream on a manager that is gone.
  mOwner = _null;
}

}  // namespace Qarno
