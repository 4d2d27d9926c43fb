/*
 * Opens, reads, writes and resizes files through one owned handle, with null as the only mark of a
 * closed file. Each opening method closes the previous handle first, so an object can be reused,
 * and a failed open leaves it closed. Reads and writes share the handle's system file position,
 * which Seek moves and Truncate puts back. Text output converts to the chosen encoding and then
 * goes through the same Write, so the process-wide write fault applies to it as well.
 */
#include "Platform/File.h"

#include "Common/Assert.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Platform/FileSystem.h"

namespace Qarno {

// CreateFileW reports failure as INVALID_HANDLE_VALUE; turning it into null lets the other methods
// test for null alone.
static HANDLE Opened(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? _null : handle; }

// Windows refuses to open a read-only file for writing or to replace it with CREATE_ALWAYS, so
// both writing methods call this first.
static void ClearReadOnly(StringPtr path) {
  DWORD attributes = ::GetFileAttributesW(path.GetData());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    ::SetFileAttributesW(path.GetData(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

void File::Close() {
  if (mHandle != _null) ::CloseHandle(mHandle);
  mHandle = _null;
}

File& File::operator=(File& other) {
  if (&other == this) return *this;
  Close();
  mHandle = other.mHandle;
  other.mHandle = _null;
  return *this;
}

HANDLE File::Detach() {
  HANDLE handle = mHandle;
  mHandle = _null;
  return handle;
}

bool File::Create(StringPtr path) {
  Close();
  String folder = StringFormatter::GetPathName(path, true);
  if (folder.Length() > 0) Platform::CreateDirectoryTree(folder);
  ClearReadOnly(path);
  mHandle = Opened(::CreateFileW(path.GetData(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, _null,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, _null));
  return mHandle != _null;
}

bool File::OpenRead(StringPtr path) {
  Close();
  mHandle = Opened(::CreateFileW(path.GetData(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, _null,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, _null));
  return mHandle != _null;
}

bool File::OpenWrite(StringPtr path) {
  Close();
  ClearReadOnly(path);
  mHandle = Opened(::CreateFileW(path.GetData(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, _null,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, _null));
  return mHandle != _null;
}

_qword File::GetSize() const {
  LARGE_INTEGER size;
  if (mHandle == _null || !::GetFileSizeEx(mHandle, &size)) return 0;
  return (_qword)size.QuadPart;
}

bool File::Seek(_qword position) {
  if (mHandle == _null) return false;
  LARGE_INTEGER to;
  to.QuadPart = (LONGLONG)position;
  return ::SetFilePointerEx(mHandle, to, _null, FILE_BEGIN) != 0;
}

_qword File::Tell() const {
  if (mHandle == _null) return 0;
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  if (!::SetFilePointerEx(mHandle, zero, &at, FILE_CURRENT)) return 0;
  return (_qword)at.QuadPart;
}

static File::WriteFault sWriteFault = _null;

void File::SetWriteFault(WriteFault fault) { sWriteFault = fault; }

bool File::Truncate(_qword length) {
  if (mHandle == _null) return false;
  if (sWriteFault != _null && sWriteFault(length, 0)) return false;
  // SetEndOfFile cuts at the current position, so the position is saved, moved to `length` and
  // restored. It may then lie past the end: at 100 in a file cut to 40 it stays 100.
  _qword position = Tell();
  if (!Seek(length) || !::SetEndOfFile(mHandle)) return false;
  return Seek(position);
}

bool File::Read(void* data, _dword count, _dword* done) {
  if (done != _null) *done = 0;
  if (count == 0) return true;
  if (data == _null) AssertFailed(L"buffer != _null", L"Source/Platform/File", __LINE__);
  if (mHandle == _null || data == _null) return false;
  DWORD got = 0;
  if (!::ReadFile(mHandle, data, count, &got, _null)) return false;
  // ReadFile succeeds with a short count at the end of the file. With 10 bytes left and 64 asked
  // for, a caller with `done` gets true and 10, one without gets false.
  if (done != _null) {
    *done = got;
    return true;
  }
  return got == count;
}

bool File::Write(const void* data, _dword count, _dword* done) {
  if (done != _null) *done = 0;
  if (mHandle == _null) return false;
  // Tested after the handle, so writing 0 bytes to a closed file fails, while Read accepts 0 bytes
  // first.
  if (count == 0) return true;
  if (data == _null) {
    AssertFailed(L"buffer != _null", L"Source/Platform/File", __LINE__);
    return false;
  }
  if (sWriteFault != _null && sWriteFault(Tell(), count)) return false;
  DWORD put = 0;
  if (!::WriteFile(mHandle, data, count, &put, _null)) return false;
  if (done != _null) {
    *done = put;
    return true;
  }
  return put == count;
}

bool File::ReadAll(Buffer& buffer) {
  if (mHandle == _null) return false;
  _qword size = GetSize();
  if (size >= 0x80000000ull) return false;
  if (!buffer.Allocate((_dword)size)) return false;
  // Without `done` the full size must arrive, so the position has to be at the start of the file
  // for a non-empty file to succeed.
  return Read(buffer.GetBuffer(), (_dword)size);
}

bool TextFile::WriteText(StringPtr text) {
  if (mHandle == _null) return false;
  _dword length = text.Length();
  if (length == 0) return true;
  // The text is already UTF-16 in memory and goes out unconverted, two bytes per unit.
  if (mEncoding == _UTF16) return Write(text.GetData(), 2 * length);
  // UTF-8 needs at most 3 bytes per UTF-16 unit, a code page at most 2.
  _dword room = (mEncoding == _UTF8 ? 3 : 2) * length + 1;
  char* bytes = new char[room];
  _dword produced = 0;
  if (mEncoding == _UTF8)
    StringEncoding::UTF16ToUTF8(bytes, room, text.GetData(), (int)length, &produced);
  else
    StringEncoding::UTF16ToAnsi(bytes, room, text.GetData(), (int)length, &produced);
  bool ok = Write(bytes, produced);
  delete[] bytes;
  return ok;
}

}  // namespace Qarno
