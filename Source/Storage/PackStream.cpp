/*
 * Reads and writes a byte range of a pack file by adding the range's start to the caller's offset,
 * under the lock. With a data key, the bytes are also scrambled for their offset within the
 * resource.
 */
#include "Storage/PackStream.h"

#include "Common/Buffer.h"
#include "Common/Encryption.h"
#include "Platform/File.h"
#include "Storage/PackScramble.h"

namespace Qarno {

PackStream::PackStream(Lock* lock, StringPtr name, _dword size, const MD5Code& digest, File* file,
                       _dword position)
    : DataStream(lock, name, size, digest), mFile(file), mPosition(position) {}

bool PackStream::Read(void* destination, _dword size, _dword offset) {
  LockOwner owner(mLock);
  if (mFile == _null || !IsInside(offset, size, mSize)) return false;
  // Added in 64 bits: 0xFFFFFF00 plus 0x200 would wrap to 0x100 in 32.
  if (!mFile->Seek((_qword) mPosition + offset) || !mFile->Read(destination, size)) return false;
  MD5Code key;
  if (PackScramble::GetDataKey(key)) Encryption::ScrambleWords(destination, size, key, offset);
  return true;
}

bool PackStream::Write(const void* source, _dword size, _dword offset) {
  LockOwner owner(mLock);
  if (mFile == _null || !IsInside(offset, size, mSize)) return false;
  MD5Code key;
  Buffer copy;
  if (size > 0 && PackScramble::GetDataKey(key)) {
    // Scrambling works in place, so it is done on a copy and the caller's bytes stay unchanged.
    if (!copy.Assign(source, size, true)) return false;
    Encryption::ScrambleWords(copy.GetBuffer(), size, key, offset);
    source = copy.GetBuffer();
  }
  return mFile->Seek((_qword) mPosition + offset) && mFile->Write(source, size);
}

void PackStream::Orphan() {
  DataStream::Orphan();
  mFile = _null;
}

void PackStream::ForgetFile(const File* file) {
  if (mFile == file) mFile = _null;
}

}  // namespace Qarno
