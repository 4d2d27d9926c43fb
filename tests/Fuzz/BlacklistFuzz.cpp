// The loader blacklist answer: a run of records {16-byte digest, u32 length
// in UTF-16 characters, text}. Seeds: answers of one and of several
// records, a record without text and one whose length runs past the end.
#include "Common/Buffer.h"
#include "Common/MD5.h"
#include "Fuzz/Fuzz.h"
#include "Launcher/Loader/BlacklistRecord.h"

using namespace Qarno;

namespace {

void Record(std::string& out, _dword seed, const std::u16string& text, _dword length) {
  for (int i = 0; i < 16; ++i) out += (char) (seed * 31 + i);
  out.append((const char*) &length, 4);
  out.append((const char*) text.data(), text.size() * 2);
}

QarnoFuzz::Corpus Seeds() {
  std::string one, several, cut;
  Record(one, 1, u"Illegal loader, see the support page", 36);
  Record(several, 2, u"first", 5);
  Record(several, 3, u"", 0);
  Record(several, 4, u"third record's text", 19);
  Record(cut, 5, u"cut", 40);
  return {one, several, cut};
}

void Run(const _byte* data, size_t size) {
  Buffer answer;
  if (size > 0) answer.Assign(data, (_dword) size, false);
  BlacklistRecord record;
  _dword records = 0;
  while (ReadBlacklistRecord(answer, record)) {
    if (++records > size / 16) QarnoFuzz::Fail("more records than the answer can hold");
    if (record.mTruncated) break;
  }
}

}  // namespace

QARNO_FUZZ_TARGET("blacklist-records", Seeds, Run, 8, QarnoFuzz::_ALLOWANCE);
