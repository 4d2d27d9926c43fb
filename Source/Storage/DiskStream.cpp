/*
 * Reads and writes one open file under the given lock, seeking before each transfer, so no call
 * depends on where the last one left the file position.
 */
#include "Storage/DiskStream.h"

namespace Qarno {

namespace {
_dword SizeOf(const File& file) {
  // Clamped, because a bare cast would turn a 4 GB size into 0.
  _qword size = file.GetSize();
  return size > 0xFFFFFFFFull ? 0xFFFFFFFF : (_dword) size;
}
}  // namespace

DiskStream::DiskStream(Lock* lock, StringPtr name, File& file)
    : DataStream(lock, name, SizeOf(file), MD5Code()) {
  mFile = file;
}

DiskStream::~DiskStream() { mFile.Close(); }

bool DiskStream::Read(void* destination, _dword size, _dword offset) {
  LockOwner owner(mLock);
  return mFile.Seek(offset) && mFile.Read(destination, size);
}

bool DiskStream::Write(const void* source, _dword size, _dword offset) {
  LockOwner owner(mLock);
  return mFile.Seek(offset) && mFile.Write(source, size);
}

}  // namespace Qarno
