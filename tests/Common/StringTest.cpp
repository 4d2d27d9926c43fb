/*
 * Checks the owning String, the non-owning StringPtr and the raw text functions beneath them.
 * Besides the resulting text, the tests compare buffer addresses and capacities, because they fix
 * when a string reuses its buffer, replaces it or falls back to the shared empty text. Tables
 * select an operation by number and check that the stored length agrees with the terminator
 * afterwards. The last test forces allocations to fail and expects the old text to survive.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/String.h"
#include "Support/LogCapture.h"

using namespace Qarno;

namespace {
std::wstring Text(const String& s) { return std::wstring(s.GetData(), s.Length()); }
// The empty text is one static terminator that no String owns, which is why its capacity is 0 and
// not 1.
bool IsSharedEmpty(const String& s) {
  return s.GetData() == StringPtr::sEmptyText && s.Length() == 0 && s.Capacity() == 0;
}
}  // namespace

TEST(String, EmptyTextIsSharedAndNeverWritten) {
  String fresh, fromNull((const wchar_t*) nullptr), fromEmpty(L"");
  EXPECT_TRUE(IsSharedEmpty(fresh));
  EXPECT_TRUE(IsSharedEmpty(fromNull));
  EXPECT_TRUE(IsSharedEmpty(fromEmpty));
  EXPECT_EQ(StringPtr(nullptr).GetData(), StringPtr::sEmptyText);

  String owned(L"abc");
  // Capacity counts the terminator: three characters need four units.
  EXPECT_EQ(owned.Capacity(), 4u);
  owned = L"";
  EXPECT_TRUE(IsSharedEmpty(owned));
  // Editing the shared empty text changes nothing (and writes nothing).
  owned.Remove(0, 1).TrimLeft(L" ").TrimRight(L" ").Lowercase().ReplaceChar(0, L'x');
  EXPECT_TRUE(IsSharedEmpty(owned));
  EXPECT_EQ(StringPtr::sEmptyText[0], 0);
}

TEST(String, AssignReusesOrReplacesTheBuffer) {
  String s(L"123456789");  // capacity 10
  const wchar_t* buffer = s.GetData();
  // Four units are needed and ten are there, so the buffer stays. The twelve characters assigned
  // next need thirteen, so a buffer of exactly that size replaces it.
  s.Assign(L"abc", 3);
  EXPECT_EQ(s.GetData(), buffer);
  EXPECT_EQ(s.Capacity(), 10u);
  EXPECT_EQ(Text(s), L"abc");
  s.Assign(L"abcdefghijkl", -1);
  EXPECT_EQ(s.Capacity(), 13u);
  EXPECT_EQ(Text(s), L"abcdefghijkl");

  const wchar_t inner[] = {L'a', L'b', 0, L'c', L'd', 0};
  // The buffer is sized from the given length, 5 + 1 units, but the string's own length ends at
  // the zero inside, after ab.
  String shortened(inner, 5);
  EXPECT_EQ(shortened.Length(), 2u);
  EXPECT_EQ(shortened.Capacity(), 6u);

  String copy(s);
  EXPECT_NE(copy.GetData(), s.GetData());
  EXPECT_EQ(copy, s);
  EXPECT_EQ(s.SizeInBytes(), 26u);
}

TEST(String, SourceInsideOwnTextIsReadBeforeItMoves) {
  String s(L"abc");
  // The source is the text being grown, so the old buffer has to stay readable until its
  // characters are copied.
  s += s;  // reallocates
  EXPECT_EQ(Text(s), L"abcabc");

  String roomy(L"0123456789");
  roomy.Assign(L"abcd", -1);  // capacity 11, length 4
  // Opening a gap of 3 at index 1 moves bcd to index 4. The source abc is then split: its a is
  // still at 0, while b and c now sit at 4 and 5. Both halves must be copied to get a + abc + bcd.
  roomy.Insert(1, roomy.GetPtr(0), 3);  // in place, source straddles the gap
  EXPECT_EQ(Text(roomy), L"aabcbcd");
  EXPECT_EQ(roomy.Capacity(), 11u);
  roomy += roomy.GetPtr(5);  // in place, source after the end
  EXPECT_EQ(Text(roomy), L"aabcbcdcd");

  String tight(L"hello");
  tight.Insert(0, tight.GetPtr(3), -1);  // reallocating insert of its own tail
  EXPECT_EQ(Text(tight), L"lohello");

  String self(L"abcdef");
  self = self.GetPtr(2);  // assigning a pointer into itself
  EXPECT_EQ(Text(self), L"cdef");
  self = self;
  EXPECT_EQ(Text(self), L"cdef");

  String rep(L"axbx");
  // The pattern lies inside the text being edited, so writing the replacement can overwrite the
  // pattern itself.
  rep.ReplaceAll(rep.GetPtr(1), L"-", 1);  // "xbx" occurs once
  EXPECT_EQ(Text(rep), L"a-");
}

// Counts are clipped to the end of the text, so (_dword) -1 means the rest. An index equal to the
// length is valid for an insert and appends; one beyond it leaves the text unchanged.
TEST(String, SubStringAndEditingTable) {
  struct Case {
    const wchar_t* text;
    int op;  // 0 SubString, 1 Remove, 2 Insert "XY", 3 InsertChar '!'
    _dword index, count;
    const wchar_t* expected;
  } cases[] = {
      {L"abcde", 0, 5, 3, L""},        {L"abcde", 0, 3, 10, L"de"},     {L"abcde", 0, 1, (_dword) -1, L"bcde"},
      {L"abcde", 0, 0, 2, L"ab"},      {L"abcdef", 1, 2, (_dword) -1, L"ab"}, {L"abcdef", 1, 6, 1, L"abcdef"},
      {L"abcdef", 1, 1, 0, L"abcdef"}, {L"abcdef", 1, 4, 9, L"abcd"},  {L"abcdef", 1, 1, 2, L"adef"},
      {L"abc", 2, 0, 0, L"XYabc"},     {L"abc", 2, 3, 0, L"abcXY"},     {L"abc", 2, 4, 0, L"abc"},
      {L"", 2, 0, 0, L"XY"},           {L"abc", 3, 1, 0, L"a!bc"},      {L"abc", 3, 9, 0, L"abc"},
  };
  for (const Case& c : cases) {
    String s(c.text);
    switch (c.op) {
      case 0: s = s.SubString(c.index, c.count); break;
      case 1: s.Remove(c.index, c.count); break;
      case 2: s.Insert(c.index, L"XY", -1); break;
      case 3: s.InsertChar(c.index, L'!'); break;
    }
    EXPECT_EQ(Text(s), c.expected) << "op " << c.op << " index " << c.index;
    EXPECT_EQ(s.Length(), String::LengthWide(s.GetData()));
  }
  EXPECT_EQ(Text(String(L"host:81").LeftOfColon()), L"host");
  EXPECT_EQ(Text(String(L"host").LeftOfColon()), L"host");
  EXPECT_EQ(Text(String(L"ab") + L"cd"), L"abcd");
  EXPECT_EQ(Text(L"ab" + String(L"cd")), L"abcd");
  EXPECT_EQ(Text(String(L"ab") + String(L"cd")), L"abcd");
}

TEST(String, InsertGrowsToTheExactSize) {
  String s(L"ab");
  s += L"cde";
  EXPECT_EQ(s.Capacity(), 6u);
  s.Remove(0, 4);
  EXPECT_EQ(s.Capacity(), 6u);  // removal never shrinks
  EXPECT_EQ(Text(s), L"e");
}

// Replacement goes on after the inserted text and does not look at the result again: X to XX comes
// to an end, and removing ab from aabb leaves ab. An empty pattern changes nothing. Writing a zero
// with ReplaceChar shortens the string, so ab:cd becomes ab.
TEST(String, TrimReplaceAndCase) {
  struct Case {
    const wchar_t* text;
    int op;  // 0 TrimLeft(" \t", exact), 1 Trim(" "), 2 TrimRightChar('X', folded), 3 ReplaceAll, 4 ReplaceChar
    const wchar_t* from;
    const wchar_t* to;
    _byte exact;
    const wchar_t* expected;
  } cases[] = {
      {L"\t x y ", 0, nullptr, nullptr, 1, L"x y "},
      {L"  a b  ", 1, nullptr, nullptr, 1, L"a b"},
      {L"   ", 1, nullptr, nullptr, 1, L""},
      {L"axXx", 2, nullptr, nullptr, 0, L"a"},
      {L"aXbX", 3, L"X", L"XX", 1, L"aXXbXX"},
      {L"aabb", 3, L"ab", L"", 1, L"ab"},
      {L"aabb", 3, L"", L"z", 1, L"aabb"},
      {L"Path/To/x", 3, L"to", L"from", 0, L"Path/from/x"},
      {L"Path/To/x", 3, L"to", L"from", 1, L"Path/To/x"},
      {L"a/b/C", 4, L"/", L"\\", 1, L"a\\b\\C"},
      {L"aAbA", 4, L"a", L"-", 0, L"--b-"},
      {L"ab:cd", 4, L":", L"\0", 1, L"ab"},
  };
  for (const Case& c : cases) {
    String s(c.text);
    switch (c.op) {
      case 0: s.TrimLeft(L" \t", 1); break;
      case 1: s.Trim(L" "); break;
      case 2: s.TrimRightChar(L'X', 0); break;
      case 3: s.ReplaceAll(c.from, c.to, c.exact); break;
      case 4: s.ReplaceChar(c.from[0], c.to[0], c.exact); break;
    }
    EXPECT_EQ(Text(s), c.expected) << "case " << (&c - cases);
    EXPECT_EQ(s.Length(), String::LengthWide(s.GetData()));
  }
  String mixed(L"AbC\u00C4z");
  mixed.Lowercase();
  EXPECT_EQ(Text(mixed), L"abc\u00C4z");
}

TEST(String, QueriesTable) {
  // In these searches the last argument chooses the comparison: 1, the default, is exact and 0
  // ignores case. They return a zero-based index or -1, and neither the terminator nor an empty
  // text counts as found.
  StringPtr t(L"abcabc");
  EXPECT_EQ(t.Length(), 6u);
  EXPECT_EQ(t.FindChar(L'c'), 2);
  EXPECT_EQ(t.FindChar(L'C'), -1);
  EXPECT_EQ(t.FindChar(L'C', 0), 2);
  EXPECT_EQ(t.FindChar(0), -1);
  EXPECT_EQ(t.FindLastChar(L'a'), 3);
  EXPECT_EQ(t.FindLastChar(L'z'), -1);
  EXPECT_EQ(t.FindString(L"ca"), 2);
  EXPECT_EQ(t.FindString(L"BC", 0), 1);
  EXPECT_EQ(t.FindString(L"bcd"), -1);
  EXPECT_EQ(t.FindString(L""), -1);
  // The failed match at index 0 must not skip the a at index 1, where ab starts.
  EXPECT_EQ(StringPtr(L"aab").FindString(L"ab"), 1);
  EXPECT_TRUE(t.StartsWithChar(L'A', 0));
  EXPECT_FALSE(t.StartsWithChar(0));
  EXPECT_TRUE(t.StartsWith(L"ABC", 0));
  EXPECT_FALSE(t.StartsWith(L"ABC", 1));
  EXPECT_FALSE(t.StartsWith(L""));
  EXPECT_FALSE(StringPtr(L"ab").StartsWith(L"abc"));
  String owned(t.GetData());
  EXPECT_EQ(owned.GetAt(3).GetData(), owned.GetData() + 3);
  // The index counts from the offset: this bc is at 4 in the whole text but at 1 from position 3.
  EXPECT_EQ(owned.GetAt(3).FindString(L"bc"), 1);  // queries work from an offset

  EXPECT_LT(StringPtr(L"abc").Compare(L"ABD", 0), 0);
  EXPECT_EQ(StringPtr(L"abc").Compare(L"ABC", 1), 1);
  EXPECT_EQ(StringPtr(L"ABC").Compare(L"abc", 1), -1);
  EXPECT_EQ(StringPtr(L"ab").Compare(L"abc", 1), -1);
  EXPECT_EQ(StringPtr(L"\uFFFF").Compare(L"a", 1), 1);  // unsigned units
  EXPECT_EQ(StringPtr(L"abc").Compare(L"ABC", 0), 0);
  String abc(L"abc");
  EXPECT_FALSE(abc == L"ABC");
  EXPECT_TRUE(abc != String(L"ABC"));
  EXPECT_TRUE(abc.Equals(L"ABC"));
  EXPECT_TRUE(String() == nullptr);
  EXPECT_FALSE(String(L"\u00C4").Equals(L"\u00E4"));
}

TEST(String, HashesAreCaseInsensitiveAndFixed) {
  // The expected values are fixed numbers, so a changed algorithm fails even when it is consistent
  // with itself. Hash31 of abc works on the upper-case codes: (65 * 31 + 66) * 31 + 67 = 64578,
  // which is 0xFC42. HashSum puts A, B and C into successive bytes from the lowest up.
  struct Case {
    const wchar_t* text;
    _dword hash, hash31, hashSum;
  } cases[] = {
      {L"abc", 0x05DC025A, 0x0000FC42, 0x00434241},
      {L"ABC", 0x05DC025A, 0x0000FC42, 0x00434241},
      {L"", 0x7FED7FED, 0, 0},
  };
  for (const Case& c : cases) {
    String s(c.text);
    EXPECT_EQ(s.Hash(), c.hash) << std::hex << s.Hash();
    EXPECT_EQ(s.Hash31(), c.hash31);
    EXPECT_EQ(s.HashSum(), c.hashSum);
  }
  EXPECT_EQ(String(L"Data\\File.TXT").Hash(), String(L"data\\file.txt").Hash());
  EXPECT_EQ(String(L"Data\\File.TXT").Hash31(), String(L"DATA\\FILE.TXT").Hash31());
  // Sums of the low bytes overlap once they pass 8 bits: 5 x 'A' in A0.
  EXPECT_EQ(StringPtr(L"AxxxAxxxAxxxAxxxAxxx").HashSum() & 0xFF,
            ((5u * 'A') | (5u * 'X' << 8) | (5u * 'X' << 16) | (5u * 'X' << 24)) & 0xFF);
}

TEST(String, RawTextPrimitives) {
  EXPECT_EQ(String::LengthWide(nullptr), 0u);
  EXPECT_EQ(String::LengthAnsi(nullptr), 0u);
  EXPECT_EQ(String::LengthAnsi("abc"), 3u);

  wchar_t w[8];
  for (wchar_t& c : w) c = L'#';
  // A count of -1 copies up to the terminator and leaves w[4] alone. A count of n fills n units
  // and puts the terminator at index n, so the destination needs n + 1.
  String::CopyWide(w, L"abc", -1);
  EXPECT_STREQ(w, L"abc");
  EXPECT_EQ(w[4], L'#');
  String::CopyWide(w, L"ab", 4);  // padded to n, terminator at n
  EXPECT_EQ(std::wstring(w, 5), std::wstring(L"ab\0\0\0", 5));
  String::CopyWide(w, L"abcdef", 3);
  EXPECT_STREQ(w, L"abc");
  String::AppendWide(w, L"XYZ", 2);
  EXPECT_STREQ(w, L"abcXY");
  String::AppendWide(w, L"!", -1);
  EXPECT_STREQ(w, L"abcXY!");

  char a[8];
  String::CopyAnsi(a, "hello", -1);
  EXPECT_STREQ(a, "hello");
  String::CopyAnsi(a, "hello", 2);
  EXPECT_STREQ(a, "he");

  EXPECT_EQ(String::CompareAnsi("abc", "ABC", 0), 0);
  EXPECT_EQ(String::CompareAnsi("abc", "ABC", 1), 1);
  EXPECT_LT(String::CompareAnsi("abc", "ABD", 0), 0);
  // Bytes compare as unsigned, so 0xFF ranks above a.
  EXPECT_EQ(String::CompareAnsi("\xFF", "a", 1), 1);

  wchar_t lower[] = L"AbC\u00C4";
  EXPECT_EQ(String::LowercaseWide(lower).GetData(), lower);
  EXPECT_STREQ(lower, L"abc\u00C4");
  EXPECT_EQ(String::LowercaseWide(nullptr).GetData(), StringPtr::sEmptyText);
}

// The heap cannot give these sizes: the report is written and the string
// keeps its text instead of writing through a null buffer.
TEST(String, FailedAllocationLeavesTheStringUnchanged) {
  QarnoTest::LogCapture log;
  String s(L"keep");
  const wchar_t* buffer = s.GetData();
  // At two bytes a unit the request comes to just under 2 GiB, although the text passed is one
  // character long: the count decides the buffer size, not the text.
  s.Assign(L"x", 0x3FFFFFF0);
  EXPECT_EQ(s.GetData(), buffer);
  EXPECT_EQ(Text(s), L"keep");
  s.Insert(2, L"x", 0x3FFFFFF0);
  EXPECT_EQ(Text(s), L"keep");
  EXPECT_EQ(s.Capacity(), 5u);
  EXPECT_EQ(log.trace.lines.size(), 2u);  // one "[KL] Out of memory" each
}
