// Zip reading, local headers only.
//
// Every field comes from outside: the walk checks each header against the
// bytes that are left before it reads it, bounds the compressed data by the
// end of the buffer without 32-bit wrap, and bounds the declared
// uncompressed size before allocating (a deflate stream expands at most
// about 1032 times, a stored member not at all). A member name is UTF-8,
// at most 1024 units kept; names that would leave an archive's folders
// ("..", drive letters, absolute paths) are skipped with the storage
// layer's refusal line, directory entries are skipped silently.
#include "Storage/ZipArchive.h"

#include <zlib.h>

#include "Common/Buffer.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Platform/FileSystem.h"
#include "Storage/StorageName.h"

namespace Qarno {

namespace {

const _dword _LOCAL_HEADER = 0x04034B50;
const _dword _CENTRAL_HEADER = 0x02014B50;
const _dword _HEADER_SIZE = 30;
const _dword _FLAG_ENCRYPTED_DIRECTORY = 0x80;
const _dword _STORED = 0;
const _dword _DEFLATE = 8;
const _dword _MAX_ZIP_NAME = 1024;
// Deflate's largest expansion: 258 bytes from a 2-bit code, with slack.
const _dword _MAX_DEFLATE_RATIO = 1032;

_dword U16(const _byte* p) { return (_dword) p[0] | ((_dword) p[1] << 8); }
_dword U32(const _byte* p) { return U16(p) | (U16(p + 2) << 16); }

}  // namespace

ZipArchive::ZipArchive(Lock* lock, StringPtr name, StringPtr extensionKey) : MemArchive(lock, name, extensionKey) {
  wchar_t scratch[StorageName::_MAX_NAME];
  mName.AssignText(StringFormatter::NormalizeLowerPath(scratch, mName).GetData());
}

_byte* ZipArchive::ReadMember(const _byte* packed, _dword packedSize, _dword size, _dword method, _dword crc) {
  if (size > _MAX_MEMBER_SIZE) return _null;
  if (method == _STORED && packedSize != size) return _null;
  if (method == _DEFLATE && size / _MAX_DEFLATE_RATIO > packedSize) return _null;
  _byte* block = Buffer::NewBlock(size > 0 ? size : 1);
  if (block == _null) return _null;
  bool ok = true;
  if (method == _STORED) {
    if (size > 0) ::memcpy(block, packed, size);
  } else {
    z_stream stream = {};
    ok = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
    if (ok) {
      stream.next_in = (Bytef*) packed;
      stream.avail_in = packedSize;
      stream.next_out = block;
      stream.avail_out = size;
      ok = inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.total_out == size;
      inflateEnd(&stream);
    }
  }
  if (ok) ok = (_dword) crc32(crc32(0L, Z_NULL, 0), block, size) == crc;
  if (!ok) {
    Buffer::FreeBlock(block);
    return _null;
  }
  return block;
}

bool ZipArchive::Open(const void* data, _dword size) {
  if (data == _null || size < _HEADER_SIZE + 1) return false;
  const _byte* bytes = (const _byte*) data;
  const _dword end = size - _HEADER_SIZE;
  LockOwner owner(mLock);
  for (_dword at = 0; at < end && U32(bytes + at) != _CENTRAL_HEADER;) {
    const _byte* h = bytes + at;
    _dword flags = U16(h + 6), method = U16(h + 8), crc = U32(h + 14);
    _dword packedSize = U32(h + 18), unpackedSize = U32(h + 22);
    _dword n = U16(h + 26), m = U16(h + 28);
    if (U32(h) != _LOCAL_HEADER || (flags & _FLAG_ENCRYPTED_DIRECTORY) != 0 ||
        (method != _STORED && method != _DEFLATE))
      return false;
    // The name, the extra field and the data all before the last 30 bytes.
    _dword start = at + _HEADER_SIZE + n + m;
    if (start >= end || packedSize >= end - start) return false;

    wchar_t name[_MAX_ZIP_NAME + 1];
    StringEncoding::UTF8ToUTF16(name, _MAX_ZIP_NAME + 1, (const char*) h + _HEADER_SIZE, (int) n);
    StringPtr memberName(name);
    bool directory = n > 0 && (h[_HEADER_SIZE + n - 1] == '/' || h[_HEADER_SIZE + n - 1] == '\\');
    bool admitted = mExtensionKey.Length() == 0 || StorageName::ExtensionOf(memberName).Equals(mExtensionKey);
    if (admitted && !directory && StorageName::IsConfined(memberName)) {
      _byte* block = ReadMember(bytes + start, packedSize, unpackedSize, method, crc);
      if (block == _null) return false;
      bool stored = WriteResource(memberName, block, unpackedSize, MD5Code());
      Buffer::FreeBlock(block);
      if (!stored) return false;
    }
    at = start + packedSize;
  }
  return true;
}

bool ZipArchive::Open(StringPtr path) {
  Buffer bytes;
  if (!Platform::ReadFile(path, bytes)) return false;
  return Open(bytes.GetBuffer(), bytes.GetBuffer() != _null ? bytes.GetSize() : 0);
}

bool ZipArchive::WriteResource(StringPtr name, const void* data, _dword size, const MD5Code& digest) {
  wchar_t scratch[StorageName::_MAX_NAME];
  return MemArchive::WriteResource(StringFormatter::CombinePath(scratch, mName, name), data, size, digest);
}

void ZipArchive::SaveImage(Buffer& out) { (void) out; }

}  // namespace Qarno
