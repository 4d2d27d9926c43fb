// Reading the blacklist answer record by record.
#include "Launcher/Loader/BlacklistRecord.h"

namespace Qarno {

bool ReadBlacklistRecord(Buffer& answer, BlacklistRecord& record) {
  if (answer.GetRemain() < 16) return false;
  answer.Read(record.mDigest);
  record.mLength = 0;
  record.mText = String();
  record.mTruncated = false;
  // With fewer than 4 bytes after the digest the length stays 0 and the record still counts.
  if (answer.GetRemain() >= 4) answer.Read(record.mLength);
  if (record.mLength > 0) {
    // Two bytes per character: 0x80000000 characters would double to 0 in 32 bits and pass.
    if ((_qword) record.mLength * 2 > (_qword) answer.GetRemain()) {
      record.mTruncated = true;
    } else {
      answer.ReadWideChars(record.mText, record.mLength);
    }
  }
  return true;
}

}  // namespace Qarno
