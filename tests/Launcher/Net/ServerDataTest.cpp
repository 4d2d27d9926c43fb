// The server-information answer: the JSON readers and the server data the
// full and short readers take from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Launcher/Text/JsonText.h"
#include "Launcher/Net/McState.h"
#include "Support/LogCapture.h"

using namespace Qarno;

namespace {

std::wstring W(const String& s) { return std::wstring(s.GetData(), s.Length()); }

// Turns the engine array into a standard vector, which the test macros can compare and print as a
// whole.
std::vector<std::wstring> List(const Array<String>& a) {
  std::vector<std::wstring> out;
  for (_dword i = 0; i < a.Length(); ++i) out.push_back(W(a[i]));
  return out;
}

// The text "before" marks fields that a parse must leave alone, so an untouched field can be told
// from one set to empty. The server name starts empty instead. Both lists must be empty too,
// because a list that is already filled is kept and the answer's own list is then ignored.
void ResetState() {
  McState& s = McState::sState;
  s.mData.Release();
  s.mStatus = L"before";
  s.mUserText = L"before";
  s.mIMFlag = L"before";
  s.mIMURL = L"before";
  s.mServerName = String();
  s.mLogoffURL = L"before";
  s.mServerNames = Array<String>();
  s.mServerURLs = Array<String>();
}

void SetAnswer(const std::string& text) { McState::sState.mData.Assign(text.data(), (_dword) text.size(), true); }

// Its zone value 2 decides which list entry is current. When no entry fits but the answer names a
// server, this whole address becomes the address of the added entry.
const wchar_t* const kPage = L"http://game.example/play?zone=2&x=1";

// The controller's labels.
void Parse(const wchar_t* imFlagLabel = L"") {
  // The status member must read "1" for the rest to be taken. "zone" is the key looked for in
  // addresses and "sid" the alt key. With an empty flag label the members come from "data" if
  // present and the flag becomes "1"; with a label they come from the root and the flag from the
  // named member.
  McState::ParseServerData(L"status", L"1", L"imurl", imFlagLabel, L"nick", L"server", L"logoff", kPage, L"zone",
                           L"sid", L"name", L"url");
}

}  // namespace

// Only a backslash, u and four hex digits make a character. Any other pair is dropped whole, so an
// escaped slash vanishes and "a\\/b" becomes "ab". With too few digits the pair goes and the
// digits stay as plain text.
TEST(JsonText, DecodeUnicodeEscapes) {
  EXPECT_EQ(L"\u4e2dA", W(DecodeUnicodeEscapes("\\u4E2D\\\"A")));  // the escaped quote is dropped
  EXPECT_EQ(L"a\u00e9b", W(DecodeUnicodeEscapes("a\\u00e9b")));
  EXPECT_EQ(L"ab", W(DecodeUnicodeEscapes("a\\/b")));
  EXPECT_EQ(L"12", W(DecodeUnicodeEscapes("\\u12")));           // too few digits: only the pair goes
  EXPECT_EQ(L"x", W(DecodeUnicodeEscapes("x\\")));              // a backslash at the end
  // Raw UTF-8 stays what it says, beside escapes.
  EXPECT_EQ(L"\u4e2d\u6587\u4e2d", W(DecodeUnicodeEscapes("\xe4\xb8\xad\xe6\x96\x87\\u4e2d")));
  EXPECT_EQ(L"", W(DecodeUnicodeEscapes("")));
}

