/*
 * Checks the conversions between UTF-16, UTF-8 and the ANSI code page in both directions. Utf8 and
 * Wide run the allocating form, where a null destination makes the converter return a new array;
 * later tests pass fixed buffers and inspect what was written. The UTF-8 overrun test fills its
 * buffers with a pattern first, so a write past the given size shows up. The last test captures
 * the log and expects one report for each null source, in call order.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/LogCapture.h"
#include "Common/StringEncoding.h"

using namespace Qarno;
using namespace Qarno::StringEncoding;

namespace {
// The array belongs to the caller and is released with delete[]. The result is built from the
// produced count, so a zero inside the output would not shorten it.
std::string Utf8(const std::wstring& text) {
  _dword produced = 0;
  char* bytes = UTF16ToUTF8(nullptr, 0, text.c_str(), (int) text.size(), &produced);
  std::string result(bytes, produced);
  delete[] bytes;
  return result;
}
std::wstring Wide(const std::string& bytes) {
  _dword produced = 0;
  wchar_t* text = UTF8ToUTF16(nullptr, 0, bytes.data(), (int) bytes.size(), &produced);
  std::wstring result(text, produced);
  delete[] text;
  return result;
}
}  // namespace

TEST(StringEncoding, Utf8FormsBothWays) {
  struct Case {
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {L"A", "\x41"},
      {L"\u00E9", "\xC3\xA9"},
      {L"\u4E2D", "\xE4\xB8\xAD"},
      {L"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
      // A surrogate pair is two three-byte forms, and comes back as the pair.
      {L"\xD83D\xDE00", "\xED\xA0\xBD\xED\xB8\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(c.text), c.bytes);
    EXPECT_EQ(Wide(c.bytes), c.text);
  }
}

TEST(StringEncoding, InvalidUtf8IsSkippedNotDecoded) {
  EXPECT_EQ(Wide("\x41\xFF\x42"), L"AB");          // stray byte
  EXPECT_EQ(Wide("\x41\xE4\xB8"), L"A");           // three-byte form cut by the end
  EXPECT_EQ(Wide("\xF0\x9F\x98\x80"), L"");        // four-byte form: lead skipped, rest stray
  EXPECT_EQ(Wide("\x80\x80\xC3"), L"");            // continuation bytes and a cut lead
  EXPECT_EQ(Wide(std::string("ab\0cd", 5)), L"ab");  // ends at the first 0 byte
}

TEST(StringEncoding, Utf8DestinationsAreNeverOverrun) {
  char out[8];
  memset(out, 0x55, sizeof(out));
  _dword produced = 99;
  _byte truncated = 0;
  // The size of 4 includes the terminator: A, B and C take three bytes, the zero takes the fourth,
  // and out[4] keeps its pattern. The source length of -1 means the text ends at its terminator.
  UTF16ToUTF8(out, 4, L"ABCDE", -1, &produced, &truncated);
  EXPECT_EQ(std::string(out), "ABC");
  EXPECT_EQ(produced, 3u);
  EXPECT_EQ(truncated, 1);
  EXPECT_EQ((_byte) out[4], 0x55);

  // A 0-byte destination receives nothing, not even a terminator.
  memset(out, 0x55, sizeof(out));
  UTF16ToUTF8(out, 0, L"A", -1, &produced, &truncated);
  EXPECT_EQ((_byte) out[0], 0x55);
  EXPECT_EQ(truncated, 1);

  // A three-byte form that would not fit is left out whole.
  memset(out, 0x55, sizeof(out));
  UTF16ToUTF8(out, 4, L"a\u4E2D", -1, &produced, &truncated);
  EXPECT_EQ(std::string(out), "a");
  EXPECT_EQ(truncated, 1);

  wchar_t wide[4];
  wmemset(wide, 0x5555, 4);
  // Sizes here count wchar_t units, not bytes: 3 leaves room for two letters and the terminator.
  UTF8ToUTF16(wide, 3, "abcdef", -1, &produced, &truncated);
  EXPECT_EQ(std::wstring(wide), L"ab");
  EXPECT_EQ(produced, 2u);
  EXPECT_EQ(truncated, 1);
  EXPECT_EQ(wide[3], 0x5555);
  wmemset(wide, 0x5555, 4);
  UTF8ToUTF16(wide, 0, "a", -1, &produced, &truncated);
  EXPECT_EQ(wide[0], 0x5555);
}

TEST(StringEncoding, AnsiGoesThroughTheCodePage) {
  _dword produced = 99;
  char* bytes = UTF16ToAnsi(nullptr, 0, L"hello", -1, &produced);
  EXPECT_EQ(std::string(bytes), "hello");
  EXPECT_EQ(produced, 5u);  // the terminator is not counted
  delete[] bytes;

  // The source length of 2 wins over the terminator, so c is not converted.
  wchar_t* text = AnsiToUTF16(nullptr, 0, "abc", 2, &produced);
  EXPECT_EQ(std::wstring(text), L"ab");
  EXPECT_EQ(produced, 2u);
  delete[] text;

  char small[4];
  UTF16ToAnsi(small, 4, L"abcdef", -1, &produced);
  EXPECT_EQ(std::string(small), "abc");
  EXPECT_EQ(produced, 3u);
  wchar_t wsmall[3];
  AnsiToUTF16(wsmall, 3, "abcdef", -1, &produced);
  EXPECT_EQ(std::wstring(wsmall), L"ab");
}

TEST(StringEncoding, NullSourceIsReported) {
  QarnoTest::LogCapture log;
  // Both buffers start with text, so the final checks show that a null source still empties the
  // destination.
  char out[4] = "xyz";
  wchar_t wout[4] = L"xyz";
  UTF16ToUTF8(out, 4, nullptr);
  UTF8ToUTF16(wout, 4, nullptr);
  UTF16ToAnsi(out, 4, nullptr);
  AnsiToUTF16(wout, 4, nullptr);
  ASSERT_EQ(log.error.lines.size(), 4u);
  const wchar_t* file = L"Source/Common/StringEncoding";
  EXPECT_TRUE(QarnoTest::IsAssertReport(log.error.lines[0], L"str != _null", file, 175));
  EXPECT_TRUE(QarnoTest::IsAssertReport(log.error.lines[1], L"str != _null", file, 96));
  EXPECT_TRUE(QarnoTest::IsAssertReport(log.error.lines[2], L"str != _null", file, 56));
  EXPECT_TRUE(QarnoTest::IsAssertReport(log.error.lines[3], L"str != _null", file, 15));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(wout[0], 0);
}
