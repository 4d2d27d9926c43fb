/*
 * Opens an archive's pack file, falling back from writing to reading, and moves the chosen handle
 * to the pack's start offset.
 */
#include "Storage/PackArchive.h"

namespace Qarno {

bool PackArchive::OpenFile(StringPtr path, bool writable, _dword offset, _dword size) {
  File* opened;
  if (writable) {
    opened = &mWritableFile;
    if (mWritableFile.OpenWrite(path)) {
      mReadOnly = 0;
    } else {
      if (!mReadOnlyFile.OpenRead(path)) return false;
      opened = &mReadOnlyFile;
      mReadOnly = 1;
    }
  } else {
    if (!mReadOnlyFile.OpenRead(path)) return false;
    opened = &mReadOnlyFile;
    mReadOnly = 1;
  }
  // Keeps what was asked for, so it is 1 even after the fallback, when mReadOnly is 1 too.
  mWritableOpen = writable ? 1 : 0;
  mStartOffset = offset;
  mSize = size;
  return offset == 0 || opened->Seek(offset);
}

}  // namespace Qarno
