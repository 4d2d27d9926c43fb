// The RFC 1321 compression function, fed straight from the caller's bytes;
// only the last (padded) block is copied. The engine form and the standard
// form differ in nothing but the tail (see MD5.h).
#include "Common/MD5.h"

#include <string.h>

#include "Common/StringFormatter.h"

namespace Qarno {

namespace {

#define QF(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define QG(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define QH(x, y, z) ((x) ^ (y) ^ (z))
#define QI(x, y, z) ((y) ^ ((x) | ~(z)))
// One step: a becomes b plus the rotated sum of a, f(b, c, d), x and t, modulo 2^32. The shifts
// used run from 4 to 23, so 32 - s stays a valid shift count.
#define QSTEP(f, a, b, c, d, x, t, s) \
  (a) += f((b), (c), (d)) + (x) + (_dword) (t); \
  (a) = (((a) << (s)) | ((a) >> (32 - (s)))) + (b);

void Transform(_dword state[4], const _byte* block) {
  _dword x[16];
  // Copied rather than read through a cast pointer, because the caller's bytes may start at any
  // address.
  memcpy(x, block, 64);  // little-endian host
  _dword a = state[0], b = state[1], c = state[2], d = state[3];

  // Four rounds of 16 steps. The roles of a, b, c and d move on by one each step, so no values
  // need shuffling. Each round reads all 16 words once, in its own order: by steps of 1, then 5
  // from word 1, 3 from word 5, and 7 from word 0, modulo 16.
  QSTEP(QF, a, b, c, d, x[0], 0xd76aa478, 7) QSTEP(QF, d, a, b, c, x[1], 0xe8c7b756, 12)
  QSTEP(QF, c, d, a, b, x[2], 0x242070db, 17) QSTEP(QF, b, c, d, a, x[3], 0xc1bdceee, 22)
  QSTEP(QF, a, b, c, d, x[4], 0xf57c0faf, 7) QSTEP(QF, d, a, b, c, x[5], 0x4787c62a, 12)
  QSTEP(QF, c, d, a, b, x[6], 0xa8304613, 17) QSTEP(QF, b, c, d, a, x[7], 0xfd469501, 22)
  QSTEP(QF, a, b, c, d, x[8], 0x698098d8, 7) QSTEP(QF, d, a, b, c, x[9], 0x8b44f7af, 12)
  QSTEP(QF, c, d, a, b, x[10], 0xffff5bb1, 17) QSTEP(QF, b, c, d, a, x[11], 0x895cd7be, 22)
  QSTEP(QF, a, b, c, d, x[12], 0x6b901122, 7) QSTEP(QF, d, a, b, c, x[13], 0xfd987193, 12)
  QSTEP(QF, c, d, a, b, x[14], 0xa679438e, 17) QSTEP(QF, b, c, d, a, x[15], 0x49b40821, 22)

  QSTEP(QG, a, b, c, d, x[1], 0xf61e2562, 5) QSTEP(QG, d, a, b, c, x[6], 0xc040b340, 9)
  QSTEP(QG, c, d, a, b, x[11], 0x265e5a51, 14) QSTEP(QG, b, c, d, a, x[0], 0xe9b6c7aa, 20)
  QSTEP(QG, a, b, c, d, x[5], 0xd62f105d, 5) QSTEP(QG, d, a, b, c, x[10], 0x02441453, 9)
  QSTEP(QG, c, d, a, b, x[15], 0xd8a1e681, 14) QSTEP(QG, b, c, d, a, x[4], 0xe7d3fbc8, 20)
  QSTEP(QG, a, b, c, d, x[9], 0x21e1cde6, 5) QSTEP(QG, d, a, b, c, x[14], 0xc33707d6, 9)
  QSTEP(QG, c, d, a, b, x[3], 0xf4d50d87, 14) QSTEP(QG, b, c, d, a, x[8], 0x455a14ed, 20)
  QSTEP(QG, a, b, c, d, x[13], 0xa9e3e905, 5) QSTEP(QG, d, a, b, c, x[2], 0xfcefa3f8, 9)
  QSTEP(QG, c, d, a, b, x[7], 0x676f02d9, 14) QSTEP(QG, b, c, d, a, x[12], 0x8d2a4c8a, 20)

  QSTEP(QH, a, b, c, d, x[5], 0xfffa3942, 4) QSTEP(QH, d, a, b, c, x[8], 0x8771f681, 11)
  QSTEP(QH, c, d, a, b, x[11], 0x6d9d6122, 16) QSTEP(QH, b, c, d, a, x[14], 0xfde5380c, 23)
  QSTEP(QH, a, b, c, d, x[1], 0xa4beea44, 4) QSTEP(QH, d, a, b, c, x[4], 0x4bdecfa9, 11)
  QSTEP(QH, c, d, a, b, x[7], 0xf6bb4b60, 16) QSTEP(QH, b, c, d, a, x[10], 0xbebfbc70, 23)
  QSTEP(QH, a, b, c, d, x[13], 0x289b7ec6, 4) QSTEP(QH, d, a, b, c, x[0], 0xeaa127fa, 11)
  QSTEP(QH, c, d, a, b, x[3], 0xd4ef3085, 16) QSTEP(QH, b, c, d, a, x[6], 0x04881d05, 23)
  QSTEP(QH, a, b, c, d, x[9], 0xd9d4d039, 4) QSTEP(QH, d, a, b, c, x[12], 0xe6db99e5, 11)
  QSTEP(QH, c, d, a, b, x[15], 0x1fa27cf8, 16) QSTEP(QH, b, c, d, a, x[2], 0xc4ac5665, 23)

  QSTEP(QI, a, b, c, d, x[0], 0xf4292244, 6) QSTEP(QI, d, a, b, c, x[7], 0x432aff97, 10)
  QSTEP(QI, c, d, a, b, x[14], 0xab9423a7, 15) QSTEP(QI, b, c, d, a, x[5], 0xfc93a039, 21)
  QSTEP(QI, a, b, c, d, x[12], 0x655b59c3, 6) QSTEP(QI, d, a, b, c, x[3], 0x8f0ccc92, 10)
  QSTEP(QI, c, d, a, b, x[10], 0xffeff47d, 15) QSTEP(QI, b, c, d, a, x[1], 0x85845dd1, 21)
  QSTEP(QI, a, b, c, d, x[8], 0x6fa87e4f, 6) QSTEP(QI, d, a, b, c, x[15], 0xfe2ce6e0, 10)
  QSTEP(QI, c, d, a, b, x[6], 0xa3014314, 15) QSTEP(QI, b, c, d, a, x[13], 0x4e0811a1, 21)
  QSTEP(QI, a, b, c, d, x[4], 0xf7537e82, 6) QSTEP(QI, d, a, b, c, x[11], 0xbd3af235, 10)
  QSTEP(QI, c, d, a, b, x[2], 0x2ad7d2bb, 15) QSTEP(QI, b, c, d, a, x[9], 0xeb86d391, 21)

  state[0] += a;
  // Added to the old state, not stored over it, which is what chains one block to the next.
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef QF
#undef QG
#undef QH
#undef QI
#undef QSTEP

const MD5Code _INITIAL(0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476);

// Writes the length low byte first into bytes 56-63: a 3-byte message has 24 bits, so byte 56
// becomes 0x18 and the rest 0.
void PutLength(_byte* block, _qword bits) {
  for (int i = 0; i < 8; i++) block[56 + i] = (_byte) (bits >> (8 * i));
}

// The last t bytes (t < 64) with 0x80, zeros and the bit length; a tail of
// more than `roomForLength` bytes takes one further block for the length.
void Finish(_dword state[4], const _byte* tail, _dword t, _qword bits, _dword roomForLength) {
  _byte block[64];
  memcpy(block, tail, t);
  block[t] = 0x80;
  memset(block + t + 1, 0, 63 - t);
  // With room 55 the data, the 0x80 and the 8 length bytes just fill 64. A longer tail is
  // transformed without its length, and the cleared block then carries the length alone.
  if (t > roomForLength) {
    Transform(state, block);
    memset(block, 0, 64);
  }
  PutLength(block, bits);
  Transform(state, block);
}

MD5Code EngineDigest(const MD5Code& start, const void* bytes, _dword n, _dword total) {
  MD5Code state = start;
  const _byte* p = (const _byte*) bytes;
  // Widened before the multiplication: 0x20000000 bytes are 2^32 bits, which would wrap to 0 in a
  // _dword.
  _qword bits = (_qword) (total == 0xFFFFFFFF ? n : total) * 8;
  // Empty input still gets a padding block, unlike input that ends on a 64-byte boundary. A
  // Continue with no bytes after whole blocks therefore changes the digest.
  if (n == 0) {
    Finish(state.mCode, p, 0, bits, 55);
    return state;
  }
  while (n >= 64) {
    Transform(state.mCode, p);
    p += 64;
    n -= 64;
  }
  // A tail of exactly 56 bytes takes the length over its 0x80.
  if (n > 0) Finish(state.mCode, p, n, bits, 56);
  return state;
}

}  // namespace

// To digest 100000 bytes in pieces, pass total 100000 each time: Calculate over the first 65536
// leaves a bare state, and Continue over the other 34464 pads it with the full length. The result
// equals that of a single call.
MD5Code MD5::Calculate(const void* bytes, _dword n, _dword total) {
  return EngineDigest(_INITIAL, bytes, n, total);
}

// Each earlier piece must have been a non-zero multiple of 64 bytes, since any other length has
// already mixed padding into the state.
MD5Code MD5::Continue(const MD5Code& state, const void* bytes, _dword n, _dword total) {
  return EngineDigest(state, bytes, n, total);
}

MD5Code MD5::CalculateAnsi(const void* bytes, _dword n, _dword total) {
  MD5Code state = _INITIAL;
  const _byte* p = (const _byte*) bytes;
  _qword bits = (_qword) (total == 0xFFFFFFFF ? n : total) * 8;
  while (n >= 64) {
    Transform(state.mCode, p);
    p += 64;
    n -= 64;
  }
  // Runs even when n is 0, so 64 bytes of input take a second block of padding here, where
  // EngineDigest stops after the first.
  Finish(state.mCode, p, n, bits, 55);
  return state;
}

String MD5Code::ToText() const {
  return StringFormatter::FormatString(L"%.8x%.8x%.8x%.8x", mCode[3], mCode[2], mCode[1], mCode[0]);
}

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
static _dword SwapBytes(_dword w) {
  return (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
}

// Applying it twice gives the digest back, so it also converts from the standard order.
MD5Code MD5Code::ToStandardOrder(const MD5Code& digest) {
  return MD5Code(SwapBytes(digest.mCode[3]), SwapBytes(digest.mCode[2]), SwapBytes(digest.mCode[1]),
                 SwapBytes(digest.mCode[0]));
}

MD5Code MD5Code::FromText(StringPtr text) {
  const wchar_t* t = text.GetData();
  _dword n = text.Length();
  MD5Code code;
  // Groups of 8 from the end; the first group may be shorter.
  wchar_t group[9];
  // For "ab12345678" the first pass takes "12345678" into word 0 and the second takes "ab", giving
  // word 1 the value 0xab. Words not reached keep the 0 of the constructor, so an empty text gives
  // the all-zero code.
  for (int w = 0; w < 4 && n > 0; w++) {
    _dword take = n >= 8 ? 8 : n;
    const wchar_t* from = t + (n - take);
    for (_dword i = 0; i < take; i++) group[i] = from[i];
    group[take] = 0;
    code.mCode[w] = StringFormatter::ParseHex(group);
    n -= take;
  }
  return code;
}

MD5Code MD5Code::FromName(wchar_t* scratch, _dword size, StringPtr name, StringPtr directory) {
  if (name[0] == L'<') {
    // No path is built for this form, so the scratch is emptied rather than left with old text.
    if (scratch && size > 0) scratch[0] = 0;
    return FromText(name.GetData() + 1);
  }
  StringPtr path = StringFormatter::CombinePath(scratch, size, directory, name);
  // Word 0, by which the hash tables place a key, is path.Hash(); word 3 is 0 for every code made
  // from a path.
  return MD5Code(path.Hash(), path.Hash31(), path.HashSum(), 0);
}

}  // namespace Qarno
