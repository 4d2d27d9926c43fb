// Qarno::ReadBlacklistRecord - one record of the loader blacklist answer.
//
// The answer the blacklist service sends is a run of records {16-byte
// digest, u32 length in UTF-16 characters, text}. A length that claims more
// than the bytes left marks the record as cut short (its text stays empty)
// and the reader should stop there; the length is compared in 64 bits, so
// no value can wrap the check. Cost: one string per record with text.
#pragma once

#include "Common/Buffer.h"
#include "Common/MD5.h"
#include "Common/String.h"

namespace Qarno {

struct BlacklistRecord {
  MD5Code mDigest;
  // The record's own message; empty when it has none or is cut short.
  String mText;
  // The length field in characters, as sent.
  _dword mLength;
  bool mTruncated;
};

// Reads the record at the cursor of `answer`; false (nothing read) when
// fewer than 16 bytes are left.
bool ReadBlacklistRecord(Buffer& answer, BlacklistRecord& record);

}  // namespace Qarno
