// Log destinations: the UTF-16LE log file pair and the "mc.cfg" routing.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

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
  // No write is even tried: a write through a missing handle would set
  // the thread's last error.
  for (HANDLE missing : {(HANDLE) nullptr, INVALID_HANDLE_VALUE}) {
    ::SetLastError(12345);
    Log::FileSink(L"text", (_dword)(uintptr_t)missing, true);
    EXPECT_EQ(::GetLastError(), 12345u);
  }
  // A real handle gets the text and the line end.
  std::wstring path = mDir / L"sink.bin";
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  Log::FileSink(L"ab", (_dword)(uintptr_t)file, true);
  Log::FileSink(L"c", (_dword)(uintptr_t)file, false);
  ::CloseHandle(file);
  EXPECT_EQ(TempFolder::ReadBytes(path), std::string("a\0b\0\r\0\n\0c\0", 10));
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

// A worker logs while the files are opened and closed: its lines go to a
// log file or to the debugger output, never through a closed handle into
// whatever file the handle's number belongs to next.
TEST_F(LogFilesTest, AWorkerNeverWritesThroughAClosedHandle) {
  std::atomic<bool> stop{false};
  std::atomic<int> lines{0};
  std::thread worker([&] {
    while (!stop) {
      Log::Trace(L"[KL] worker line %d", lines.load());
      ++lines;
    }
  });
  std::wstring victim = mDir / L"victim.bin";
  int written = 0;
  for (int round = 0; round < 300; ++round) {
    Log::OpenFiles(L"race");
    ::Sleep(0);
    Log::CloseFiles();
    // Likely to be given the number of a handle that was just closed.
    HANDLE file = ::CreateFileW(victim.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::Sleep(0);
    ::CloseHandle(file);
    if (!TempFolder::ReadBytes(victim).empty()) ++written;
  }
  stop = true;
  worker.join();
  EXPECT_GT(lines.load(), 0);
  EXPECT_EQ(written, 0) << "rounds in which a log line went into another file";
  // What reached the log files are whole lines.
  std::wstring trace = Body(File(L"race", false));
  for (size_t at = 0; (at = trace.find(L"[KL] worker line", at)) != std::wstring::npos; ++at) {
    EXPECT_TRUE(at >= 20 && trace[at - 1] == L' ') << "a line without its prefix";
  }
}
