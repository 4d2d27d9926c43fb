// The launcher program as a person starts it: a real process under Wine
// with a display, each run in its own temporary start folder, in the
// program tests' own Wine prefix (so the user profile it writes into is
// theirs alone). Two builds are started: the product (Qarno.exe, both
// scripts embedded) and a build without scripts (QarnoBare.exe), whose
// scripts, when a test wants any, are files in the start folder.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "Program/LauncherProcess.h"
#include "Support/Packed.h"
#include "Support/Paths.h"
#include "Support/TempFolder.h"

using QarnoTest::LauncherProcess;
using QarnoTest::TempFolder;

namespace {

std::wstring BareProgram() { return QarnoTest::ProgramFolder() + L"\\QarnoBare.exe"; }
std::wstring ProductProgram() { return QarnoTest::ProgramFolder() + L"\\..\\..\\Launcher\\Program\\Qarno.exe"; }

std::wstring Special(int csidl) {
  wchar_t path[MAX_PATH] = {};
  ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Read(const std::wstring& path) {
  std::string bytes;
  TempFolder::TryReadBytes(path, bytes);
  return bytes;
}

std::string Utf16(const std::wstring& text) { return std::string((const char*) text.data(), text.size() * 2); }

// The files of a folder whose names match a wildcard pattern.
std::vector<std::wstring> Files(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"\\" + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(data.cFileName);
  while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return names;
}

// A start folder of its own and the launcher's per-user folder for the
// application name the scripts leave (none here: "qarno" itself), kept
// clean around every test.
class Program : public ::testing::Test {
 protected:
  Program() : mStart(L"start") {}
  void SetUp() override {
    mProfileData = Special(CSIDL_PROFILE) + L"\\qarno";
    ::DeleteFileW(InstallInfo().c_str());
  }
  void TearDown() override { ::DeleteFileW(InstallInfo().c_str()); }
  std::wstring InstallInfo() const { return mProfileData + L"\\\\install.inf"; }
  void Write(const std::wstring& name, const std::string& bytes) { TempFolder::WriteBytes(mStart / name, bytes); }
  // Runs the program debugged to its end (at most 60 s).
  void RunToEnd(LauncherProcess& run, const std::wstring& program, const std::wstring& arguments = L"",
                const std::wstring& folder = L"") {
    ASSERT_TRUE(run.Start(program, arguments, folder.empty() ? mStart.Path() : folder, true));
    ASSERT_TRUE(run.Wait(60000)) << "the launcher did not end";
  }

  TempFolder mStart;
  std::wstring mProfileData;
};

}  // namespace

// Without any script the launcher goes through every step with its
// defaults and ends normally.
TEST_F(Program, WithoutScriptsGoesThroughStartUpWithDefaults) {
  LauncherProcess run;
  RunToEnd(run, BareProgram());
  EXPECT_EQ(0u, run.ExitCode());
  EXPECT_TRUE(run.HasLine("[KL] Lua ScriptManager Created"));
  EXPECT_NE("", run.LineWith("the stage loop")) << "start-up reached the stage loop";
  EXPECT_EQ("", run.LineWith("Failed")) << run.LineWith("Failed");
  // The default data folder: the per-user one (no install.inf without a
  // "data" folder beside the program).
  EXPECT_TRUE(Exists(mProfileData));
  EXPECT_FALSE(Exists(InstallInfo()));
}

// The scripts beside the program are used when the program carries none;
// "launcher.lua" may be a compressed block; an error left by "config.lua"
// does not fail "launcher.lua".
TEST_F(Program, ScriptsFromTheStartFolderRunInOrderAfterAFailedConfig) {
  Write(L"config.lua", "print('config begins') error('config is broken')");
  Write(L"launcher.lua", QarnoTest::Packed("print('launcher runs')"));
  LauncherProcess run;
  RunToEnd(run, BareProgram());
  EXPECT_EQ(0u, run.ExitCode());
  int config = run.IndexOf("config begins");
  int error = -1;
  std::vector<std::string> lines = run.Lines();
  for (size_t i = 0; i < lines.size(); ++i)
    if (error < 0 && lines[i].find("config is broken") != std::string::npos) error = (int) i;
  int launcher = run.IndexOf("launcher runs");
  ASSERT_GE(config, 0);
  ASSERT_GT(error, config) << "the script host reports the error";
  EXPECT_GT(launcher, error) << "launcher.lua runs after the failed config.lua";
}

// "_info" and "print": the texts joined with ", ", verbatim (other values
// as the script host turns them into text).
TEST_F(Program, ScriptLogJoinsItsArgumentsVerbatim) {
  Write(L"launcher.lua",
        "print('100% done', '%s %d %n')\n"
        "_info('a', 42, nil, 'b')\n"
        "print()\n"
        "_info('last')\n");
  LauncherProcess run;
  RunToEnd(run, BareProgram());
  EXPECT_TRUE(run.HasLine("100% done, %s %d %n"));
  EXPECT_TRUE(run.HasLine("a, 42, nil, b")) << ::testing::PrintToString(run.Lines());
  int empty = run.IndexOf("");
  int last = run.IndexOf("last");
  EXPECT_GE(empty, 0) << "print() writes an empty line";
  EXPECT_GT(last, empty);
}

// The product carries both scripts: "launcher.lua" as compiled bytecode in
// a compressed block, which runs (its errors name its own lines).
TEST_F(Program, ProductRunsItsEmbeddedScripts) {
  Write(L"launcher.lua", "print('the file beside the program')");
  LauncherProcess run;
  RunToEnd(run, ProductProgram());
  EXPECT_EQ(0u, run.ExitCode());
  EXPECT_FALSE(run.HasLine("the file beside the program")) << "the embedded script wins";
  EXPECT_NE("", run.LineWith("launcher.lua")) << "the embedded launcher script ran";
}

// Data folder cases: install.inf missing, a "data" folder beside the
// program and no "windows" or "program" in its path: that folder is taken
// and named in install.inf as raw UTF-16LE; otherwise the per-user folder
// is used and install.inf is not written. The log pair ("mclog" in the
// data folder's mc.cfg) shows which folder was current.
TEST_F(Program, DataFolderBesideTheProgramOrInTheProfile) {
  struct Case {
    const wchar_t* mSub;  // start folder below the temporary one
    bool mData;           // it has a "data" folder
    bool mTaken;
  } cases[] = {
      {L"plain", true, true},
      {L"Program Files\\Qarno", true, false},
      {L"MyWINDOWS\\Qarno", true, false},
      {L"nodata", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mSub, c.mSub + wcslen(c.mSub)));
    ::DeleteFileW(InstallInfo().c_str());
    std::wstring start = mStart / c.mSub;
    ::SHCreateDirectoryExW(nullptr, start.c_str(), nullptr);
    if (c.mData) ::CreateDirectoryW((start + L"\\data").c_str(), nullptr);
    if (c.mData) TempFolder::WriteBytes(start + L"\\data\\mc.cfg", "mclog\r\n");
    ::CreateDirectoryW(mProfileData.c_str(), nullptr);
    TempFolder::WriteBytes(mProfileData + L"\\mc.cfg", "mclog\r\n");
    for (const std::wstring& old : Files(mProfileData, L"QarnoBare-mc*.log")) ::DeleteFileW((mProfileData + L"\\" + old).c_str());

    LauncherProcess run;
    ASSERT_TRUE(run.Start(BareProgram(), L"", start, false));
    ASSERT_TRUE(run.Wait(60000));
    std::wstring tag = L"QarnoBare-mc" + std::to_wstring(run.Id()) + L"-";
    std::wstring where = c.mTaken ? start + L"\\data" : mProfileData;
    EXPECT_TRUE(Exists(where + L"\\" + tag + L"[Trace].log"));
    EXPECT_TRUE(Exists(where + L"\\" + tag + L"[Error].log"));
    EXPECT_FALSE(Exists(start + L"\\" + tag + L"[Trace].log")) << "never in the start folder";
    if (c.mTaken) {
      EXPECT_EQ(Utf16(start + L"\\data"), Read(InstallInfo())) << "no byte-order mark, no terminator";
    } else {
      EXPECT_FALSE(Exists(InstallInfo()));
    }
  }
  ::DeleteFileW((mProfileData + L"\\mc.cfg").c_str());
}

// Each run that logs to files writes a new pair named after its process.
TEST_F(Program, EveryRunWritesItsOwnLogPair) {
  ::CreateDirectoryW((mStart / L"data").c_str(), nullptr);
  Write(L"data\\mc.cfg", "mclog\r\n");
  Write(L"launcher.lua", "print('written to the log file')");
  DWORD ids[2];
  for (DWORD& id : ids) {
    LauncherProcess run;
    ASSERT_TRUE(run.Start(BareProgram(), L"", mStart.Path(), false));
    ASSERT_TRUE(run.Wait(60000));
    id = run.Id();
  }
  ASSERT_NE(ids[0], ids[1]);
  EXPECT_EQ(4u, Files(mStart / L"data", L"QarnoBare-mc*.log").size());
  std::string trace = Read(mStart / (L"data\\QarnoBare-mc" + std::to_wstring(ids[1]) + L"-[Trace].log"));
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ("\xFF\xFE", trace.substr(0, 2));
  // Lines after the routing reach the file; the script's line came before.
  EXPECT_EQ(std::string::npos, trace.find(Utf16(L"written to the log file")));
}