// The last argument picks between two readings of the same member. False applies the normal JSON
// escapes and keeps the escaped quote; true runs the text through the decoder tested above, which
// loses it.
TEST(JsonText, MembersAsWrittenOrUnescapedFirstOfDuplicatesWins) {
  JsonText json;
  const char text[] = "{\"a\":\"x\\\"y\\u4e2d\",\"n\":42,\"a\":\"second\",\"t\":true,\"u\":\"\xe4\xb8\xad\"}";
  ASSERT_TRUE(json.Parse(text, sizeof(text) - 1));
  EXPECT_EQ(L"x\"y\u4e2d", W(GetJsonText(json, json.GetRoot(), L"a", false)));
  EXPECT_EQ(L"xy\u4e2d", W(GetJsonText(json, json.GetRoot(), L"a", true)));
  EXPECT_EQ(L"42", W(GetJsonText(json, json.GetRoot(), L"n", true)));  // a number keeps its text
  // The literal true is neither text nor number and reads as empty, just like a missing member or
  // a null object.
  EXPECT_EQ(L"", W(GetJsonText(json, json.GetRoot(), L"t", false)));
  EXPECT_EQ(L"", W(GetJsonText(json, json.GetRoot(), L"missing", false)));
  EXPECT_EQ(L"\u4e2d", W(GetJsonText(json, json.GetRoot(), L"u", false)));
  EXPECT_EQ(L"", W(GetJsonText(json, nullptr, L"a", false)));
  // Deep nesting parses without recursion; a broken text parses to nothing.
  std::string deep(200000, '[');
  // The parser held a good tree until here, so the null root also shows that a failed parse drops
  // the earlier result.
  EXPECT_FALSE(json.Parse(deep.data(), (_dword) deep.size()));
  EXPECT_EQ(nullptr, json.GetRoot());
}

// The status is stored even when it does not match, and becomes empty when the answer is not JSON;
// the other marked fields then stay. After a match, members missing from the answer overwrite
// their fields with empty text. List entries without a name are left out, and a named server that
// is not listed is added at the end with the page address.
TEST(ServerData, AnswersAsATable) {
  struct Case {
    const char* name;
    std::string answer;
    const wchar_t* imFlagLabel;
    std::wstring status, user, imFlag, imURL, server, logoff;
    std::vector<std::wstring> names, urls;
  } cases[] = {
      {"status mismatch leaves the rest",
       R"({"status":"0","nick":"Bob","list":[{"name":"One","url":"http://g/p?zone=2"}]})", L"", L"0", L"before",
       L"before", L"before", L"", L"before", {}, {}},
      {"first of duplicate status members wins", R"({"status":"0","status":"1","nick":"Bob"})", L"", L"0",
       L"before", L"before", L"before", L"", L"before", {}, {}},
      {"data member, numeric status",
       R"({"status":1,"data":{"imurl":"http://im/x","nick":"Bob","server":"S9","logoff":"http://off"},"nick":"Root"})",
       L"", L"1", L"Bob", L"1", L"http://im/x", L"S9", L"http://off", {L"S9"}, {kPage}},
      {"IM flag label: the root",
       R"({"status":"1","flag":"0","imurl":"http://im","nick":"Root","data":{"nick":"Data"}})", L"flag", L"1",
       L"Root", L"0", L"http://im", L"", L"", {}, {}},
      {"current server listed",
       R"({"status":"1","list":[{"name":"One","url":"http://g/p?zone=1"},{"name":"Two","url":"http://g/p?zone=2"}]})",
       L"", L"1", L"", L"1", L"", L"Two", L"", {L"One", L"Two"}, {L"http://g/p?zone=1", L"http://g/p?zone=2"}},
      {"current server not listed",
       R"({"status":"1","server":"Nine","list":[{"name":"One","url":"http://g/p?zone=1"},{"name":"","url":"http://g/p?zone=5"}]})",
       L"", L"1", L"", L"1", L"", L"Nine", L"", {L"One", L"Nine"}, {L"http://g/p?zone=1", kPage}},
      {"escapes decoded in names, not in addresses",
       R"({"status":"1","nick":"\u4E2D\"A","logoff":"http:\/\/off","list":[{"name":"N\u00e9","name":"dup","url":"http://g/p?sid=2"}]})",
       L"", L"1", L"\u4e2dA", L"1", L"", L"N\u00e9", L"http://off", {L"N\u00e9"}, {L"http://g/p?sid=2"}},
      {"raw UTF-8 stays UTF-8",
       "{\"status\":\"1\",\"nick\":\"\xe4\xb8\xad\xe6\x96\x87\",\"imurl\":\"http://im/\xe4\xb8\xad\"}", L"", L"1",
       L"\u4e2d\u6587", L"1", L"http://im/\u4e2d", L"", L"", {}, {}},
      {"an object over 1 KiB is skipped",
       R"({"status":"1","list":[{"name":"Big","url":"http://g/p?zone=1&pad=)" + std::string(1100, 'p') +
           R"("},{"name":"Small","url":"http://g/p?zone=3"}]})",
       L"", L"1", L"", L"1", L"", L"", L"", {L"Small"}, {L"http://g/p?zone=3"}},
      {"not JSON", "<html>busy</html>", L"", L"", L"before", L"before", L"before", L"", L"before", {}, {}},
  };
  // As an example, "current server listed" has zone=1 and zone=2 in its list. The page asks for
  // zone=2, so "Two" becomes the server name although the answer has no server member. In the
  // escapes case the page's zone value 2 is found under an entry's sid, which counts as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    SetAnswer(c.answer);
    // A fresh capture for each case keeps the count of one length line exact.
    QarnoTest::LogCapture log;
    Parse(c.imFlagLabel);
    McState& s = McState::sState;
    EXPECT_EQ(c.status, W(s.mStatus));
    EXPECT_EQ(c.user, W(s.mUserText));
    EXPECT_EQ(c.imFlag, W(s.mIMFlag));
    EXPECT_EQ(c.imURL, W(s.mIMURL));
    EXPECT_EQ(c.server, W(s.mServerName));
    EXPECT_EQ(c.logoff, W(s.mLogoffURL));
    EXPECT_EQ(c.names, List(s.mServerNames));
    EXPECT_EQ(c.urls, List(s.mServerURLs));
    // The answer is logged by its length, never its content.
    EXPECT_EQ(1u, log.Count(L"[MC] Server data: " + std::to_wstring(c.answer.size()) + L" bytes"));
    // Each JSON answer in the table contains the word "status", so a logged piece of an answer
    // would most likely show up here.
    for (auto& line : log.Lines()) EXPECT_EQ(std::wstring::npos, line.find(L"status")) << line;
    // Only the padded case is this long. Its big entry is passed over with a log line while the
    // small one after it is still read.
    if (c.answer.size() > 1100) {
      EXPECT_EQ(1u, log.Count(L"does not fit the 1024-byte work buffer"));
    }
  }
  ResetState();
}

