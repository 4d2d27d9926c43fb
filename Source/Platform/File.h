// Qarno::File and Qarno::TextFile - one owned file handle.
//
// File: 64-bit sizes and positions; reads and writes are all-or-nothing
// unless the caller asks for the count that was transferred. Create makes
// the parent folders and replaces an existing file (clearing read-only).
// A closed file (handle 0) makes every operation fail or answer 0, except
// a read of 0 bytes. Nothing here writes to the log. The destructor closes.
// TextFile: a File that writes wide text in its encoding (0 ANSI code
// page, 1 UTF-16LE, 2 UTF-8), without byte-order mark or terminator.
// A test seam stands for a full or failing disk (SetWriteFault).
#pragma once

#include <windows.h>

#include "Common/Buffer.h"
#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class File {
 public:
  File() : mHandle(_null) {}
  ~File() { Close(); }
  File(const File&) = delete;

  void Close();
  // Closes its own handle and takes over the other's; the other gives it up.
  File& operator=(File& other);
  // Returns the handle; the file no longer owns it.
  HANDLE Detach();
  HANDLE GetHandle() const { return mHandle; }
  bool IsOpen() const { return mHandle != _null; }

  // Creates or truncates the file, making missing parent folders; opened
  // for reading and writing, sharing read.
  bool Create(StringPtr path);
  // An existing file for reading, sharing read and write.
  bool OpenRead(StringPtr path);
  // An existing file for reading and writing (read-only cleared), sharing read.
  bool OpenWrite(StringPtr path);

  _qword GetSize() const;
  bool Seek(_qword position);
  _qword Tell() const;
  // Sets the end of the file at `length`; the position is kept.
  bool Truncate(_qword length);

  // With `done`, succeeds however many bytes moved and stores the count;
  // without it, succeeds only when all `count` bytes moved.
  bool Read(void* data, _dword count, _dword* done = _null);
  bool Write(const void* data, _dword count, _dword* done = _null);
  // Reads the rest of the file from the current position into `buffer`
  // (reallocated to the file's size); false for files of 2^31 bytes or more.
  bool ReadAll(Buffer& buffer);

  // Test seam: while a fault is set, every Write and Truncate of any file
  // asks it first, with the position written at (or the new length) and
  // the byte count (0 for a truncation); true makes the call fail as on a
  // full or failing disk, changing nothing. Null ends it.
  typedef bool (*WriteFault)(_qword position, _dword count);
  static void SetWriteFault(WriteFault fault);

 protected:
  HANDLE mHandle;
};

class TextFile : public File {
 public:
  enum { _ANSI = 0, _UTF16 = 1, _UTF8 = 2 };

  TextFile() : mEncoding(_ANSI) {}
  void SetEncoding(_dword encoding) { mEncoding = encoding; }
  _dword GetEncoding() const { return mEncoding; }
  // Writes the text at the current position; an empty text succeeds.
  bool WriteText(StringPtr text);

 private:
  _dword mEncoding;
};

}  // namespace Qarno
