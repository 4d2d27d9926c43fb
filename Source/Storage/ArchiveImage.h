// Qarno::ArchiveImage - the archive image: every resource of an archive in
// one block, what SaveImage produces and a memory archive loads.
//
// Before compression a sequence of records, little-endian:
//   u32 name length L (UTF-16 units, no terminator)
//   L + 1 UTF-16 units of name (the last is 0)
//   u32 data size N, then N data bytes
// The whole is then one LZMA compressed block; no records: an empty buffer.
// The reader works on outside bytes: every field is bounded by the bytes
// left, and a record cut short anywhere ends the read with false.
#pragma once

#include "Common/Buffer.h"
#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {
namespace ArchiveImage {

// Appends one record at `used` bytes into `out`, growing it (1024 bytes
// at first, then doubling); false when memory ran out.
bool AppendRecord(Buffer& out, _dword& used, StringPtr name, const void* data, _dword size);
// Cuts `out` to `used` bytes and packs it (LZMA) when not empty.
bool Finish(Buffer& out, _dword used);

// Called for each record; false stops the read (which then answers false).
typedef bool (*RecordFunction)(void* context, StringPtr name, const void* data, _dword size);
// Unpacks the image when it is a compressed block and walks its records.
// False for a damaged block or a record cut short; records before it have
// been delivered.
bool Read(const void* image, _dword size, RecordFunction function, void* context);

}  // namespace ArchiveImage
}  // namespace Qarno
