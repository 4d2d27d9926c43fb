#include "Launcher/Text/UrlText.h"

#include "Common/Array.h"
#include "Common/Regex.h"
#include "Common/StringFormatter.h"

namespace Qarno {

// The key with every ASCII character that is not a letter, digit or
// underscore escaped, so that it stands for itself in the pattern.
static String EscapeKey(StringPtr key) {
  String escaped;
  for (_dword i = 0; key[i] != 0; ++i) {
    wchar_t ch = key[i];
    bool word = (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') || (ch >= L'0' && ch <= L'9') ||
                ch == L'_' || ch > 0x7F;
    if (!word) escaped.InsertChar(escaped.Length(), L'\\');
    escaped.InsertChar(escaped.Length(), ch);
  }
  return escaped;
}

static bool IsWordChar(wchar_t ch) {
  return (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') || (ch >= L'0' && ch <= L'9') || ch == L'_';
}

static bool FindParam(StringPtr text, StringPtr key, String& value) {
  if (key.Length() == 0) return false;
  Regex regex;
  // A parameter boundary before the key: "zone" must not match "subzone=1".
  String word = StringFormatter::FormatString(L"(?:^|[?&])%ls=\\w+", EscapeKey(key).GetData());
  if (!regex.Compile(word)) return false;
  _dword start = 0, end = 0;
  if (regex.Match(text, &start, &end, 1, false) == 0) return false;
  // The value is the run of word characters that ends the match.
  _dword from = end;
  while (from > start && IsWordChar(text[from - 1])) --from;
  value = String(text.GetData() + from, end - from);
  return true;
}

String FindURLParam(StringPtr text, StringPtr key, StringPtr altKey) {
  String value;
  if (FindParam(text, key, value) || FindParam(text, altKey, value)) return value;
  return String();
}

String GetHostOfURL(StringPtr url) {
  String text(url.GetData());
  text.Trim(L" \t");
  if (text.Length() == 0) return String();
  // Only the scheme is skipped: a host may itself begin with "http".
  int scheme = text.FindString(L"://");
  if (scheme >= 0 && text.FindChar(L'/') > scheme) text = text.SubString((_dword) scheme + 3, (_dword) -1);
  Array<String> pieces;
  StringFormatter::SplitString(text, pieces, L"/", L" \t");
  for (_dword i = 0; i < pieces.Length(); ++i) {
    if (pieces[i].Length() != 0) return pieces[i].LeftOfColon();
  }
  return String();
}

}  // namespace Qarno
