// The launcher program's start-up and end as a process: scripts from the
// start folder, the script log functions, the embedded scripts, data-folder
// and log-routing cases.
#include "Launcher/Program/ProgramFixture.h"

using namespace QarnoTest;

// Without any script the launcher goes through every step with its
// defaults and ends normally.
TEST_F(Program, WithoutScriptsGoesThroughStartUpWithDefaults) {
  LauncherProcess run;
  RunToEnd(run, BareProgram());
  EXPECT_EQ(0u, run.ExitCode());
  EXPECT_TRUE(run.HasLine("[KL] Lua ScriptManager Created"));
  EXPECT_TRUE(run.HasLine("[MC] Show web window")) << "start-up reached the stage loop";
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
// a compressed block, which runs: started to register the plug-ins, it
// aborts.
TEST_F(Program, ProductRunsItsEmbeddedScripts) {
  Write(L"launcher.lua", "print('the file beside the program')");
  LauncherProcess run;
  RunToEnd(run, ProductProgram(), L"/regserver");
  EXPECT_EQ(1u, run.ExitCode());
  EXPECT_FALSE(run.HasLine("the file beside the program")) << "the embedded script wins";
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
    RunToEnd(run, BareProgram(), L"", start, false);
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
    RunToEnd(run, BareProgram(), L"", L"", false);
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
