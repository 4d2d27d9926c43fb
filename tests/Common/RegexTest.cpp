/*
 * Checks how the regex wrapper compiles patterns, builds them from options and reports matches. A
 * test compiles a word or pattern, and Find then runs Match and collects the start and the
 * exclusive end of each hit. Options given to the constructor wrap the word in a larger pattern
 * with boundary or separator characters, and the boundaries are trimmed from the reported range.
 * One Regex can be compiled again and again, each time replacing what it had.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/Regex.h"
#include "Common/StringFormatter.h"

using namespace Qarno;

namespace {
struct Found {
  _dword count;
  // Sixteen entries match the default maximum of Find; a larger maximum would let Match write past
  // these arrays.
  _dword starts[16];
  _dword ends[16];
};
Found Find(const Regex& regex, const wchar_t* text, _dword maximum = 16, bool all = true) {
  // Zeroed so that entries Match does not fill read as 0, which several tests check.
  Found f = {};
  f.count = regex.Match(text, f.starts, f.ends, maximum, all);
  return f;
}
}  // namespace

TEST(Regex, NoMatcherFindsNothing) {
  Regex regex;
  Found f = Find(regex, L"anything");
  EXPECT_EQ(f.count, 0u);
  EXPECT_EQ(f.starts[0], 0u);
  EXPECT_TRUE(regex.Compile(L"any"));
  EXPECT_EQ(Find(regex, L"anything").count, 1u);
  regex.Release();
  EXPECT_EQ(Find(regex, L"anything").count, 0u);
  // A pattern that does not compile leaves no matcher (and throws nothing).
  for (const wchar_t* bad : {L"(", L"[a-", L"a{2,1}", L"*"}) {
    // A failed compile also drops the earlier matcher, so the search below finds nothing.
    EXPECT_FALSE(regex.Compile(bad)) << bad;
    EXPECT_EQ(Find(regex, L"(((").count, 0u);
  }
}

TEST(Regex, CookieValue) {
  Regex regex;
  ASSERT_TRUE(regex.Compile(StringFormatter::FormatString(L"%ls=\\w+", L"zone")));
  Found f = Find(regex, L"a=1; zone=north7; b=2");
  ASSERT_EQ(f.count, 1u);
  // "a=1; " takes five characters and "zone=north7" eleven, so the hit ends at 16, where the
  // semicolon stops \w+.
  EXPECT_EQ(f.starts[0], 5u);
  EXPECT_EQ(f.ends[0], 16u);
}

TEST(Regex, BoundariesAreTrimmedFromResults) {
  // Starts and ends are those of the trimmed hit: in ",cat." the match takes in the comma at 0,
  // but the result is 1 to 4. Separators inside a word stay, so "b.a-d" is reported whole as 2 to
  // 7. With _REPEAT, "abab" is one hit, not two.
  struct {
    _dword options;
    const wchar_t* word;
    const wchar_t* text;
    _dword count, start, end;
  } cases[] = {
      {Regex::_PUNCT_START, L"cat", L",cat.", 1, 1, 4},
      {Regex::_PUNCT_START | Regex::_PUNCT_END, L"cat", L",cat.", 1, 1, 4},
      {Regex::_PUNCT_START | Regex::_PUNCT_END, L"cat", L"cat", 1, 0, 3},
      {Regex::_PUNCT_START | Regex::_PUNCT_END, L"cat", L"concat", 0, 0, 0},
      {Regex::_BLANK_START | Regex::_BLANK_END, L"cat", L"a \tcat b", 1, 3, 6},
      {Regex::_BLANK_START, L"cat", L"a,cat", 0, 0, 0},
      {Regex::_IGNORE_CASE, L"CAT", L"a cat", 1, 2, 5},
      {0, L"CAT", L"a cat", 0, 0, 0},
      {Regex::_REPEAT, L"ab", L"xababy", 1, 1, 5},
      {Regex::_PUNCT_BETWEEN, L"bad", L"a b.a-d!", 1, 2, 7},
      {Regex::_PUNCT_BETWEEN | Regex::_PUNCT_START | Regex::_PUNCT_END, L"bad", L"[b*a*d]", 1, 1, 6},
      {Regex::_BLANK_BETWEEN, L"bad", L"b a\td", 1, 0, 5},
      // The middle dot is a boundary but not in the (ASCII) trim set.
      {Regex::_PUNCT_START, L"\u4E2D", L"\u00B7\u4E2D", 1, 0, 2},
  };
  for (auto& c : cases) {
    Regex regex(c.options);
    ASSERT_TRUE(regex.Compile(c.word)) << c.word;
    Found f = Find(regex, c.text);
    SCOPED_TRACE(testing::Message() << "options " << c.options << " text " << std::wstring(c.text).size());
    ASSERT_EQ(f.count, c.count);
    // Without a hit there is no range to compare.
    if (c.count) {
      EXPECT_EQ(f.starts[0], c.start);
      EXPECT_EQ(f.ends[0], c.end);
    }
  }
}

TEST(Regex, PatternFromOptions) {
  String pattern = Regex::BuildPattern(L"ab", Regex::_PUNCT_START | Regex::_PUNCT_BETWEEN | Regex::_PUNCT_END);
  const std::wstring punct = L"[/\\\\\u2022\u00B7.,:;\"'~!@#$%\\^*?+-=|\t <>()\\[\\]{}0-9]";
  // The outer groups also accept the start or end of the text, so a word at either edge is found.
  // Between the letters the class may occur zero times, so a plain "ab" matches too.
  EXPECT_EQ(std::wstring(pattern.GetData()), L"(^|" + punct + L")+a" + punct + L"*b($|" + punct + L")+");
  EXPECT_EQ(std::wstring(Regex::BuildPattern(L"w", Regex::_BLANK_START | Regex::_REPEAT | Regex::_BLANK_END).GetData()),
            L"(^|[ \t])+(w)+($|[ \t])+");
}

TEST(Regex, SuccessiveMatchesNeitherReanchorNorLoop) {
  Regex regex;
  ASSERT_TRUE(regex.Compile(L"^a"));
  // The search goes on behind the first hit, but ^ must not match there, otherwise the count would
  // be 3.
  EXPECT_EQ(Find(regex, L"aaa").count, 1u);

  ASSERT_TRUE(regex.Compile(L"x*"));
  // x* also matches nothing, so the search has to step forward after an empty hit. The exact
  // number of such hits is left open between 4 and 16.
  Found f = Find(regex, L"abxxc");
  EXPECT_LE(f.count, 16u);
  EXPECT_GE(f.count, 4u);

  ASSERT_TRUE(regex.Compile(L"o"));
  f = Find(regex, L"foo boo", 16, true);
  // The hits are at 1, 2, 5 and 6. With the last argument false the search stops after the first.
  ASSERT_EQ(f.count, 4u);
  EXPECT_EQ(f.starts[3], 6u);
  EXPECT_EQ(Find(regex, L"foo boo", 16, false).count, 1u);
  f = Find(regex, L"foo boo", 1, true);
  EXPECT_EQ(f.count, 1u);
  EXPECT_EQ(f.starts[1], 0u);  // nothing stored past the maximum
}
