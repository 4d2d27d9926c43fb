// The new build's digest text as the server sends it, and the match rule
// of the check stage. Seeds: a 32-digit text, one of 31 and 33 digits, 32
// zeros, and an HTML error page.
#include "Common/Buffer.h"
#include "Common/MD5.h"
#include "Fuzz/Fuzz.h"
#include "Launcher/Text/DigestText.h"

using namespace Qarno;

namespace {

const MD5Code _DIGEST(0x01234567, 0x89abcdef, 0xfedcba98, 0x76543210);

QarnoFuzz::Corpus Seeds() {
  String text = _DIGEST.ToText();
  std::string digits(text.GetData(), text.GetData() + text.Length());
  return {digits, digits.substr(1), digits + "0", std::string(32, '0'),
          "<html><body>502 Bad Gateway</body></html>\r\n"};
}

void Run(const _byte* data, size_t size) {
  Buffer answer;
  if (size > 0) answer.Assign(data, (_dword) size, false);
  String text = ReadDigestText(answer);
  if (text.Length() > 1023) QarnoFuzz::Fail("digest text over 1023 characters");
  if (DigestTextMatches(MD5Code(), text)) QarnoFuzz::Fail("the all-zero digest matched");
  if (DigestTextMatches(_DIGEST, text) && (text.Length() != 32 || text != _DIGEST.ToText()))
    QarnoFuzz::Fail("a digest matched a text that is not its own");
}

}  // namespace

QARNO_FUZZ_TARGET("digest-text", Seeds, Run, 4, QarnoFuzz::_ALLOWANCE);
