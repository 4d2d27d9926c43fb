// Qarno::Compression - the engine's compressed block.
//
// A block is a 20-byte header and the packed data:
//   0-7    the kind tag "QZBLK\x1A\x01\x00"
//   8-15   LZMA: the 5 property bytes and 3 zeros; zlib: "ZLIB\0\0\0\x01"
//          (byte 15 alone chooses: 0 is LZMA, anything else zlib)
//   16-19  u32 size before packing
//   20-    a zlib stream, or a raw LZMA stream without end marker
// LZMA packs at level 9 with a 16 MiB dictionary (properties 5D 00 00 00 01).
//
// Decompression of something that is no block passes it through unchanged
// (true), so callers may decompress anything that may or may not be packed.
// A block decodes successfully only when the packed data yields exactly the
// header's size; a damaged, truncated or short stream, a size beyond what
// the packed bytes can expand to, or one that cannot be allocated, fails
// with a "[QV] ..." log line and the caller's buffer unchanged. Cost: the buffer forms hold packed and unpacked bytes at
// once (LZMA packing also some 180 MiB of match-finder memory); the stream
// form holds only two 64 KiB pieces on the stack and the LZMA dictionary
// (no larger than the header's size; a block asking for more than 64 MiB
// is refused).
#pragma once

#include "Common/Buffer.h"
#include "Common/Engine.h"

namespace Qarno {
namespace Compression {

const _dword _HEADER_SIZE = 20;

// Stream functions: fill or consume up to `length` bytes; the read function
// sets `length` to what it delivered (0 at the end). False stops decoding.
typedef bool (*ReadFunction)(void* context, _byte* bytes, _dword& length);
typedef bool (*WriteFunction)(void* context, _byte* bytes, _dword& length);

bool IsCompressed(const void* bytes, _dword length);
// Replaces the contents by a block of them (a block stays as it is).
bool Compress(Buffer& buffer, bool useLzma);
// Replaces a block by its unpacked bytes.
bool Decompress(Buffer& buffer);

// One block body; `destinationSize` is the room in and the bytes out (to
// unpack LZMA the room is the exact unpacked size: the stream must end there).
bool CompressBytes(_byte* destination, _dword& destinationSize, const _byte* source,
                   _dword sourceSize, _byte* properties, bool useLzma);
bool DecompressBytes(_byte* destination, _dword& destinationSize, const _byte* source,
                     _dword sourceSize, const _byte* properties, bool useLzma);

// Decodes a block arriving through `read` (the caller tested the tag) into
// `write`, in 64 KiB pieces; true once the header's size was written.
bool DecompressStream(ReadFunction read, void* readContext, WriteFunction write,
                      void* writeContext);

}  // namespace Compression
}  // namespace Qarno
