// The hash pack's scramblers: the key byte of an item record, and the key
// of the pack data scrambling derived from the manager's pack key text.
//
// A record is XORed byte by byte with RecordKeyByte(72 x index). Pack data
// are scrambled with Encryption::ScrambleWords under the MD5 of the 16-byte
// key stream of the pack key (MakeKeyStream); only while a pack key is set.
// The constant and the table are part of the file format: never change them.
#pragma once

#include "Common/Engine.h"
#include "Common/MD5.h"
#include "Common/String.h"

namespace Qarno {

// The four bytes of the record's offset in the item table, summed with the
// format's constant; the low 8 bits.
_byte RecordKeyByte(_dword recordOffset);
// XORs n bytes with one key byte.
void ScrambleBytes(void* bytes, _dword n, _byte key);

// 16 bytes from the key text; false (nothing written) for an empty text.
bool MakeKeyStream(StringPtr key, _byte stream[16]);

namespace PackScramble {
// The data scrambling key of the current manager's pack key; false when
// there is no manager or its key is empty (data stored plain).
bool GetDataKey(MD5Code& key);
}  // namespace PackScramble

}  // namespace Qarno
