// Qarno::MD5Code and Qarno::MD5 - the engine's 128-bit digest.
//
// MD5Code is four u32 words in MD5 state order (A, B, C, D); in binary it
// is the 16 bytes of an RFC 1321 digest. Its text form prints the words
// from the last to the first with "%.8x", i.e. the 16 bytes reversed, in
// lower-case hex; every stored or published digest text uses that form.
//
// MD5::Calculate is the engine digest: RFC 1321 MD5 except that a block of
// exactly 64 bytes is never followed by padding (so pieces of 64 KiB can be
// chained with Continue) and a tail of exactly 56 bytes takes the length
// straight after the data. It differs from RFC 1321 for non-empty inputs
// whose length is a multiple of 64 or leaves 56 modulo 64, and stored
// digests depend on that. MD5::CalculateAnsi is plain RFC 1321 MD5.
// Cost: one pass, no allocation.
#pragma once

#include "Common/Engine.h"
#include "Common/Hash.h"
#include "Common/String.h"

namespace Qarno {

struct MD5Code {
  _dword mCode[4];

  MD5Code() : mCode{0, 0, 0, 0} {}
  MD5Code(_dword w0, _dword w1, _dword w2, _dword w3) : mCode{w0, w1, w2, w3} {}

  void Clear() { mCode[0] = mCode[1] = mCode[2] = mCode[3] = 0; }
  bool operator==(const MD5Code& other) const {
    return mCode[0] == other.mCode[0] && mCode[1] == other.mCode[1] &&
           mCode[2] == other.mCode[2] && mCode[3] == other.mCode[3];
  }
  bool operator!=(const MD5Code& other) const { return !(*this == other); }

  // "%.8x%.8x%.8x%.8x" over words 3, 2, 1, 0.
  String ToText() const;
  // The words in reverse order, each byte-swapped: ToText of the result
  // prints the 16 digest bytes in their standard order (the form other
  // systems print an MD5 in).
  static MD5Code ToStandardOrder(const MD5Code& digest);
  // Inverse of ToText; shorter texts fill the low words first, characters
  // before the last 32 are ignored, a non-hex character ends its group.
  static MD5Code FromText(StringPtr text);
  // The resource code of a name: FromText of what follows a leading '<', else
  // the three case-insensitive hashes of the name's path key under
  // `directory` (built in `scratch`, which holds `size` characters).
  static MD5Code FromName(wchar_t* scratch, _dword size, StringPtr name, StringPtr directory);
  template <_dword N>
  static MD5Code FromName(wchar_t (&scratch)[N], StringPtr name, StringPtr directory) {
    return FromName(scratch, N, name, directory);
  }
};

// Digest keys of the engine's hash tables hash by word 0.
template <>
struct HashKey<MD5Code> {
  static _dword Of(const MD5Code& key) { return key.mCode[0]; }
};

namespace MD5 {
// The engine digest of n bytes; `total`, unless -1, is the message length
// written into the length field (for digesting in pieces).
MD5Code Calculate(const void* bytes, _dword n, _dword total = 0xFFFFFFFF);
// The same computation continued from `state` (pieces of multiples of 64
// bytes leave the state unpadded).
MD5Code Continue(const MD5Code& state, const void* bytes, _dword n, _dword total = 0xFFFFFFFF);
// RFC 1321 MD5 of n bytes; `total` as above.
MD5Code CalculateAnsi(const void* bytes, _dword n, _dword total = 0xFFFFFFFF);
}  // namespace MD5

}  // namespace Qarno
