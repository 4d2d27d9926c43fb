// Qarno::Buffer - a block of bytes with a read cursor.
//
// What a file is read into, what a download lands in, what compression
// works on in place, and what binary formats are read from field by field.
// The buffer either owns its bytes (freed on Release) or borrows the
// caller's. Owned bytes come from the general allocator, always through
// NewBlock (which fails with null instead of ending the process), and are
// sized exactly: Resize and Append reallocate every time, so gather pieces
// first and join them once.
//
// Reads never pass the end; every failed read leaves the cursor where it
// was. An allocation that fails leaves the buffer as it was and answers
// false. Nothing here writes to the log. Used by one thread at a time.
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

struct MD5Code;

class Buffer {
 public:
  Buffer();
  ~Buffer();

  // Frees owned data; then owned, size 0, no data.
  void Release();
  // A new owned block of n bytes (contents undefined), cursor at the start;
  // n = 0 leaves the buffer empty. False (buffer released) when no block.
  bool Allocate(_dword n);
  // n > 0: an owned copy (copy = true) or the caller's bytes borrowed.
  bool Assign(const void* bytes, _dword n, bool copy);
  // Takes a block from NewBlock as owned data of n bytes, cursor at start.
  void Adopt(_byte* block, _dword n);
  // Exact reallocation; the cursor keeps its offset (cut to the new end).
  bool Resize(_dword n);
  bool Append(const void* bytes, _dword n);

  _byte* GetBuffer() const { return mData; }
  _dword GetSize() const { return mSize; }
  bool IsOwned() const { return mOwned != 0; }
  _dword GetPosition() const { return (_dword) (mCursor - mData); }
  _dword GetRemain() const { return mData == _null ? 0 : mSize - (_dword) (mCursor - mData); }
  // False when pos < 0 or pos > size.
  bool Seek(int pos);

  bool Read(_dword& value);
  bool Read(MD5Code& code);
  // n UTF-16 characters from the cursor (2n bytes must remain).
  bool ReadWideChars(String& text, _dword n);
  // Up to the next 0 unit, which is passed; false without one.
  bool ReadWideString(String& text);

  const String& GetName() const { return mName; }
  void SetName(StringPtr name) { mName.Assign(name, (_dword) -1); }

  // Owned blocks of the buffers: null (no report) when there is no memory.
  static _byte* NewBlock(_dword n);
  static void FreeBlock(_byte* block);
  // `text` takes n UTF-16 units from `bytes`, which need not be aligned;
  // false (text unchanged) when no room could be had for the copy.
  static bool AssignUnits(String& text, const _byte* bytes, _dword n);

 protected:
  _byte mOwned;
  _dword mSize;
  _byte* mData;
  _byte* mCursor;
  String mName;

 private:
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
};

}  // namespace Qarno
