/*
 * A stream over one reference-counted block, which may be shared with an archive entry or other
 * streams. Read and Write work on that block in place, while WriteAll swaps in a new one.
 */
#include "Storage/MemStream.h"

#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/Memory.h"

namespace Qarno {

MemStream::MemStream(Lock* lock, StringPtr name, _dword size, const MD5Code& digest, void* block,
                     bool adoptBlock)
    : DataStream(lock, name, size, digest), mBlock(_null) {
  // An adopted block brings the caller's reference along; otherwise the stream adds one. Either
  // way the destructor releases exactly one.
  if (block != _null)
    mBlock = adoptBlock ? block : Memory::AddRefBuffer(block);
  else if (size > 0)
    mBlock = Memory::CreateRefBuffer(size);
  if (mBlock == _null) mSize = 0;  // no block to hold the bytes
}

MemStream::~MemStream() { Memory::ReleaseRefBuffer(mBlock); }

bool MemStream::Read(void* destination, _dword size, _dword offset) {
  LockOwner owner(mLock);
  if (mBlock == _null || !IsInside(offset, size, mSize)) return false;
  Memory::MemCopy(destination, (const _byte*) mBlock + offset, size);
  return true;
}

bool MemStream::Write(const void* source, _dword size, _dword offset) {
  LockOwner owner(mLock);
  // The first write sizes an empty stream, so only offset 0 fits then.
  if (mBlock == _null) {
    mBlock = Memory::CreateRefBuffer(size);
    if (mBlock == _null) return false;
    mSize = size;
  }
  if (!IsInside(offset, size, mSize)) return false;
  // Other holders of the block see these bytes change.
  Memory::MemCopy((_byte*) mBlock + offset, source, size);
  return true;
}

bool MemStream::WriteAll(Buffer& in, bool compress) {
  if (compress && !Compression::Compress(in, false)) return false;
  // The copy is made before the old block is released, so a failure keeps the old content.
  void* block = in.GetSize() > 0 ? Memory::CloneRefBuffer(in.GetBuffer(), in.GetSize()) : _null;
  if (in.GetSize() > 0 && block == _null) return false;
  Memory::ReleaseRefBuffer(mBlock);
  mBlock = block;
  mSize = in.GetSize();
  return true;
}

}  // namespace Qarno
