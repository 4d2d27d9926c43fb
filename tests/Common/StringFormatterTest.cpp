/*
 * Checks printf-style formatting, number parsing, path handling and text splitting, mostly through
 * tables of inputs and expected texts. The Text helpers copy results into std::wstring so that
 * they compare by content: the String form uses the stored length, the StringPtr form stops at the
 * terminator. Misuse is checked through a LogCapture, which has to exist before the call that
 * reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/LogCapture.h"
#include "Common/StringFormatter.h"

using namespace Qarno;
using namespace Qarno::StringFormatter;

namespace {
std::wstring Text(const String& s) { return std::wstring(s.GetData(), s.Length()); }
std::wstring Text(StringPtr s) { return std::wstring(s.GetData()); }
}  // namespace

TEST(StringFormatter, FormatsWideAndNarrowArgumentsAndCuts) {
  // Wide texts and characters need %ls / %lc under the C99 rules.
  EXPECT_EQ(Text(FormatString(L"%ls=%d;%lc;%.8x", L"key", -5, L'\u4E2D', 0x1Fu)),
            L"key=-5;\u4E2D;0000001f");
  EXPECT_EQ(Text(FormatString(L"%ls+", L"(^|[ \t])")), L"(^|[ \t])+");
  EXPECT_EQ(Text(FormatHex(0xABCDEF)), L"00abcdef");
  // Pointers are always eight upper-case digits; "%%p" stays a literal.
  EXPECT_EQ(Text(FormatString(L"table: 0x%p %%p %ls", (void*) 0xabc, L"x")), L"table: 0x00000ABC %p x");
  EXPECT_EQ(Text(FormatString(L"%p", (void*) 0xDEADbeef)), L"DEADBEEF");

  // The result holds at most 8191 characters, so the last 809 of the 9000 are dropped without
  // failing the call.
  std::wstring big(9000, L'x');
  EXPECT_EQ(FormatString(L"%ls", big.c_str()).Length(), 8191u);

  wchar_t buffer[6];
  EXPECT_EQ(Text(FormatBuffer(buffer, 6, L"%d", 1234567)), L"12345");
  QarnoTest::LogCapture log;
  FormatBuffer(buffer, 0, L"x");
  ASSERT_EQ(log.error.lines.size(), 1u);
  EXPECT_TRUE(QarnoTest::IsAssertReport(log.error.lines[0], L"buffer != _null && length != 0 && format != _null",
                                        L"Source/Common/StringFormatter", 53));
}

TEST(StringFormatter, ParsesNumbersLikeTheRuntime) {
  EXPECT_EQ(ParseHex(L"  1f"), 0x1Fu);
  EXPECT_EQ(ParseHex(L"FFFFFFFF"), 0xFFFFFFFFu);
  // Parsing stops at the first character that is not a digit; with no digits before it the result
  // is 0.
  EXPECT_EQ(ParseHex(L"12zz"), 0x12u);
  EXPECT_EQ(ParseHex(L"zz"), 0u);
  EXPECT_EQ(ParseDecimal(L" 42abc"), 42u);
  EXPECT_EQ(ParseDecimal(L""), 0u);
}

TEST(StringFormatter, PathParts) {
  // The second argument keeps the extension and the third keeps the folder part. Only the last dot
  // after the last separator starts an extension, so dir.old\file has none and file.tar.gz loses
  // just gz.
  EXPECT_EQ(Text(GetFileName(L"D:\\dir\\file.txt", false, false)), L"file");
  EXPECT_EQ(Text(GetFileName(L"D:\\dir\\file.txt", true, false)), L"file.txt");
  EXPECT_EQ(Text(GetFileName(L"dir.old\\file", false, false)), L"file");
  EXPECT_EQ(Text(GetFileName(L"file.tar.gz", false, false)), L"file.tar");
  EXPECT_EQ(Text(GetFileName(L"a/b.c", false, true)), L"a/b");
  EXPECT_EQ(Text(GetFileName(L"http:x", true, false)), L"x");
  EXPECT_EQ(Text(GetPathName(L"D:\\a\\b.txt", true)), L"D:\\a");
  // With false the result here ends before the first backslash, not the last.
  EXPECT_EQ(Text(GetPathName(L"D:\\a\\b.txt", false)), L"D:");
  EXPECT_EQ(Text(GetPathName(L"name.txt", true)), L"");
  EXPECT_EQ(Text(GetExtension(L"archive.tar.gz")), L"gz");
  EXPECT_EQ(Text(RemoveExtension(L"archive.tar.gz")), L"archive.tar");
  EXPECT_EQ(Text(GetExtension(L"README")), L"");
  EXPECT_EQ(Text(RemoveExtension(L"README")), L"README");

  struct {
    const wchar_t* path;
    bool full;
  } full[] = {{L"D:\\x", true}, {L"d:y", true}, {L"\\\\server\\share", true},
              {L"\\x", false}, {L"x", false},   {L"", false}, {L"1:", false}};
  for (auto& c : full) EXPECT_EQ(IsFullPath(c.path), c.full) << Text(StringPtr(c.path));
}

TEST(StringFormatter, PathKeys) {
  wchar_t buffer[260];
  // Keys come out in lower case with backslashes. Sub/../File.TXT loses Sub together with the ..
  // that follows it, and a name with its own drive discards the folder.
  struct {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* key;
  } combined[] = {
      {L"Data", L"Sub/../File.TXT", L"data\\file.txt"},
      {L"Data", L"D:\\Abs.txt", L"d:\\abs.txt"},
      {L".", L"Name.TXT", L"name.txt"},
      {L"", L"a/./b", L"a\\b"},
  };
  for (auto& c : combined) EXPECT_EQ(Text(CombinePath(buffer, c.folder, c.name)), c.key) << c.name;

  struct {
    const wchar_t* path;
    const wchar_t* key;
  } keys[] = {
      {L"HTTP://Host:81/a/b.txt", L"host#81#a#b.txt"},
      {L"a\\b\\c\\..\\..\\d", L"a\\d"},
      {L"a\\..\\..\\b", L"b"},
      {L".\\x\\..\\y", L".\\x\\..\\y"},
      {L"a\\b\\.\\..\\c", L"a\\c"},
      {L"what?\\x", L"what?\\x"},  // nothing removed: its own '?' stays
  };
  for (auto& c : keys) EXPECT_EQ(Text(NormalizeLowerPath(buffer, c.path)), c.key) << c.path;

  EXPECT_EQ(Text(NormalizePath(buffer, L".\\Dir\\Sub\\\\")), L"dir\\sub");
  EXPECT_EQ(Text(NormalizePath(buffer, L"A/B/")), L"a\\b");
}

TEST(StringFormatter, PathBuffersAreNeverOverrun) {
  wchar_t small[8];
  small[7] = 0x5555;
  EXPECT_EQ(Text(CombinePath(small, 7, L"folder", L"name")), L"");  // 11 characters refused
  EXPECT_EQ(small[7], 0x5555);
  EXPECT_EQ(Text(CombinePath(small, 7, L"ab", L"cd")), L"ab\\cd");
  // Three characters need four units with the terminator, so a size of 3 yields an empty text and
  // 4 succeeds.
  EXPECT_EQ(Text(NormalizeLowerPath(small, 3, L"abc")), L"");
  EXPECT_EQ(Text(NormalizePath(small, 4, L"abc")), L"abc");
}

namespace {
std::vector<std::wstring> Pieces(const Array<String>& array) {
  std::vector<std::wstring> out;
  for (_dword i = 0; i < array.Length(); i++) out.push_back(Text(array[i]));
  return out;
}
}  // namespace

TEST(StringFormatter, SplitString) {
  using V = std::vector<std::wstring>;
  // Empty pieces between or after dividers are kept, so a,b, gives three pieces. An empty text
  // still gives one empty piece, but a text made only of trim characters gives none.
  struct {
    const wchar_t* text;
    const wchar_t* dividers;
    const wchar_t* trim;
    V pieces;
  } cases[] = {
      {L"a,,b", L",", L" ", V{L"a", L"", L"b"}},
      {L"a,b,", L",", L" ", V{L"a", L"b", L""}},
      {L"", L",", L" ", V{L""}},
      {L"   ", L",", L" ", V{}},
      {L" a , b ;c", L",;", L" ", V{L"a", L"b", L"c"}},
      {L",", L",", L"", V{L"", L""}},
  };
  for (auto& c : cases) {
    Array<String> pieces;
    SplitString(c.text, pieces, c.dividers, c.trim);
    EXPECT_EQ(Pieces(pieces), c.pieces) << c.text;
  }
  QarnoTest::LogCapture log;
  Array<String> pieces;
  SplitString(L"a,b", pieces, L"", L"");
  EXPECT_EQ(pieces.Length(), 0u);
  ASSERT_EQ(log.error.lines.size(), 1u);
  EXPECT_TRUE(QarnoTest::IsAssertReport(log.error.lines[0], L"division != L\"\"", L"Source/Common/StringFormatter", 473));
}

TEST(StringFormatter, ParseCommandLine) {
  using V = std::vector<std::wstring>;
  // Quotes group characters and are removed, even in the middle of a word: a"b"c gives abc. An
  // empty pair adds no argument, a backslash before a quote stays an ordinary character, and an
  // open quote runs to the end of the text.
  struct {
    const wchar_t* text;
    V arguments;
  } cases[] = {
      {L"a \"b c\" d", V{L"a", L"b c", L"d"}},
      {L"\"\" x", V{L"x"}},
      {L"a\"b\"c", V{L"abc"}},
      {L"  -s\t\"C:\\Program Files\\\"  ", V{L"-s", L"C:\\Program Files\\"}},
      {L"\"unterminated  quote", V{L"unterminated  quote"}},
      {L"", V{}},
  };
  for (auto& c : cases) {
    Array<String> arguments;
    ParseCommandLine(c.text, arguments);
    EXPECT_EQ(Pieces(arguments), c.arguments) << c.text;
  }
}
