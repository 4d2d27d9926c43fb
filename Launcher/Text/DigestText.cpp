/*
 * Reads a server's answer as text and compares a digest with it in text form, not as bytes.
 */
#include "Launcher/Text/DigestText.h"

#include "Common/StringEncoding.h"

namespace Qarno {

String ReadDigestText(const Buffer& answer) {
  if (answer.GetSize() == 0) return String();
  wchar_t text[1024];
  StringEncoding::AnsiToUTF16(text, 1024, (const char*) answer.GetBuffer(), (int) answer.GetSize());
  return String(text);
}

bool DigestTextMatches(const MD5Code& digest, StringPtr text) {
  // A default digest is refused before its text is built.
  return digest != MD5Code() && StringPtr(digest.ToText()) == text;
}

}  // namespace Qarno
