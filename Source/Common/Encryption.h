// Qarno::Encryption - the engine's data scramblers.
//
// ScrambleWords: keyed by a 128-bit MD5Code; the whole is cut into 8-byte
// blocks at offsets that are multiples of 8, and bytes 0-3 of block b are
// XORed with the little-endian bytes of key word K[b mod 4]; bytes 4-7 stay.
// Any stretch of the whole can be (un)scrambled on its own by giving its
// offset; applying it twice restores the data. Cost: one pass in place.
#pragma once

#include "Common/Engine.h"
#include "Common/MD5.h"

namespace Qarno {
namespace Encryption {

void ScrambleWords(void* data, _dword n, const MD5Code& key, _dword offset);

}  // namespace Encryption
}  // namespace Qarno
