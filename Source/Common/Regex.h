// Qarno::Regex - finds a word, or a regular expression, in a text.
//
// Compile builds a pattern from the word and the option bits (boundaries
// of blanks or punctuation around the word, punctuation or blanks between
// its letters, repetition, case-insensitivity) and compiles it; the word
// goes in verbatim, so regular-expression characters keep their meaning.
// Match reports the start and end of each match, with boundary characters
// trimmed off when a boundary option is set. A pattern that does not
// compile leaves no matcher: Match then finds nothing. Nothing is logged.
// Cost: Compile builds the matcher once (one heap object); each Match is a
// backtracking search over the text. Used by one thread at a time.
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class Regex {
 public:
  enum Option {
    _IGNORE_CASE = 0x1,
    _REPEAT = 0x2,
    _BLANK_START = 0x100,
    _BLANK_END = 0x200,
    _BLANK_BETWEEN = 0x400,
    _PUNCT_START = 0x1000,
    _PUNCT_END = 0x2000,
    _PUNCT_BETWEEN = 0x4000,
  };

  explicit Regex(_dword options = 0);
  ~Regex();

  void SetOptions(_dword options) { mOptions = options; }
  _dword GetOptions() const { return mOptions; }

  // Releases any matcher, builds the pattern and compiles it; false when
  // the pattern does not compile.
  bool Compile(StringPtr word);
  // Stores up to `maximum` matches (only the first unless `all`); answers
  // how many were stored.
  _dword Match(StringPtr text, _dword* starts, _dword* ends, _dword maximum, bool all) const;
  void Release();

  // The pattern Compile would build for `word` with these options.
  static String BuildPattern(StringPtr word, _dword options);

 private:
  struct Matcher;
  Matcher* mMatcher;
  _dword mOptions;

  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
};

}  // namespace Qarno
