// Qarno::Memory - the engine's allocation primitives.
//
// Process-heap blocks: plain bytes for owned string text and engine work
// memory; sizes of 0 and of 0x7FFFFFFF or more are refused at once (null,
// no report); an exhausted heap is logged ("[KL] Out of memory") and
// reported to the assertion report, and the caller gets null.
//
// Counted buffers: data blocks with a hidden 8-byte header (magic, reference
// count) in front of the pointer callers hold; the storage layer keeps its
// stream and archive data in them. Counts are plain (not atomic) integers:
// the owner's lock guards them. A pointer whose header does not check out is
// reported and left alone: it is neither counted nor freed.
#pragma once

#include "Common/Engine.h"

namespace Qarno {
namespace Memory {

// Block of `size` bytes from the process heap (contents undefined), or null.
void* HeapAlloc(_dword size);
// Returns a block to the process heap; null is ignored.
void HeapFree(void* pointer);

// Copies `size` bytes (the ranges may overlap).
void MemCopy(void* destination, const void* source, _dword size);
// Fills `size` bytes with `value`.
void MemSet(void* destination, _byte value, _dword size);
// True when the `size` bytes are equal; a size of 0 gives true.
bool MemCompare(const void* first, const void* second, _dword size);

// Data pointer of a new counted buffer with count 1 (data not cleared), or
// null when size is 0 or 0x7FFFFFFF or more.
void* CreateRefBuffer(_dword size);
// CreateRefBuffer, then copies `size` bytes from `source` unless it is null.
void* CloneRefBuffer(const void* source, _dword size);
// Adds one reference and returns the same pointer; null gives null.
void* AddRefBuffer(void* buffer);
// Drops one reference; true when it was the last and the buffer is freed.
// Null gives true; a pointer that is no live counted buffer gives false.
bool ReleaseRefBuffer(void* buffer);

}  // namespace Memory
}  // namespace Qarno
