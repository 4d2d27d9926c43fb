// Offsets, not pointers, walk the data: every scan is bounded by End(), so
// odd-length UTF-16 and truncated multi-byte text never read past the data.
#include "Common/TextReader.h"

#include "Common/StringEncoding.h"

namespace Qarno {

// The encoding stays unknown until the first read calls Prepare, because no data is present yet.
TextReader::TextReader()
    : mEncoding(_ENCODING_UNKNOWN), mMarkLength(0), mOneLineBreak(0), mSeparators(L",;|\t ") {}

TextReader::~TextReader() {}

int TextReader::GetEncoding() {
  Prepare();
  return mEncoding;
}

// Each read calls this before it looks at the cursor. The encoding is detected once and then kept,
// while the cursor test runs each time, so a Seek(0) also lands past the mark.
void TextReader::Prepare() {
  if (mData == _null) return;
  if (mEncoding == _ENCODING_UNKNOWN) {
    if (mSize >= 2 && mData[0] == 0xFF && mData[1] == 0xFE) {
      mEncoding = _ENCODING_UTF16;
      mMarkLength = 2;
    } else if (mSize >= 3 && mData[0] == 0xEF && mData[1] == 0xBB && mData[2] == 0xBF) {
      mEncoding = _ENCODING_UTF8;
      mMarkLength = 3;
    } else if (mSize >= 2 && mData[0] != 0 && mData[1] == 0) {
      // Text without a mark counts as UTF-16 when its first character is below 0x100, as in 41 00.
      // UTF-8 without a mark falls through to ANSI.
      mEncoding = _ENCODING_UTF16;
      mMarkLength = 0;
    } else {
      mEncoding = _ENCODING_ANSI;
      mMarkLength = 0;
    }
  }
  if (GetPosition() < mMarkLength) mCursor = mData + mMarkLength;
}

_dword TextReader::End() const {
  // Drops a lone last byte counted from the mark: size 7 with a mark of 2 gives 7 - 1 = 6.
  return mEncoding == _ENCODING_UTF16 ? mSize - (mSize - mMarkLength) % 2 : mSize;
}

_dword TextReader::UnitAt(_dword offset) const {
  // Low byte first: 41 00 gives 0x41. It reads two bytes, so callers first check that a whole unit
  // lies before End().
  if (mEncoding == _ENCODING_UTF16) return mData[offset] | (mData[offset + 1] << 8);
  return mData[offset];
}

bool TextReader::IsSeparator(_dword unit) const {
  // In UTF-8 and ANSI a unit is one byte, so only ASCII separators match reliably there.
  return unit != 0 && mSeparators.FindChar((wchar_t) unit) >= 0;
}

_dword TextReader::SkipBlank(_dword offset, bool oneLineBreak) const {
  _dword end = End(), step = UnitSize();
  while (offset + step <= end) {
    _dword unit = UnitAt(offset);
    if (unit != '\r' && unit != '\n' && !IsSeparator(unit)) break;
    offset += step;
    // Stopping on LF and not on CR takes a CR LF pair as one break: from the start of ",\r\n\r\nx"
    // the answer is offset 3.
    if (unit == '\n' && oneLineBreak) break;
  }
  return offset;
}

void TextReader::Decode(_dword from, _dword to, String& text) const {
  _dword bytes = to - from;
  if (bytes == 0) {
    text.Assign(StringPtr(), 0);
    return;
  }
  if (mEncoding == _ENCODING_UTF16) {
    AssignUnits(text, mData + from, bytes / 2);
    return;
  }
  // A null destination makes the coder allocate the block, which is released below once the text
  // is assigned.
  wchar_t* wide = mEncoding == _ENCODING_UTF8
                      ? StringEncoding::UTF8ToUTF16(_null, 0, (const char*) mData + from, (int) bytes)
                      : StringEncoding::AnsiToUTF16(_null, 0, (const char*) mData + from, (int) bytes);
  text.Assign(StringPtr(wide), (_dword) -1);
  delete[] wide;
}

bool TextReader::IsEnd() {
  if (mData == _null) return true;
  Prepare();
  // Looks past trailing blanks without moving the cursor over them, so data that holds only blanks
  // counts as ended.
  return SkipBlank(GetPosition(), false) + UnitSize() > End();
}

bool TextReader::ReadLine(String& line) {
  if (mData == _null) {
    line.Assign(StringPtr(), 0);
    return false;
  }
  Prepare();
  return ReadRun(SkipBlank(GetPosition(), mOneLineBreak != 0), false, line);
}

bool TextReader::ReadToken(String& token) {
  if (mData == _null) {
    token.Assign(StringPtr(), 0);
    return false;
  }
  Prepare();
  _dword end = End(), step = UnitSize();
  _dword start = GetPosition();
  while (start + step <= end && IsSeparator(UnitAt(start))) start += step;
  // Line breaks are not skipped. In "a, b\r\nc" the calls give a, then b, then false at the CR
  // until a read that crosses lines is used.
  return ReadRun(start, true, token);
}

bool TextReader::ReadRun(_dword start, bool stopAtSeparators, String& out) {
  _dword end = End(), step = UnitSize();
  // Set before any test, so the skipped blanks stay consumed even when nothing is read.
  mCursor = mData + start;
  if (start + step > end) {
    out.Assign(StringPtr(), 0);
    return false;
  }
  _dword stop = start;
  while (stop + step <= end) {
    _dword unit = UnitAt(stop);
    if (unit == '\r' || unit == '\n' || (stopAtSeparators && IsSeparator(unit))) break;
    stop += step;
  }
  // Stopped at once by a line break: out is left untouched, unlike at the end of the data, where
  // it is emptied.
  if (stop == start) return false;
  Decode(start, stop, out);
  // The cursor rests on the separator or break that ended the run; the next read has to skip it.
  mCursor = mData + stop;
  return true;
}

bool TextReader::ReadNextToken(String& token) {
  if (mData == _null) {
    token.Assign(StringPtr(), 0);
    return false;
  }
  Prepare();
  mCursor = mData + SkipBlank(GetPosition(), mOneLineBreak != 0);
  // With one line break per skip, an empty line leaves the cursor on its own break, and ReadToken
  // answers false for it.
  return ReadToken(token);
}

bool TextReader::ReadRest(String& text) {
  if (mData == _null) {
    text.Assign(StringPtr(), 0);
    return false;
  }
  Prepare();
  _dword start = GetPosition(), end = End();
  if (start >= end) {
    text.Assign(StringPtr(), 0);
    mCursor = mData + mSize;
    return false;
  }
  Decode(start, end, text);
  mCursor = mData + mSize;
  // Bytes can decode to nothing, so the length decides and not the number of bytes.
  return text.Length() > 0;
}

bool TextReader::ReadRawLine(String& line) {
  if (mData == _null) {
    line.Assign(StringPtr(), 0);
    return false;
  }
  Prepare();
  _dword end = End(), step = UnitSize();
  _dword start = GetPosition();
  if (start + step > end) {
    line.Assign(StringPtr(), 0);
    return false;
  }
  _dword stop = start;
  while (stop + step <= end) {
    _dword unit = UnitAt(stop);
    if (unit == '\r' || unit == '\n') break;
    stop += step;
  }
  // An empty line is a success here: "a\n\nb" gives "a", "" and "b". A final break adds no further
  // line.
  Decode(start, stop, line);
  _dword next = stop;
  if (next + step <= end && UnitAt(next) == '\r') next += step;
  if (next + step <= end && UnitAt(next) == '\n') next += step;
  mCursor = mData + next;
  return true;
}

bool TextReader::ReadIniValue(TextReader& reader, StringPtr section, StringPtr key, String& value) {
  const wchar_t* _LINE_TRIM = L" \t\r\n";
  const wchar_t* _BLANKS = L" \t";
  // The search starts from the top on each call and leaves the reader's cursor wherever it
  // stopped. value is written only on success.
  reader.Seek(0);
  bool inSection = false;
  String line;
  // Raw lines: the token reader would skip a leading ';' as a separator
  // and so read comment lines as keys.
  while (reader.ReadRawLine(line)) {
    line.Trim(_LINE_TRIM);
    if (line.Length() == 0 || line.GetData()[0] == L';') continue;
    const wchar_t* text = line.GetData();
    _dword length = line.Length();
    if (text[0] == L'[' && text[length - 1] == L']') {
      // The next header ends the search, so only the first section of that name is looked at.
      if (inSection) return false;
      String name = line.SubString(1, length >= 2 ? length - 2 : 0);
      inSection = name.Equals(section);
      continue;
    }
    if (!inSection) continue;

    String name, rest;
    if (text[0] == L'"' || text[0] == L'\'') {
      int close = StringPtr(text + 1).FindChar(text[0]);
      // Inside the section, a line without its closing quote or its '=' ends the whole search.
      if (close < 0) return false;
      name = line.SubString(1, (_dword) close);
      // close counts from the character after the opening quote. For "my key" = 5 it is 6, so the
      // name is six characters from index 1 and the rest starts at 8.
      rest = line.SubString((_dword) close + 2, (_dword) -1);
      rest.TrimLeft(_BLANKS);
      if (!rest.StartsWithChar(L'=')) return false;
    } else {
      int equals = line.FindChar(L'=');
      if (equals < 0) return false;
      name = line.SubString(0, (_dword) equals);
      name.TrimRight(_BLANKS);
      // Keeps the '=' so that both branches hand over a rest that begins with it.
      rest = line.SubString((_dword) equals, (_dword) -1);
    }
    if (name.Equals(key)) {
      rest.TrimLeftChar(L'=');
      rest.Trim(_BLANKS);
      value = rest;
      return true;
    }
  }
  return false;
}

}  // namespace Qarno
