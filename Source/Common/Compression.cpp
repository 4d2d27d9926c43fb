// Failures are reported with Log::Failure. The buffer forms build the
// result in a new block and swap it in only on success, so a failure never
// touches the caller's bytes.
//
// The header's size and the LZMA properties come from outside data, so
// what they make us allocate is bounded before anything is allocated: the
// buffer form refuses a size beyond what the packed bytes can expand to
// (deflate at most 1032 times; LZMA some 7600 times, taken twice over), and
// the stream form sizes the LZMA dictionary by the header's size when that
// is smaller (no match reaches further back than the output's start) and
// refuses a dictionary over 64 MiB (the engine packs with 16 MiB).
#include "Common/Compression.h"

#include <zlib.h>

extern "C" {
#include "LzmaDec.h"
}

#include "Common/Assert.h"
#include "Common/Log.h"
#include "Common/Lzma.h"
#include "Common/Memory.h"

namespace Qarno {

namespace {

const _byte _TAG[8] = {'Q', 'Z', 'B', 'L', 'K', 0x1A, 0x01, 0x00};
const _byte _ZLIB_VALUE[8] = {'Z', 'L', 'I', 'B', 0, 0, 0, 0x01};
const _dword _PIECE = 64 * 1024;
const _qword _ZLIB_MAX_EXPANSION = 1032;
const _qword _LZMA_MAX_EXPANSION = 16384;
const _dword _LZMA_MAX_DICTIONARY = 64 << 20;
const _dword _LZMA_MIN_DICTIONARY = 1 << 12;

inline _dword ReadU32(const _byte* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((_dword) p[3] << 24); }

void* LzmaHeapAlloc(void*, size_t size) { return Memory::HeapAlloc((_dword) size); }
void LzmaHeapFree(void*, void* address) { Memory::HeapFree(address); }

}  // namespace

bool Compression::IsCompressed(const void* bytes, _dword length) {
  return bytes != _null && length >= _HEADER_SIZE && Memory::MemCompare(bytes, _TAG, 8);
}

bool Compression::CompressBytes(_byte* destination, _dword& destinationSize, const _byte* source,
                                _dword sourceSize, _byte* properties, bool useLzma) {
  if (useLzma) {
    _dword propertySize = 5;
    int result = Lzma::LzmaCompress(destination, &destinationSize, source, sourceSize,
                                    properties, &propertySize, 9, 1 << 24, 3, 0, 2, 32, 2);
    if (result != 0) {
      Log::Failure(L"[QV] Compress(7z) Error Code : %d", result);
      return false;
    }
    return true;
  }
  uLongf packed = destinationSize;
  int result = compress(destination, &packed, source, sourceSize);
  if (result != Z_OK) {
    Log::Failure(L"[QV] Compress(Zip) Error Code : %d", result);
    return false;
  }
  destinationSize = (_dword) packed;
  return true;
}

bool Compression::DecompressBytes(_byte* destination, _dword& destinationSize, const _byte* source,
                                  _dword sourceSize, const _byte* properties, bool useLzma) {
  if (useLzma) {
    _dword consumed = sourceSize;
    int result =
        Lzma::LzmaUncompress(destination, &destinationSize, source, &consumed, properties, 5, true);
    if (result != 0) {
      Log::Failure(L"[QV] Decompress(7z) Error Code : %d", result);
      return false;
    }
    return true;
  }
  uLongf unpacked = destinationSize;
  int result = uncompress(destination, &unpacked, source, sourceSize);
  if (result != Z_OK) {
    Log::Failure(L"[QV] Decompress(Zip) Error Code : %d", result);
    return false;
  }
  destinationSize = (_dword) unpacked;
  return true;
}

bool Compression::Compress(Buffer& buffer, bool useLzma) {
  if (IsCompressed(buffer.GetBuffer(), buffer.GetSize())) return true;
  _dword n = buffer.GetSize();
  _dword bound = n + n / 3 + 128;
  if (bound < n || bound > 0xFFFFFFFF - _HEADER_SIZE) {
    Log::Failure(useLzma ? L"[QV] Compress(7z) Error Code : %d" : L"[QV] Compress(Zip) Error Code : %d",
           useLzma ? SZ_ERROR_MEM : Z_MEM_ERROR);
    return false;
  }
  _byte* block = Buffer::NewBlock(bound + _HEADER_SIZE);
  if (block == _null) {
    Log::Failure(useLzma ? L"[QV] Compress(7z) Error Code : %d" : L"[QV] Compress(Zip) Error Code : %d",
           useLzma ? SZ_ERROR_MEM : Z_MEM_ERROR);
    return false;
  }
  _dword packed = bound;
  _byte properties[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  static const _byte _EMPTY = 0;
  const _byte* source = n > 0 ? buffer.GetBuffer() : &_EMPTY;
  if (!CompressBytes(block + _HEADER_SIZE, packed, source, n, properties, useLzma)) {
    Buffer::FreeBlock(block);
    return false;
  }
  Memory::MemCopy(block, _TAG, 8);
  if (useLzma) {
    Memory::MemCopy(block + 8, properties, 5);
    block[13] = block[14] = block[15] = 0;
  } else {
    Memory::MemCopy(block + 8, _ZLIB_VALUE, 8);
  }
  for (int i = 0; i < 4; i++) block[16 + i] = (_byte) (n >> (8 * i));
  buffer.Adopt(block, _HEADER_SIZE + packed);
  return true;
}

bool Compression::Decompress(Buffer& buffer) {
  const _byte* data = buffer.GetBuffer();
  _dword size = buffer.GetSize();
  if (!IsCompressed(data, size)) return true;
  _dword unpacked = ReadU32(data + 16);
  if (unpacked == 0) {
    buffer.Release();
    return true;
  }
  bool useLzma = data[15] == 0;
  const wchar_t* format =
      useLzma ? L"[QV] Decompress(7z) Error Code : %d" : L"[QV] Decompress(Zip) Error Code : %d";
  // The size comes from outside data: one the packed bytes cannot expand
  // to is damage, and a block we cannot hold is a failure.
  _qword packedSize = size - _HEADER_SIZE;
  if (unpacked > (packedSize + 1) * (useLzma ? _LZMA_MAX_EXPANSION : _ZLIB_MAX_EXPANSION)) {
    Log::Failure(format, useLzma ? SZ_ERROR_DATA : Z_DATA_ERROR);
    return false;
  }
  _byte* block = Buffer::NewBlock(unpacked);
  if (block == _null) {
    Log::Failure(format, useLzma ? SZ_ERROR_MEM : Z_MEM_ERROR);
    return false;
  }
  _dword produced = unpacked;
  if (!DecompressBytes(block, produced, data + _HEADER_SIZE, size - _HEADER_SIZE, data + 8,
                       useLzma)) {
    Buffer::FreeBlock(block);
    return false;
  }
  if (produced != unpacked) {
    // The stream ended before the size its header promised.
    Log::Failure(format, useLzma ? SZ_ERROR_INPUT_EOF : Z_DATA_ERROR);
    Buffer::FreeBlock(block);
    return false;
  }
  buffer.Adopt(block, unpacked);
  return true;
}

namespace {

// Reads exactly `length` bytes unless the input ends first.
bool ReadFully(Compression::ReadFunction read, void* context, _byte* bytes, _dword length,
               _dword& got) {
  got = 0;
  while (got < length) {
    _dword piece = length - got;
    if (!read(context, bytes + got, piece)) return false;
    if (piece == 0) break;
    got += piece;
  }
  return true;
}

bool InflateStream(Compression::ReadFunction read, void* readContext,
                   Compression::WriteFunction write, void* writeContext, _dword expected) {
  _byte input[_PIECE];
  _byte output[_PIECE];
  z_stream stream;
  Memory::MemSet(&stream, 0, sizeof(stream));
  int result = inflateInit(&stream);
  if (result != Z_OK) {
    Log::Failure(L"[QV] Decompress(Zip) Error Code : %d", result);
    return false;
  }
  bool ended = false, ok = true;
  _dword written = 0;
  while (ok && !ended) {
    _dword got = _PIECE;
    if (!read(readContext, input, got)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    stream.next_in = input;
    stream.avail_in = got;
    do {
      stream.next_out = output;
      stream.avail_out = _PIECE;
      result = inflate(&stream, Z_NO_FLUSH);
      if (result == Z_STREAM_ERROR || result == Z_DATA_ERROR || result == Z_MEM_ERROR ||
          result == Z_NEED_DICT) {
        Log::Failure(L"[QV] Decompress(Zip) Error Code : %d", result);
        ok = false;
        break;
      }
      _dword produced = _PIECE - stream.avail_out;
      if (produced > expected - written) {
        // More data than the header's size: a damaged stream.
        Log::Failure(L"[QV] Decompress(Zip) Error Code : %d", Z_DATA_ERROR);
        ok = false;
        break;
      }
      if (produced > 0) {
        if (!write(writeContext, output, produced)) {
          ok = false;
          break;
        }
        written += produced;
      }
      if (result == Z_STREAM_END) {
        ended = true;
        break;
      }
    } while (stream.avail_out == 0);
  }
  inflateEnd(&stream);
  if (ok && (!ended || written != expected)) {
    // Input ended inside the stream, or the stream was short of its size.
    Log::Failure(L"[QV] Decompress(Zip) Error Code : %d", Z_DATA_ERROR);
    ok = false;
  }
  return ok;
}

bool LzmaStream(Compression::ReadFunction read, void* readContext,
                Compression::WriteFunction write, void* writeContext, const _byte* properties,
                _dword remaining) {
  ISzAlloc allocator = {LzmaHeapAlloc, LzmaHeapFree};
  // The dictionary: no larger than the output, and within the limit.
  _byte bounded[LZMA_PROPS_SIZE];
  Memory::MemCopy(bounded, properties, LZMA_PROPS_SIZE);
  _dword dictionary = ReadU32(bounded + 1);
  if (dictionary > _LZMA_MAX_DICTIONARY) {
    Log::Failure(L"[QV] Decompress(7z) Error Code : %d", SZ_ERROR_UNSUPPORTED);
    return false;
  }
  if (dictionary > remaining) {
    dictionary = remaining > _LZMA_MIN_DICTIONARY ? remaining : _LZMA_MIN_DICTIONARY;
    for (int i = 0; i < 4; i++) bounded[1 + i] = (_byte) (dictionary >> (8 * i));
  }
  CLzmaDec decoder;
  LzmaDec_Construct(&decoder);
  int result = LzmaDec_Allocate(&decoder, bounded, LZMA_PROPS_SIZE, &allocator);
  if (result != SZ_OK) {
    Log::Failure(L"[QV] Decompress(7z) Error Code : %d", result);
    return false;
  }
  LzmaDec_Init(&decoder);
  _byte input[_PIECE];
  _byte output[_PIECE];
  bool ok = true, finished = false;
  int failure = SZ_ERROR_INPUT_EOF;
  while (ok && !finished) {
    _dword got = _PIECE;
    if (!read(readContext, input, got)) {
      ok = false;
      failure = 0;
      break;
    }
    if (got == 0) break;
    _dword position = 0;
    while (position < got) {
      // The last piece is decoded as the stream's end; once the size is
      // out, further calls (of no output) only let the decoder confirm that
      // the stream really ends there.
      SizeT outSize = remaining < _PIECE ? remaining : _PIECE;
      ELzmaFinishMode mode = outSize == remaining ? LZMA_FINISH_END : LZMA_FINISH_ANY;
      SizeT inSize = got - position;
      ELzmaStatus status;
      result = LzmaDec_DecodeToBuf(&decoder, output, &outSize, input + position, &inSize, mode,
                                   &status);
      if (result != SZ_OK) {
        failure = result;
        ok = false;
        break;
      }
      position += (_dword) inSize;
      if (outSize > 0) {
        _dword length = (_dword) outSize;
        if (!write(writeContext, output, length)) {
          ok = false;
          failure = 0;
          break;
        }
        remaining -= (_dword) outSize;
      }
      if (status == LZMA_STATUS_FINISHED_WITH_MARK ||
          (remaining == 0 && status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK)) {
        finished = true;
        break;
      }
      if (inSize == 0 && outSize == 0) break;
    }
  }
  if (finished && remaining > 0) {
    // An end mark before the size its header promised.
    finished = false;
    failure = SZ_ERROR_DATA;
  }
  if (!finished && failure != 0) Log::Failure(L"[QV] Decompress(7z) Error Code : %d", failure);
  LzmaDec_Free(&decoder, &allocator);
  return finished;
}

}  // namespace

bool Compression::DecompressStream(ReadFunction read, void* readContext, WriteFunction write,
                                   void* writeContext) {
  bool missing = false;
  if (read == _null) AssertFailed(L"readfunc != _null", L"Source/Common/Compression", 356), missing = true;
  if (readContext == _null) AssertFailed(L"readdata != _null", L"Source/Common/Compression", 357), missing = true;
  if (write == _null) AssertFailed(L"writefunc != _null", L"Source/Common/Compression", 358), missing = true;
  if (writeContext == _null) AssertFailed(L"writedata != _null", L"Source/Common/Compression", 359), missing = true;
  if (missing) return false;

  _byte header[_HEADER_SIZE];
  _dword got = 0;
  if (!ReadFully(read, readContext, header, _HEADER_SIZE, got) || got != _HEADER_SIZE) return false;
  _dword unpacked = ReadU32(header + 16);
  if (header[15] != 0) return InflateStream(read, readContext, write, writeContext, unpacked);
  if (unpacked == 0) return true;
  return LzmaStream(read, readContext, write, writeContext, header + 8, unpacked);
}

}  // namespace Qarno
