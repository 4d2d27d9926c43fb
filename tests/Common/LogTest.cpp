/*
 * Checks what the logger writes, where it goes and how its text is formatted. A line consists of a
 * time prefix, the text and a line end: without a sink these reach the debugger as separate
 * strings, while a sink gets the prefix and the text in two calls, with a flag that marks the end
 * of the line. Most tests read the sinks through LogCapture; the one without a sink uses
 * DebugOutputCapture. The switches in Log are global, so a test that clears them must set them
 * back for the tests that follow.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Common/Assert.h"
#include "Common/Log.h"
#include "Support/LogCapture.h"
#include "Common/StringFormatter.h"

using namespace Qarno;
using QarnoTest::IsAssertReport;
using QarnoTest::LogCapture;

namespace {

// "YYYY/MM/DD-hh:mm:ss " with digits where the format puts them.
bool IsTimePrefix(const std::wstring& p) {
  const wchar_t* shape = L"dddd/dd/dd-dd:dd:dd ";
  // The length is checked first because the loop indexes the 20-character shape with positions of
  // p.
  if (p.size() != 20) return false;
  for (size_t i = 0; i < p.size(); ++i) {
    if (shape[i] == L'd' ? !(p[i] >= L'0' && p[i] <= L'9') : p[i] != shape[i]) return false;
  }
  return true;
}

// Collects what reaches the debugger output. OutputDebugString raises a
// first-chance exception that a vectored handler sees before the system's
// own handler swallows it; the wide form is followed by the narrow one, so
// only the first kind seen is kept.
class DebugOutputCapture {
 public:
  DebugOutputCapture() {
    // Set before the handler is registered and cleared after it is removed, so the handler finds
    // its target for as long as it can run. Only one capture may exist at a time.
    sCurrent = this;
    // A nonzero first argument puts the handler at the head of the list, ahead of other vectored
    // handlers.
    mHandler = AddVectoredExceptionHandler(1, &DebugOutputCapture::Handler);
  }
  ~DebugOutputCapture() {
    RemoveVectoredExceptionHandler(mHandler);
    sCurrent = nullptr;
  }
  std::vector<std::wstring> strings;

 private:
  static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (sCurrent == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    // For both kinds, parameter 0 is the length of the text and parameter 1 points to it.
    if (r->ExceptionCode == 0x4001000A /* DBG_PRINTEXCEPTION_WIDE_C */ && r->NumberParameters >= 2) {
      sCurrent->mWide = true;
      sCurrent->strings.push_back((const wchar_t*) r->ExceptionInformation[1]);
    } else if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2 && !sCurrent->mWide) {
      std::wstring text;
      // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
      // 0x00E9, not 0xFFE9.
      for (const char* p = (const char*) r->ExceptionInformation[1]; *p; ++p) text += (wchar_t) (unsigned char) *p;
      sCurrent->strings.push_back(text);
    }
    // The exception is only observed here; the search goes on so that the system's own handler can
    // complete the call.
    return EXCEPTION_CONTINUE_SEARCH;
  }
  void* mHandler;
  // Set by the first wide string; from then on narrow ones are ignored, otherwise one piece could
  // be counted twice.
  bool mWide = false;
  static inline DebugOutputCapture* sCurrent = nullptr;
};

}  // namespace

TEST(Log, WithoutSinkALineIsThreeDebuggerStrings) {
  Engine* engine = GetEngine();
  ASSERT_EQ(engine->mTraceSink, nullptr);
  DebugOutputCapture out;
  Log::Trace(L"[KL] hello %d", 7);
  ASSERT_EQ(out.strings.size(), 3u);
  EXPECT_TRUE(IsTimePrefix(out.strings[0]));
  EXPECT_EQ(out.strings[1], L"[KL] hello 7");
  EXPECT_EQ(out.strings[2], L"\r\n");
}

