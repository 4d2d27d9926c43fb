/*
 * Packs resources into one block and walks such a block back record by record. A writer starts
 * with `used` at 0, passes the same buffer and count through every AppendRecord, then calls Finish
 * once to trim the spare capacity and compress. Read goes the other way and hands each record to a
 * callback, which can stop the walk.
 */
#include "Storage/ArchiveImage.h"

#include "Common/Compression.h"
#include "Common/Memory.h"

namespace Qarno {

namespace {

// Ensures room for `needed` bytes by doubling: with 1024 bytes held and 5000 needed, 1024 goes to
// 2048, 4096, then 8192.
bool Reserve(Buffer& out, _dword used, _dword needed) {
  if (needed < used) return false;  // wrapped: more than 4 GiB
  _dword size = out.GetBuffer() != _null ? out.GetSize() : 0;
  if (needed <= size) return true;
  _dword grown = size == 0 ? 1024 : size;
  while (grown < needed) {
    // Doubling 0x80000000 would wrap to 0 and the loop would never end, so large sizes are taken
    // exactly.
    if (grown >= 0x40000000) {
      grown = needed;
      break;
    }
    grown *= 2;
  }
  if (size == 0) return out.Allocate(grown);
  return out.Resize(grown);
}

void Put(_byte*& p, const void* bytes, _dword n) {
  Memory::MemCopy(p, bytes, n);
  p += n;
}

}  // namespace

bool ArchiveImage::AppendRecord(Buffer& out, _dword& used, StringPtr name, const void* data, _dword size) {
  _dword length = name.Length();
  // Name "ab" with 3 data bytes gives 4 + 6 + 4 + 3 = 17.
  _dword record = 4 + 2 * (length + 1) + 4 + size;
  if (!Reserve(out, used, used + record)) return false;
  _byte* p = out.GetBuffer() + used;
  Put(p, &length, 4);
  Put(p, name.GetData(), 2 * (length + 1));
  Put(p, &size, 4);
  if (size > 0) Put(p, data, size);
  // Moves only after a full record is in place, so a failed append leaves the earlier records
  // usable.
  used += record;
  return true;
}

bool ArchiveImage::Finish(Buffer& out, _dword used) {
  if (used == 0) {
    out.Release();
    return true;
  }
  if (!out.Resize(used)) return false;
  return Compression::Compress(out, true);
}

bool ArchiveImage::Read(const void* image, _dword size, RecordFunction function, void* context) {
  Buffer bytes;
  if (size == 0) return true;
  if (image == _null) return false;
  if (!bytes.Assign(image, size, false)) return false;
  if (Compression::IsCompressed(image, size) && !Compression::Decompress(bytes)) return false;
  const _byte* p = bytes.GetBuffer();
  _dword left = bytes.GetSize();
  String name;
  while (left > 0) {
    _dword length, dataSize;
    if (left < 4) return false;
    Memory::MemCopy(&length, p, 4);
    p += 4, left -= 4;
    // The name runs to its terminating 0 unit, which must lie in the image.
    _dword units = 0;
    for (;; units++) {
      // Unit `units` must fit whole: with 5 bytes left, 5 / 2 = 2, so units 0 and 1 may be tested
      // and unit 2 may not.
      if (left / 2 <= units) return false;
      if (p[2 * units] == 0 && p[2 * units + 1] == 0) break;
    }
    if (!Buffer::AssignUnits(name, p, units)) return false;
    p += 2 * (units + 1), left -= 2 * (units + 1);
    if (left < 4) return false;
    Memory::MemCopy(&dataSize, p, 4);
    p += 4, left -= 4;
    if (dataSize > left) return false;
    // `name` is reused for the next record and `p` points into a local buffer, so the callback
    // must copy what it keeps.
    if (!function(context, name, p, dataSize)) return false;
    p += dataSize, left -= dataSize;
  }
  return true;
}

}  // namespace Qarno
