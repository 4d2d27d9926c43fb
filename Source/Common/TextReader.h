// Qarno::TextReader - lines and tokens out of a byte buffer.
//
// A Buffer whose bytes are text in one of three encodings, detected before
// the first read from a byte-order mark (FF FE: UTF-16LE, EF BB BF: UTF-8),
// else from the first two bytes (non-zero, zero: UTF-16LE without mark),
// else the system ANSI code page. Scanning runs over 16-bit units in
// UTF-16LE (an odd last byte is ignored) and over bytes otherwise.
//
// Blank text is any run of separators, CR and LF (separators ",;|\t " by
// default). Reads answer true when they produced at least one character; at
// the end of the data they empty the string and answer false; a read that
// finds nothing before the next line break answers false and leaves the
// string as it was.
//
// ReadIniValue finds a key's value in ini-style text ("[section]" headers,
// "key = value" lines, ';' comment lines). Cost: reads scan forward from
// the cursor; each read makes one string (UTF-8 and ANSI runs also one
// temporary conversion block).
#pragma once

#include "Common/Buffer.h"

namespace Qarno {

class TextReader : public Buffer {
 public:
  enum { _ENCODING_UNKNOWN = -1, _ENCODING_ANSI = 0, _ENCODING_UTF16 = 1, _ENCODING_UTF8 = 2 };

  TextReader();
  ~TextReader();

  void SetSeparators(StringPtr separators) { mSeparators.Assign(separators, (_dword) -1); }
  // When 1, skipping blank text stops right after the first line feed.
  void SetOneLineBreak(_byte oneLineBreak) { mOneLineBreak = oneLineBreak; }
  int GetEncoding();

  bool IsEnd();
  // Skips blank text, then reads up to the next CR or LF.
  bool ReadLine(String& line);
  // Skips separators on this line, then reads up to a separator, CR or LF.
  bool ReadToken(String& token);
  // Skips blank text (across lines), then reads one token.
  bool ReadNextToken(String& token);
  // Everything from the cursor (past the mark) to the end.
  bool ReadRest(String& text);
  // The line from the cursor as it stands, up to CR or LF, then past one
  // line break (CR LF, LF or CR). False at the end of the data.
  bool ReadRawLine(String& line);

  // True and the value when `section` (case-insensitive) holds `key`.
  static bool ReadIniValue(TextReader& reader, StringPtr section, StringPtr key, String& value);

 private:
  void Prepare();
  _dword UnitSize() const { return mEncoding == _ENCODING_UTF16 ? 2 : 1; }
  // Offset of the end of the last whole unit.
  _dword End() const;
  _dword UnitAt(_dword offset) const;
  bool IsSeparator(_dword unit) const;
  // Offset after the blank text that starts at `offset` (stopping after
  // the first LF when asked to keep to one line break).
  _dword SkipBlank(_dword offset, bool oneLineBreak) const;
  // Reads from byte offset `start` up to the line's end (and, when asked,
  // the first separator) into `out`; the cursor moves past what was read.
  bool ReadRun(_dword start, bool stopAtSeparators, String& out);
  // Decodes bytes [from, to) into text.
  void Decode(_dword from, _dword to, String& text) const;

  int mEncoding;
  _dword mMarkLength;
  _byte mOneLineBreak;
  String mSeparators;
};

}  // namespace Qarno
