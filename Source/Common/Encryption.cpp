/*
 * XORs bytes in place by their position in the whole: position 9 takes bits 8-15 of key word 1.
 */
#include "Common/Encryption.h"

namespace Qarno {

void Encryption::ScrambleWords(void* data, _dword n, const MD5Code& key, _dword offset) {
  _byte* bytes = (_byte*) data;
  for (_dword i = 0; i < n; i++) {
    _dword p = offset + i;
    _dword inBlock = p & 7;
    if (inBlock < 4) bytes[i] ^= (_byte) (key.mCode[(p >> 3) & 3] >> (8 * inBlock));
  }
}

}  // namespace Qarno
