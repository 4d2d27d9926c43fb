/*
 * Exercises the byte buffer's ownership, resizing and cursor, then the text reader that is loaded
 * the same way and works on the same bytes. Load copies a byte string in through Assign, and the
 * reads that follow move one cursor forward, so the order of the calls in a test matters. A read
 * that fails is checked as closely as one that succeeds: the tests look at what becomes of the
 * cursor and of the output string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Buffer.h"
#include "Common/MD5.h"
#include "Common/TextReader.h"

using namespace Qarno;

namespace {
// Built from the stored length, so a null unit inside the string would show up in a comparison
// instead of ending it.
std::wstring Text(const String& s) { return std::wstring(s.GetData(), s.Length()); }

// Copies, because callers often pass a temporary string that is gone once the call returns. A
// failed ASSERT here leaves only this helper; the test itself goes on.
void Load(Buffer& buffer, const std::string& bytes) {
  ASSERT_TRUE(buffer.Assign(bytes.data(), (_dword) bytes.size(), true));
}
}  // namespace

TEST(Buffer, OwnsOrBorrows) {
  _byte bytes[4] = {1, 2, 3, 4};
  Buffer buffer;
  EXPECT_TRUE(buffer.IsOwned());
  EXPECT_EQ(buffer.GetRemain(), 0u);
  buffer.Assign(bytes, 4, false);
  EXPECT_FALSE(buffer.IsOwned());
  EXPECT_EQ(buffer.GetBuffer(), bytes);
  // Releasing a borrowed block must not touch the caller's array, and an empty buffer counts as
  // owning.
  buffer.Release();
  EXPECT_TRUE(buffer.IsOwned());
  EXPECT_EQ(buffer.GetBuffer(), nullptr);
  EXPECT_EQ(bytes[3], 4);

  // Growing a borrowed buffer copies and then owns.
  buffer.Assign(bytes, 4, false);
  buffer.Append(bytes, 2);
  EXPECT_TRUE(buffer.IsOwned());
  EXPECT_EQ(buffer.GetSize(), 6u);
  // The bytes are now 1 2 3 4 1 2: four borrowed, two appended.
  EXPECT_EQ(buffer.GetBuffer()[5], 2);

  // Its own bytes may be assigned back to it, copied or "borrowed".
  buffer.Assign(buffer.GetBuffer() + 2, 3, true);
  // Offset 2, length 3 of 1 2 3 4 1 2 gives 3 4 1. Source and destination are the same block, so
  // releasing it before copying would lose the bytes.
  EXPECT_EQ(buffer.GetSize(), 3u);
  EXPECT_EQ(buffer.GetBuffer()[0], 3);
  buffer.Assign(buffer.GetBuffer() + 1, 2, false);
  // The result is 4 1, still owned although the call asked to borrow: the bytes lie in the
  // buffer's own block.
  EXPECT_TRUE(buffer.IsOwned());
  EXPECT_EQ(buffer.GetBuffer()[1], 1);
}

TEST(Buffer, ResizeKeepsHeadAndCursor) {
  Buffer buffer;
  Load(buffer, "0123456789");
  ASSERT_TRUE(buffer.Seek(8));
  // The cursor at 8 would lie beyond the new size, so it is pulled back to 4. Position 4, the end
  // itself, stays a valid place to seek to.
  buffer.Resize(4);
  EXPECT_EQ(buffer.GetSize(), 4u);
  EXPECT_EQ(std::string((char*) buffer.GetBuffer(), 4), "0123");
  EXPECT_EQ(buffer.GetPosition(), 4u);
  EXPECT_FALSE(buffer.Seek(-1));
  EXPECT_FALSE(buffer.Seek(5));
  EXPECT_TRUE(buffer.Seek(4));
  EXPECT_EQ(buffer.GetRemain(), 0u);
}

TEST(Buffer, FailedReadsLeaveTheCursor) {
  Buffer buffer;
  Load(buffer, std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
  _dword value = 0;
  ASSERT_TRUE(buffer.Read(value));
  // The low byte comes first. Three of the seven bytes are left, too few for another _dword or a
  // digest.
  EXPECT_EQ(value, 0x04030201u);
  EXPECT_FALSE(buffer.Read(value));
  EXPECT_EQ(buffer.GetPosition(), 4u);
  MD5Code code;
  EXPECT_FALSE(buffer.Read(code));
  EXPECT_EQ(buffer.GetPosition(), 4u);

  String text(L"kept");
  // A count read from a file that would wrap 2n in 32 bits must fail.
  const _dword hostile[] = {0x80000001u, 0x80000000u, 0xFFFFFFFFu, 2u};
  // Doubled in 32 bits, 0x80000001 becomes 2 and 0x80000000 becomes 0, which would both seem to
  // fit the three bytes left. The plain 2 needs four bytes and fails without wrapping.
  for (_dword n : hostile) {
    EXPECT_FALSE(buffer.ReadWideChars(text, n)) << n;
    EXPECT_EQ(buffer.GetPosition(), 4u);
  }
  EXPECT_EQ(Text(text), L"kept");
  EXPECT_TRUE(buffer.ReadWideChars(text, 1));
  EXPECT_EQ(text.Length(), 1u);
  EXPECT_EQ(buffer.GetPosition(), 6u);
}

TEST(Buffer, ReadWideStringNeedsItsTerminator) {
  Buffer buffer;
  Load(buffer, std::string("A\0B\0\0\0C\0D\0", 10));
  String text;
  ASSERT_TRUE(buffer.ReadWideString(text));
  EXPECT_EQ(Text(text), L"AB");
  // Two units and the terminator take six bytes. C and D have no terminator after them, so the
  // next read fails and the cursor stays at 6.
  EXPECT_EQ(buffer.GetPosition(), 6u);
  EXPECT_FALSE(buffer.ReadWideString(text));
  EXPECT_EQ(buffer.GetPosition(), 6u);
  // Units at an odd address.
  const char odd[] = "xA\0B\0\0\0";
  // Borrowed on purpose: a copy would start at the beginning of a new block and lose the shift by
  // one byte.
  buffer.Assign(odd + 1, 6, false);
  ASSERT_TRUE(buffer.ReadWideString(text));
  EXPECT_EQ(Text(text), L"AB");
  // An odd byte at the end is no unit.
  Load(buffer, std::string("A\0\0", 3));
  EXPECT_FALSE(buffer.ReadWideString(text));
}

TEST(TextReader, DetectsEncodings) {
  // The byte order mark is split from the text because a hex escape would take the following "a"
  // as another digit. Cases without a mark are told apart by their content, and a mark is not part
  // of the text returned.
  struct {
    std::string bytes;
    int encoding;
    const wchar_t* rest;
  } cases[] = {
      {std::string("\xFF\xFE" "a\0b\0", 6), TextReader::_ENCODING_UTF16, L"ab"},
      {std::string("a\0b\0", 4), TextReader::_ENCODING_UTF16, L"ab"},
      {"\xEF\xBB\xBF" "\xC3\xA9x", TextReader::_ENCODING_UTF8, L"\u00E9x"},
      {"ab", TextReader::_ENCODING_ANSI, L"ab"},
      {"0123456789", TextReader::_ENCODING_ANSI, L"0123456789"},
      // Odd-length UTF-16: the last byte is no unit.
      {std::string("\xFF\xFE" "a\0b", 5), TextReader::_ENCODING_UTF16, L"a"},
  };
  for (auto& c : cases) {
    TextReader reader;
    Load(reader, c.bytes);
    EXPECT_EQ(reader.GetEncoding(), c.encoding);
    String rest;
    EXPECT_TRUE(reader.ReadRest(rest));
    EXPECT_EQ(Text(rest), c.rest);
    EXPECT_FALSE(reader.ReadRest(rest));
  }
}

TEST(TextReader, TokensAndLines) {
  TextReader reader;
  Load(reader, std::string("\xFF\xFE" "a\0,\0b\0\r\0\n\0c\0", 14));
  String token;
  ASSERT_TRUE(reader.ReadToken(token));
  EXPECT_EQ(Text(token), L"a");
  ASSERT_TRUE(reader.ReadToken(token));
  EXPECT_EQ(Text(token), L"b");
  // ReadToken stops at a line break and does not cross it; ReadNextToken does.
  EXPECT_FALSE(reader.ReadToken(token));
  EXPECT_EQ(Text(token), L"b");  // nothing before the line break: left alone
  ASSERT_TRUE(reader.ReadNextToken(token));
  EXPECT_EQ(Text(token), L"c");
  EXPECT_TRUE(reader.IsEnd());
  EXPECT_FALSE(reader.ReadNextToken(token));
  // At the end ReadNextToken empties its output, unlike ReadToken above.
  EXPECT_EQ(Text(token), L"");

  TextReader lines;
  Load(lines, "\r\n\r\n first line\r\nsecond, part\n;;\n");
  String line;
  // Without SetOneLineBreak, empty lines and the leading blank are skipped, and a comma does not
  // end a line.
  ASSERT_TRUE(lines.ReadLine(line));
  EXPECT_EQ(Text(line), L"first line");
  ASSERT_TRUE(lines.ReadLine(line));
  EXPECT_EQ(Text(line), L"second, part");
  // The closing ";;" does not count as a third line.
  EXPECT_TRUE(lines.IsEnd());
  EXPECT_FALSE(lines.ReadLine(line));

  // Keeping to one line break: an empty line is a read of nothing.
  TextReader one;
  one.SetOneLineBreak(1);
  Load(one, "a\n\nb\n\n\n");
  ASSERT_TRUE(one.ReadLine(line));
  EXPECT_EQ(Text(line), L"a");
  EXPECT_FALSE(one.ReadLine(line));  // passes the first LF only
  EXPECT_EQ(Text(line), L"a");
  ASSERT_TRUE(one.ReadLine(line));
  EXPECT_EQ(Text(line), L"b");
  EXPECT_TRUE(one.IsEnd());
}

TEST(TextReader, ReadIniValue) {
  const char* text =
      "; leading comment = no\r\n"
      "[main]\r\n"
      "; name = commented\r\n"
      "name = value\r\n"
      "'quoted key' = \"a b\"\r\n"
      "empty =\r\n"
      "[other]\r\n"
      "name = other\r\n"
      "[main]\r\n"
      "late = x\r\n";
  TextReader reader;
  Load(reader, text);
  String value;
  ASSERT_TRUE(TextReader::ReadIniValue(reader, L"MAIN", L"NAME", value));
  EXPECT_EQ(Text(value), L"value");
  ASSERT_TRUE(TextReader::ReadIniValue(reader, L"main", L"quoted key", value));
  // Quotes around a key are dropped before it is compared, but those around a value are kept.
  EXPECT_EQ(Text(value), L"\"a b\"");
  // A key with nothing after '=' is found with an empty value, which differs from a missing key.
  ASSERT_TRUE(TextReader::ReadIniValue(reader, L"main", L"empty", value));
  EXPECT_EQ(Text(value), L"");
  ASSERT_TRUE(TextReader::ReadIniValue(reader, L"other", L"name", value));
  EXPECT_EQ(Text(value), L"other");
  // Only the first section of a name is searched.
  EXPECT_FALSE(TextReader::ReadIniValue(reader, L"main", L"late", value));
  // Comment lines are never keys.
  value = L"untouched";
  EXPECT_FALSE(TextReader::ReadIniValue(reader, L"main", L"; name", value));
  EXPECT_FALSE(TextReader::ReadIniValue(reader, L"", L"; leading comment", value));
  EXPECT_EQ(Text(value), L"untouched");

  // A line without '=' in the wanted section ends the search.
  Load(reader, "[s]\nbroken line\nkey=1\n");
  // The key does exist, but only after the broken line.
  EXPECT_FALSE(TextReader::ReadIniValue(reader, L"s", L"key", value));
}
