// Process-heap blocks and counted buffers.
//
// Design note: the out-of-memory report itself formats text (the log's time
// prefix is an owned string), so a report made while the heap is exhausted
// can fail to allocate again. A per-thread flag keeps that second failure
// from reporting once more (and recursing without end): it just yields null.
#include "Common/Memory.h"

#include <string.h>
#include <windows.h>

#include <new>

#include "Common/Assert.h"
#include "Common/Log.h"

namespace Qarno {

namespace {

const wchar_t* const sSourceFile = L"Source/Common/Memory";

// Sizes from this one up are refused without an attempt.
const _dword _MAX_BLOCK_SIZE = 0x7FFFFFFF;

// Marks the header of a counted buffer; the assertion texts below spell it.
const _dword _REFBUFFER_MAGIC = 0x51524246;
const _dword _REFBUFFER_HEADER = 8;

thread_local bool sReportingOutOfMemory = false;

// Checks the header in front of a counted buffer's data; reports what fails.
bool CheckHeader(const _dword* realbuffer, _dword magicLine, _dword countLine) {
  if (realbuffer[0] != _REFBUFFER_MAGIC) {
    AssertFailed(L"( (_dword*) realbuffer )[0] == 0x51524246", sSourceFile, magicLine);
    return false;
  }
  if (realbuffer[1] < 1) {
    AssertFailed(L"( (_dword*) realbuffer )[1] >= 1", sSourceFile, countLine);
    return false;
  }
  return true;
}

}  // namespace

void* Memory::HeapAlloc(_dword size) {
  if (size == 0 || size >= _MAX_BLOCK_SIZE) return _null;
  void* pointer = ::HeapAlloc(::GetProcessHeap(), 0, size);
  if (pointer == _null && !sReportingOutOfMemory) {
    sReportingOutOfMemory = true;
    Log::Failure(L"[KL] Out of memory");
    AssertFailed(L"pointer != _null", sSourceFile, 101);
    sReportingOutOfMemory = false;
  }
  return pointer;
}

void Memory::HeapFree(void* pointer) {
  if (pointer != _null) ::HeapFree(::GetProcessHeap(), 0, pointer);
}

void Memory::MemCopy(void* destination, const void* source, _dword size) {
  if (size != 0) memmove(destination, source, size);
}

void Memory::MemSet(void* destination, _byte value, _dword size) {
  if (size != 0) memset(destination, value, size);
}

bool Memory::MemCompare(const void* first, const void* second, _dword size) {
  return size == 0 || memcmp(first, second, size) == 0;
}

void* Memory::CreateRefBuffer(_dword size) {
  if (size == 0 || size >= _MAX_BLOCK_SIZE) return _null;
  _dword* realbuffer = static_cast<_dword*>(::operator new(size + _REFBUFFER_HEADER, std::nothrow));
  if (realbuffer == _null) return _null;
  realbuffer[0] = _REFBUFFER_MAGIC;
  realbuffer[1] = 1;
  return realbuffer + 2;
}

void* Memory::CloneRefBuffer(const void* source, _dword size) {
  void* buffer = CreateRefBuffer(size);
  if (buffer != _null && source != _null) MemCopy(buffer, source, size);
  return buffer;
}

void* Memory::AddRefBuffer(void* buffer) {
  if (buffer == _null) return _null;
  _dword* realbuffer = static_cast<_dword*>(buffer) - 2;
  // A foreign or dead block is reported and not counted.
  if (CheckHeader(realbuffer, 154, 155)) realbuffer[1]++;
  return buffer;
}

bool Memory::ReleaseRefBuffer(void* buffer) {
  if (buffer == _null) return true;
  _dword* realbuffer = static_cast<_dword*>(buffer) - 2;
  // Never free (or count down) memory whose header says it is not ours.
  if (!CheckHeader(realbuffer, 169, 170)) return false;
  if (--realbuffer[1] != 0) return false;
  realbuffer[0] = 0;
  ::operator delete(realbuffer);
  return true;
}

}  // namespace Qarno