TEST(Log, SinkGetsPrefixThenTextAndSwitchesApply) {
  LogCapture log;
  Log::Trace(L"[KL] %ls=%d", L"value", 42);
  ASSERT_EQ(log.trace.calls.size(), 2u);
  EXPECT_TRUE(IsTimePrefix(log.trace.calls[0].first));
  EXPECT_FALSE(log.trace.calls[0].second);
  EXPECT_EQ(log.trace.calls[1], std::make_pair(std::wstring(L"[KL] value=42"), true));
  EXPECT_TRUE(log.error.calls.empty());

  // With both switches off there is no prefix call, so the text is the only call and its flag is
  // false.
  Log::sTimePrefix = 0;
  Log::sLineEnd = 0;
  Log::Error(L"[RM] %ls", L"no prefix");
  Log::sTimePrefix = 1;
  Log::sLineEnd = 1;
  ASSERT_EQ(log.error.calls.size(), 1u);
  EXPECT_EQ(log.error.calls[0], std::make_pair(std::wstring(L"[RM] no prefix"), false));

  Log::sEnabled = 0;
  Log::Trace(L"dropped");
  Log::Error(L"dropped");
  Log::sEnabled = 1;
  // The counts are unchanged from before, so sEnabled silences both channels.
  EXPECT_EQ(log.trace.calls.size(), 2u);
  EXPECT_EQ(log.error.calls.size(), 1u);
}

TEST(Log, ErrorSharedWithTraceComparesFunctionAndContext) {
  LogCapture log;
  EXPECT_FALSE(Log::IsErrorSharedWithTrace());  // same function, contexts 1 and 2
  log.ShareErrorWithTrace();
  EXPECT_TRUE(Log::IsErrorSharedWithTrace());
  GetEngine()->mErrorSink = nullptr;
  EXPECT_FALSE(Log::IsErrorSharedWithTrace());
}

TEST(Log, LongLinesAreCutTo8191Characters) {
  LogCapture log;
  std::wstring longText(10000, L'x');
  Log::Trace(L"%ls", longText.c_str());
  ASSERT_EQ(log.trace.lines.size(), 1u);
  EXPECT_EQ(log.trace.lines[0], std::wstring(8191, L'x'));

  String formatted = StringFormatter::FormatString(L"%ls%ls", std::wstring(4500, L'a').c_str(),
                                                   std::wstring(4500, L'b').c_str());
  // The 9000 characters are cut to 8191, which keeps all 4500 of the first part and 3691 of the
  // second. The last one kept is therefore a "b".
  EXPECT_EQ(formatted.Length(), 8191u);
  EXPECT_EQ(formatted.GetData()[8190], L'b');
  EXPECT_EQ(std::wstring(StringFormatter::FormatString(L"%.8x|%d|%ls", 0xABCu, -3, L"w").GetData()),
            L"00000abc|-3|w");
}

namespace {
// Turns a variable argument list into the va_list that FormatStringV takes, so the tests can call
// it with plain arguments.
StringPtr FormatInto(wchar_t* buffer, _dword length, const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  StringPtr result = StringFormatter::FormatStringV(buffer, length, format, arguments);
  va_end(arguments);
  return result;
}
}  // namespace

TEST(Log, FormatterTerminatesAndReportsMissingArguments) {
  wchar_t small[4];
  StringPtr cut = FormatInto(small, 4, L"%d", 123456);
  // The result refers to the caller's buffer itself and is valid only as long as that buffer. Four
  // slots leave room for three digits and the terminator.
  EXPECT_EQ(cut.GetData(), small);
  EXPECT_STREQ(small, L"123");

  LogCapture log;
  EXPECT_STREQ(StringFormatter::FormatString(nullptr).GetData(), L"");
  EXPECT_STREQ(FormatInto(nullptr, 4, L"x").GetData(), L"");
  EXPECT_STREQ(FormatInto(small, 4, nullptr).GetData(), L"");
  EXPECT_EQ(cut.GetData(), small);
  ASSERT_EQ(log.error.lines.size(), 3u);
  EXPECT_TRUE(IsAssertReport(log.error.lines[0], L"format != _null", L"Source/Common/StringFormatter", 19));
  // One assertion covers all four conditions, so a null buffer and a null format give the same
  // report.
  const wchar_t* v = L"buffer != _null && length != 0 && format != _null && arguments != _null";
  EXPECT_TRUE(IsAssertReport(log.error.lines[1], v, L"Source/Common/StringFormatter", 104));
  EXPECT_TRUE(IsAssertReport(log.error.lines[2], v, L"Source/Common/StringFormatter", 104));
}

TEST(Assert, ReportGoesToTheErrorSinkOnly) {
  LogCapture log;
  AssertFailed(L"IsIndexValid( index )", L"Common/Array", 102);
  EXPECT_TRUE(log.trace.calls.empty());
  ASSERT_EQ(log.error.lines.size(), 1u);
  EXPECT_TRUE(IsAssertReport(log.error.lines[0], L"IsIndexValid( index )", L"Common/Array", 102));
}