// Because the lists are filled beforehand, "Three" is not added. The page's zone value 2 matches
// the sid of the second entry, so "Two" also replaces the name "Answer" that came with the answer.
TEST(ServerData, AKnownListOnlyPicksTheCurrentServer) {
  ResetState();
  McState& s = McState::sState;
  s.mServerNames.Append(String(L"One"));
  s.mServerNames.Append(String(L"Two"));
  s.mServerURLs.Append(String(L"http://g/p?zone=1"));
  s.mServerURLs.Append(String(L"http://g/p?sid=2"));  // the alt key
  SetAnswer(R"({"status":"1","server":"Answer","list":[{"name":"Three","url":"http://g/p?zone=3"}]})");
  Parse();
  EXPECT_EQ(L"Two", W(s.mServerName));
  EXPECT_EQ((std::vector<std::wstring>{L"One", L"Two"}), List(s.mServerNames));
  ResetState();
}

// Which list entry is the page's server: the one whose address has the
// page address's parameter value (key, else alt key). A page address
// without the parameter names no entry, however many entries lack it too.
TEST(ServerData, TheCurrentServerIsTheEntryWithThePagesParameterValue) {
  // One entry carries the key, one neither key, and one only the alt key. The middle entry is the
  // trap: a page without the parameter must not match it merely because both values are empty.
  const std::string list =
      R"("list":[{"name":"One","url":"http://g/p?zone=1"},{"name":"Plain","url":"http://g/p?x=2"},)"
      R"({"name":"Three","url":"http://g/p?sid=3"}])";
  const std::vector<std::wstring> names = {L"One", L"Plain", L"Three"};
  const std::vector<std::wstring> urls = {L"http://g/p?zone=1", L"http://g/p?x=2", L"http://g/p?sid=3"};
  struct Case {
    const char* name;
    const wchar_t* page;
    // True fills both lists before the parse. The lists must then come out unchanged, even where
    // the answer names a server that is not in them.
    bool known;         // the list is already there (an earlier answer)
    std::string answerServer;  // the answer's own server name member, "" for none
    std::wstring server;
    std::vector<std::wstring> names, urls;  // the list afterwards
  } cases[] = {
      {"page without the key: no entry is current", L"http://g/play?x=2", false, "", L"", names, urls},
      {"page without the key keeps the answer's name, listed behind", L"http://g/play", false, "Nine", L"Nine",
       {L"One", L"Plain", L"Three", L"Nine"}, {urls[0], urls[1], urls[2], L"http://g/play"}},
      {"the key's value", L"http://g/play?zone=1", false, "", L"One", names, urls},
      {"the alt key's value against an entry's alt key", L"http://g/play?sid=3", false, "", L"Three", names, urls},
      {"a value no entry has", L"http://g/play?zone=7", false, "", L"", names, urls},
      {"known list, page without the key: the name stays", L"http://g/play", true, "Nine", L"Nine", names, urls},
      {"known list, the key's value", L"http://g/play?zone=1", true, "Nine", L"One", names, urls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    McState& s = McState::sState;
    if (c.known) {
      // Names and addresses are parallel arrays: the same index in both describes one server, so
      // they are filled in step.
      for (size_t i = 0; i < names.size(); ++i) {
        s.mServerNames.Append(String(names[i].c_str()));
        s.mServerURLs.Append(String(urls[i].c_str()));
      }
    }
    // Leaves the member out altogether when there is no name, instead of sending an empty one.
    // With "Nine" the answer begins {"status":"1","server":"Nine", and the list follows.
    std::string server = c.answerServer.empty() ? "" : R"("server":")" + c.answerServer + R"(",)";
    SetAnswer(R"({"status":"1",)" + server + list + "}");
    // Called directly because the Parse helper is tied to kPage, while here the page address is
    // what varies.
    McState::ParseServerData(L"status", L"1", L"imurl", L"", L"nick", L"server", L"logoff", c.page, L"zone", L"sid",
                             L"name", L"url");
    EXPECT_EQ(c.server, W(s.mServerName));
    EXPECT_EQ(c.names, List(s.mServerNames));
    EXPECT_EQ(c.urls, List(s.mServerURLs));
  }
  ResetState();
}

// The short reader is given no name for the inner object; it takes the address from the object
// nested in the answer, here "vip". A wrong status, no nested object, or one too large for the
// work buffer leaves the earlier address in place.
TEST(ServerData, ShortAnswer) {
  struct Case {
    std::string answer;
    std::wstring imURL;
  } cases[] = {
      {R"({"status":"1","vip":{"imurl":"http://im/v","x":1}})", L"http://im/v"},
      {R"({"status":"0","vip":{"imurl":"http://im/v"}})", L"before"},
      {R"({"status":"1"})", L"before"},  // no inner pair
      {R"({"status":"1","vip":{"imurl":")" + std::string(1100, 'i') + R"("}})", L"before"},
  };
  for (const Case& c : cases) {
    ResetState();
    SetAnswer(c.answer);
    McState::ParseServerDataShort(L"status", L"1", L"imurl");
    // The last answer is over 1100 characters long, so a failure message shows only its beginning.
    EXPECT_EQ(c.imURL, W(McState::sState.mIMURL)) << c.answer.substr(0, 60);
  }
  // Empties the answer and both lists for whatever test runs next; the marked text fields keep
  // "before".
  ResetState();
}
