// The matcher is std::wregex (ECMAScript grammar). This file alone is built
// with exceptions: the standard library reports a bad pattern, and an
// over-complex search, by throwing, and every such exception is caught here
// and turned into "no matcher" or "no further match"; none leaves the file.
//
// Successive matches are found with std::wcregex_iterator, which continues
// after the previous match with the previous character available (so "^"
// does not match again at the continuation point) and steps past an empty
// match instead of finding it again.
#include "Common/Regex.h"

#include <new>
#include <regex>

#include "Common/StringFormatter.h"

namespace Qarno {

struct Regex::Matcher {
  std::wregex mExpression;
};

namespace {

// Slash, backslash, bullet, middle dot, . , : ; " ' ~ ! @ # $ % ^ * ?, the
// range + to =, bar, tab, blank, < >, ( ), [ ], { } and the digits.
const wchar_t _PUNCTUATION[] =
    L"[/\\\\\u2022\u00B7.,:;\"'~!@#$%\\^*?+-=|\t <>()\\[\\]{}0-9]";
const wchar_t _BLANK_PATTERN[] = L"[ \t]";

// Tab and 0x20-0x25, 0x27-0x40, 0x5B-0x5E, 0x7B-0x7E.
bool IsBoundary(wchar_t ch) {
  return ch == L'\t' || (ch >= 0x20 && ch <= 0x25) || (ch >= 0x27 && ch <= 0x40) ||
         (ch >= 0x5B && ch <= 0x5E) || (ch >= 0x7B && ch <= 0x7E);
}

}  // namespace

Regex::Regex(_dword options) : mMatcher(_null), mOptions(options) {}

Regex::~Regex() { Release(); }

void Regex::Release() {
  delete mMatcher;
  mMatcher = _null;
}

String Regex::BuildPattern(StringPtr word, _dword options) {
  String pattern;
  if (options & _PUNCT_START) {
    String boundary = String(L"(^|") + _PUNCTUATION + L")";
    pattern += StringFormatter::FormatString(L"%ls+", boundary.GetData());
  } else if (options & _BLANK_START) {
    pattern += StringFormatter::FormatString(L"%ls+", L"(^|[ \t])");
  }
  if (options & _REPEAT) pattern += L"(";
  _dword length = word.Length();
  if ((options & _PUNCT_BETWEEN) && length > 0) {
    for (_dword i = 0; i + 1 < length; i++)
      pattern += StringFormatter::FormatString(L"%lc%ls*", word[i], _PUNCTUATION);
    pattern.InsertChar(pattern.Length(), word[length - 1]);
  } else if ((options & _BLANK_BETWEEN) && length > 0) {
    // Blanks or tabs may stand between the word's characters.
    for (_dword i = 0; i + 1 < length; i++)
      pattern += StringFormatter::FormatString(L"%lc%ls*", word[i], _BLANK_PATTERN);
    pattern.InsertChar(pattern.Length(), word[length - 1]);
  } else {
    pattern += word.GetData();
  }
  if (options & _REPEAT) pattern += L")+";
  if (options & _PUNCT_END) {
    String boundary = String(L"($|") + _PUNCTUATION + L")";
    pattern += StringFormatter::FormatString(L"%ls+", boundary.GetData());
  } else if (options & _BLANK_END) {
    pattern += StringFormatter::FormatString(L"%ls+", L"($|[ \t])");
  }
  return pattern;
}

bool Regex::Compile(StringPtr word) {
  Release();
  String pattern = BuildPattern(word, mOptions);
  std::regex_constants::syntax_option_type flags = std::regex_constants::ECMAScript;
  if (mOptions & _IGNORE_CASE) flags |= std::regex_constants::icase;
  try {
    Matcher* matcher = new Matcher{std::wregex(pattern.GetData(), pattern.Length(), flags)};
    mMatcher = matcher;
  } catch (...) {
    mMatcher = _null;
  }
  return mMatcher != _null;
}

_dword Regex::Match(StringPtr text, _dword* starts, _dword* ends, _dword maximum, bool all) const {
  if (mMatcher == _null || starts == _null || ends == _null || maximum == 0) return 0;
  const wchar_t* begin = text.GetData();
  const wchar_t* end = begin + text.Length();
  bool trimStart = (mOptions & (_BLANK_START | _PUNCT_START)) != 0;
  bool trimEnd = (mOptions & (_BLANK_END | _PUNCT_END)) != 0;
  _dword stored = 0;
  try {
    std::wcregex_iterator it(begin, end, mMatcher->mExpression), last;
    for (; it != last && stored < maximum; ++it) {
      _dword s = (_dword) it->position(0);
      _dword e = s + (_dword) it->length(0);
      if (trimStart)
        while (s < e && IsBoundary(begin[s])) s++;
      if (trimEnd)
        while (s < e && IsBoundary(begin[e - 1])) e--;
      starts[stored] = s;
      ends[stored] = e;
      stored++;
      if (!all) break;
    }
  } catch (...) {
    // A search the library gives up on ends the list here.
  }
  return stored;
}

}  // namespace Qarno
