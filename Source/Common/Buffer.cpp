/*
 * Keeps a block, its size and its cursor in step, whether the bytes are owned or borrowed. Resize
 * and Append fill a new block before letting the old one go, so a failed allocation changes
 * nothing and borrowed bytes end up as an owned copy. The reads check what remains first and move
 * the cursor only once the value is out.
 */
#include "Common/Buffer.h"

#include <new>
#include <stdint.h>

#include "Common/MD5.h"
#include "Common/Memory.h"

namespace Qarno {

_byte* Buffer::NewBlock(_dword n) { return new (std::nothrow) _byte[n]; }

void Buffer::FreeBlock(_byte* block) { delete[] block; }

bool Buffer::AssignUnits(String& text, const _byte* bytes, _dword n) {
  if (n == 0) {
    text.Assign(StringPtr(), 0);
    return true;
  }
  if (((uintptr_t) bytes & 1) == 0) {
    text.Assign(StringPtr((const wchar_t*) bytes), n);
    return true;
  }
  // An odd address: wide reads must not assume alignment, copy first.
  wchar_t* aligned = new (std::nothrow) wchar_t[n];
  if (aligned == _null) return false;
  Memory::MemCopy(aligned, bytes, 2 * n);
  text.Assign(StringPtr(aligned), n);
  delete[] aligned;
  return true;
}

Buffer::Buffer() : mOwned(1), mSize(0), mData(_null), mCursor(_null) {}

Buffer::~Buffer() { Release(); }

void Buffer::Release() {
  // Borrowed bytes stay with their owner; only the pointers to them are dropped.
  if (mOwned && mData != _null) FreeBlock(mData);
  mOwned = 1;
  mSize = 0;
  mData = _null;
  mCursor = _null;
}

bool Buffer::Allocate(_dword n) {
  Release();
  if (n == 0) return true;
  _byte* block = NewBlock(n);
  if (block == _null) return false;
  Adopt(block, n);
  return true;
}

bool Buffer::Assign(const void* bytes, _dword n, bool copy) {
  // Bytes inside this buffer's own block are copied before it goes.
  const _byte* from = (const _byte*) bytes;
  // Adopt and Release free the old block, so borrowing from inside it would leave mData dangling;
  // such a call copies even when copy is false.
  bool own = mOwned && mData != _null && from >= mData && from < mData + mSize;
  if (n == 0) {
    Release();
    return true;
  }
  if (copy || own) {
    _byte* block = NewBlock(n);
    if (block == _null) {
      Release();
      return false;
    }
    Memory::MemCopy(block, bytes, n);
    Adopt(block, n);
  } else {
    Release();
    mOwned = 0;
    mSize = n;
    mData = (_byte*) bytes;
    mCursor = mData;
  }
  return true;
}

void Buffer::Adopt(_byte* block, _dword n) {
  Release();
  if (block == _null || n == 0) {
    // Ownership has already passed to the buffer, so a block that comes with size 0 is freed here.
    if (block != _null) FreeBlock(block);
    return;
  }
  mOwned = 1;
  mSize = n;
  mData = block;
  mCursor = block;
}

bool Buffer::Resize(_dword n) {
  if (n == mSize) return true;
  _dword offset = GetPosition();
  if (n == 0) {
    Release();
    return true;
  }
  _byte* block = NewBlock(n);
  if (block == _null) return false;
  if (mData != _null) Memory::MemCopy(block, mData, n < mSize ? n : mSize);
  if (mOwned && mData != _null) FreeBlock(mData);
  mOwned = 1;
  mSize = n;
  mData = block;
  // With the cursor at 10, shrinking to 6 puts it at 6, while growing to 20 leaves it at 10.
  mCursor = block + (offset < n ? offset : n);
  return true;
}

bool Buffer::Append(const void* bytes, _dword n) {
  if (n == 0) return true;
  // Without this test the sum could wrap: 0xFFFFFFF0 + 0x20 would ask for a block of only 0x10
  // bytes.
  if (n > 0xFFFFFFFF - mSize) return false;
  _dword offset = GetPosition();
  _byte* block = NewBlock(mSize + n);
  if (block == _null) return false;
  if (mData != _null) Memory::MemCopy(block, mData, mSize);
  Memory::MemCopy(block + mSize, bytes, n);
  // Freed only after both copies, so the appended bytes may lie in this buffer's own block.
  if (mOwned && mData != _null) FreeBlock(mData);
  mOwned = 1;
  mData = block;
  mSize += n;
  mCursor = block + offset;
  return true;
}

bool Buffer::Seek(int pos) {
  if (pos < 0 || (_dword) pos > mSize) return false;
  mCursor = mData + pos;
  return true;
}

bool Buffer::Read(_dword& value) {
  if (GetRemain() < 4) return false;
  // A byte copy, since the cursor may stand at an odd address.
  Memory::MemCopy(&value, mCursor, 4);
  mCursor += 4;
  return true;
}

bool Buffer::Read(MD5Code& code) {
  if (GetRemain() < 16) return false;
  Memory::MemCopy(code.mCode, mCursor, 16);
  mCursor += 16;
  return true;
}

bool Buffer::ReadWideChars(String& text, _dword n) {
  // Compare in characters: 2 * n may not fit in 32 bits.
  if (n > GetRemain() / 2) return false;
  if (!AssignUnits(text, mCursor, n)) return false;
  mCursor += 2 * n;
  return true;
}

bool Buffer::ReadWideString(String& text) {
  _dword units = GetRemain() / 2;
  if (units == 0) return false;
  for (_dword i = 0; i < units; i++) {
    if (mCursor[2 * i] == 0 && mCursor[2 * i + 1] == 0) {
      _byte* start = mCursor;
      if (!ReadWideChars(text, i)) return false;
      // ReadWideChars stops at the terminator; this steps over it. For "AB" and its 0 unit, i is 2
      // and the cursor moves 6 bytes.
      mCursor = start + 2 * (i + 1);
      return true;
    }
  }
  return false;
}

}  // namespace Qarno
