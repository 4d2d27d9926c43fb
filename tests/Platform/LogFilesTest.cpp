// Log destinations: the UTF-16LE log file pair and the "mc.cfg" routing.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "Common/Log.h"
#include "Platform/FileSystem.h"
#include "Platform/LogFiles.h"
#include "Support/TempFolder.h"

using namespace Qarno;
using QarnoTest::TempFolder;

namespace {

const std::string _MARK("\xff\xfe", 2);

// Runs a test in a fresh current folder with the engine's sinks saved.
class LogFilesTest : public ::testing::Test {
 protected:
  LogFilesTest() : mDir(L"log") {}
  void SetUp() override {
    mSaved = *GetEngine();
    mPrevious = Platform::PushCurrentDirectory(mDir.Path().c_str());
    ::SetEnvironmentVariableW(L"[QARNO-DEBUG]", nullptr);
  }
  void TearDown() override {
    Log::CloseFiles();
    Engine* engine = GetEngine();
    engine->mTraceSink = mSaved.mTraceSink;
    engine->mTraceContext = mSaved.mTraceContext;
    engine->mErrorSink = mSaved.mErrorSink;
    engine->mErrorContext = mSaved.mErrorContext;
    engine->mCloseSinks = mSaved.mCloseSinks;
    ::SetEnvironmentVariableW(L"[QARNO-DEBUG]", nullptr);
    Platform::PushCurrentDirectory(mPrevious);
  }
  std::wstring File(const std::wstring& tag, bool error) {
    return mDir / (L"PlatformTests-" + tag + (tag.empty() ? L"" : L"-") + (error ? L"[Error].log" : L"[Trace].log"));
  }
  // The lines of a log file after its mark, without their time prefixes.
  std::wstring Body(const std::wstring& path) {
    std::string bytes = TempFolder::ReadBytes(path);
    EXPECT_EQ(bytes.substr(0, 2), _MARK) << "no byte-order mark";
    return std::wstring((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  }
  static std::wstring StripPrefixes(const std::wstring& body) {
    std::wstring out;
    size_t at = 0;
    while (at < body.size()) {
      size_t end = body.find(L"\r\n", at);
      if (end == std::wstring::npos) end = body.size();
      std::wstring line = body.substr(at, end - at);
      // "2026/12/17-09:05:03 " is 20 characters.
      EXPECT_GE(line.size(), 20u);
      EXPECT_EQ(line[4], L'/');
      EXPECT_EQ(line[10], L'-');
      EXPECT_EQ(line[19], L' ');
      out += line.substr(20) + L"|";
      at = end + 2;
    }
    return out;
  }

  TempFolder mDir;
  Engine mSaved;
  String mPrevious;
};

}  // namespace

TEST_F(LogFilesTest, FilePairIsUtf16WithMarkAndCrLf) {
  Log::OpenFiles(L"mc7");
  EXPECT_FALSE(Log::IsErrorSharedWithTrace());
  EXPECT_EQ(GetEngine()->mCloseSinks, Log::CloseFiles);
  Log::Trace(L"[KL] only trace %d", 1);
  // The error convention of callers: trace, then error unless shared.
  Log::Trace(L"[QV] both %ls", L"places");
  if (!Log::IsErrorSharedWithTrace()) Log::Error(L"[QV] both %ls", L"places");
  Log::CloseFiles();
  EXPECT_EQ(GetEngine()->mTraceSink, nullptr);
  std::wstring trace = Body(File(L"mc7", false));
  std::wstring error = Body(File(L"mc7", true));
  EXPECT_EQ(StripPrefixes(trace), L"[KL] only trace 1|[QV] both places|");
  EXPECT_EQ(StripPrefixes(error), L"[QV] both places|");
  EXPECT_EQ(trace.substr(trace.size() - 2), L"\r\n");
  EXPECT_EQ(TempFolder::ReadBytes(File(L"mc7", false)).back(), '\0') << "UTF-16LE, no terminator";
}

TEST_F(LogFilesTest, NamesAndLongLines) {
  EXPECT_EQ(Log::GetLogFileName(L"D:\\logs", L"C:\\x\\launcher.exe", L"mc1234", false),
            String(L"D:\\logs\\launcher-mc1234-[Trace].log"));
  EXPECT_EQ(Log::GetLogFileName(L"D:\\logs", L"launcher.exe", L"", true), String(L"D:\\logs\\launcher-[Error].log"));
  Log::OpenFiles(L"");
  std::wstring longLine(10000, L'x');
  Log::Trace(L"%ls", longLine.c_str());
  Log::CloseFiles();
  std::wstring trace = Body(File(L"", false));
  EXPECT_EQ(StripPrefixes(trace), std::wstring(8191, L'x') + L"|");
  // Opening again replaces the files.
  Log::OpenFiles(L"");
  Log::CloseFiles();
  EXPECT_EQ(TempFolder::ReadBytes(File(L"", false)), _MARK);
}

TEST_F(LogFilesTest, FileSinkIgnoresMissingHandles) {
  Log::FileSink(L"text", 0, true);
  Log::FileSink(L"text", (_dword)(uintptr_t)INVALID_HANDLE_VALUE, true);
  Log::ConsoleSink(L"[KL] console line", 0, true);
}

TEST_F(LogFilesTest, RoutingFollowsTheFirstLineOfMcCfg) {
  struct Case {
    const char* mConfig;  // nullptr: no file
    const wchar_t* mDebug;
    bool mDebugger;
    Log::Route mRoute;
  } cases[] = {
      {nullptr, nullptr, false, Log::_ROUTE_DEBUGGER},
      {"mclog\r\n", nullptr, false, Log::_ROUTE_FILES},
      {"\r\n\r\nnoautoupgrade mclog\r\n", nullptr, false, Log::_ROUTE_FILES},
      {"x mclog y", L"YES", false, Log::_ROUTE_CONSOLE},
      {"mclog", L"yes", false, Log::_ROUTE_FILES},
      {"mclog", nullptr, true, Log::_ROUTE_DEBUGGER},
      {"MCLOG", nullptr, false, Log::_ROUTE_DEBUGGER},
      {"noautoupgrade\r\nmclog", nullptr, false, Log::_ROUTE_DEBUGGER},
      {"\xff\xfem\0c\0l\0o\0g\0", nullptr, false, Log::_ROUTE_FILES},
  };
  int index = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(index++);
    Engine* engine = GetEngine();
    engine->mTraceSink = engine->mErrorSink = nullptr;
    engine->mTraceContext = engine->mErrorContext = 0;
    ::DeleteFileW((mDir / L"mc.cfg").c_str());
    if (c.mConfig != nullptr) {
      std::string bytes = c.mConfig;
      if (bytes.substr(0, 2) == "\xff\xfe") bytes = std::string(c.mConfig, 12);
      TempFolder::WriteBytes(mDir / L"mc.cfg", bytes);
    }
    ::SetEnvironmentVariableW(L"[QARNO-DEBUG]", c.mDebug);
    EXPECT_EQ(Log::RouteFromConfig(c.mDebugger), c.mRoute);
    switch (c.mRoute) {
      case Log::_ROUTE_DEBUGGER:
        EXPECT_EQ(engine->mTraceSink, nullptr);
        break;
      case Log::_ROUTE_CONSOLE:
        EXPECT_EQ(engine->mTraceSink, Log::ConsoleSink);
        EXPECT_TRUE(Log::IsErrorSharedWithTrace());
        break;
      case Log::_ROUTE_FILES: {
        EXPECT_EQ(engine->mTraceSink, Log::FileSink);
        std::wstring tag = L"mc" + std::to_wstring(::GetCurrentProcessId());
        EXPECT_TRUE(TempFolder::Exists(File(tag, false)));
        EXPECT_TRUE(TempFolder::Exists(File(tag, true)));
        Log::CloseFiles();
        break;
      }
    }
  }
}
