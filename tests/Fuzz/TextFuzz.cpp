// The byte buffer's field reads and the text reader, over the same bytes.
// Buffer: a walk of dword, digest, counted and zero-ended UTF-16 reads
// chosen by the data itself. Text reader: lines, tokens, raw lines and the
// ini lookup, in each encoding it detects. Seeds: ini text in UTF-16 with
// and without a byte-order mark, UTF-8 with one, ANSI, and a record of
// counted wide texts.
#include <string.h>

#include "Common/MD5.h"
#include "Common/TextReader.h"
#include "Fuzz/Fuzz.h"

using namespace Qarno;

namespace {

const char _INI[] =
    "; launcher settings\r\n[Main]\r\nserver = 127.0.0.1\r\nport=8080\r\n\r\n[Skin]\nname = blue;red|green\tgrey\n"
    "key with spaces = a value , with separators\rlast";

std::string Utf16(const std::string& text, bool mark) {
  std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

QarnoFuzz::Corpus Seeds() {
  std::string record;
  _dword n = 5;
  record.append((const char*) &n, 4);
  record += Utf16("hello", false);
  record.append(16, '\x5A');
  record += Utf16("zero-ended", false);
  record.append(2, '\0');
  return {Utf16(_INI, true), Utf16(_INI, false), "\xEF\xBB\xBF" + std::string(_INI) + " \xC3\xA9t\xC3\xA9",
          std::string(_INI) + " \xE9", record};
}

// A read that answers true has moved the cursor.
void CheckMoved(const Buffer& buffer, _dword before, bool produced) {
  if (produced && buffer.GetPosition() == before) QarnoFuzz::Fail("a read answered true and moved nothing");
  if (buffer.GetPosition() > buffer.GetSize()) QarnoFuzz::Fail("cursor past the end");
}

void Fields(const _byte* data, size_t size) {
  Buffer buffer;
  if (size > 0) buffer.Assign(data, (_dword) size, false);
  String text;
  for (int step = 0; buffer.GetRemain() > 0 && step < 1000; ++step) {
    _dword before = buffer.GetPosition(), value = 0;
    bool produced = false;
    switch (data[before] % 4) {
      case 0:
        produced = buffer.Read(value) && buffer.ReadWideChars(text, value);
        break;
      case 1: {
        MD5Code code;
        produced = buffer.Read(code);
        break;
      }
      case 2:
        produced = buffer.ReadWideString(text);
        break;
      default:
        produced = buffer.Read(value);
        break;
    }
    CheckMoved(buffer, before, produced);
    if (buffer.GetPosition() == before && !buffer.Seek((int) before + 1)) break;
  }
}

// Every read until the end; a read that fails without moving skips a byte
// so that each form is tried on each line.
void Reads(TextReader& reader, bool (TextReader::*read)(String&)) {
  reader.Seek(0);
  String out;
  for (int step = 0; !reader.IsEnd() && step < 20000; ++step) {
    _dword before = reader.GetPosition();
    bool produced = (reader.*read)(out);
    CheckMoved(reader, before, produced);
    if (reader.GetPosition() == before && !reader.Seek((int) before + 1)) break;
  }
}

void Text(const _byte* data, size_t size) {
  TextReader reader;
  if (size > 0) reader.Assign(data, (_dword) size, false);
  reader.GetEncoding();
  Reads(reader, &TextReader::ReadLine);
  Reads(reader, &TextReader::ReadToken);
  Reads(reader, &TextReader::ReadNextToken);
  Reads(reader, &TextReader::ReadRawLine);
  reader.Seek(0);
  String rest, value;
  reader.ReadRest(rest);
  reader.Seek(0);
  TextReader::ReadIniValue(reader, L"skin", L"name", value);
  reader.SetOneLineBreak(1);
  reader.SetSeparators(L"=");
  Reads(reader, &TextReader::ReadNextToken);
}

}  // namespace

QARNO_FUZZ_TARGET("buffer-fields", Seeds, Fields, 16, QarnoFuzz::_ALLOWANCE);
QARNO_FUZZ_TARGET("text-reader", Seeds, Text, 16, QarnoFuzz::_ALLOWANCE);
