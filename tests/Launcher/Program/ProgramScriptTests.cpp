// The launcher program's start-up steps that the scripts steer: abort, the
// command line, start with Windows, the data folder in the start folder.
#include "Launcher/Program/ProgramFixture.h"

using namespace QarnoTest;

namespace {

// The start-up value of the launcher title, if any.
bool ReadRunValue(const std::wstring& name, std::wstring& value) {
  HKEY key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return false;
  wchar_t data[1024] = {};
  DWORD size = sizeof(data) - sizeof(wchar_t), type = 0;
  bool found = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, (BYTE*) data, &size) == ERROR_SUCCESS;
  ::RegCloseKey(key);
  value = data;
  return found;
}

void DeleteRunValue(const std::wstring& name) {
  HKEY key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_SET_VALUE,
                      &key) != ERROR_SUCCESS)
    return;
  ::RegDeleteValueW(key, name.c_str());
  ::RegCloseKey(key);
}

// Visible top-level windows of a process, of any class.
BOOL CALLBACK CollectVisible(HWND window, LPARAM data) {
  auto* found = (std::pair<DWORD, std::vector<HWND>>*) data;
  DWORD id = 0;
  ::GetWindowThreadProcessId(window, &id);
  if (id == found->first && ::IsWindowVisible(window)) found->second.push_back(window);
  return TRUE;
}
std::vector<HWND> VisibleWindows(DWORD process) {
  std::pair<DWORD, std::vector<HWND>> found(process, {});
  ::EnumWindows(&CollectVisible, (LPARAM) &found);
  return found.second;
}

}  // namespace

// A launcher script that aborts: exit code 1, and no folder touched or
// start-up value written, although the scripts asked for both. Nothing
// shows on screen either, though a splash was made: the launcher is held
// on its way out, when the script state is closed (a finalizer of the
// script's prints a line), and then has no visible window.
TEST_F(Program, AbortEndsWithOneBeforeWindowsAndFolders) {
  std::wstring app = L"qarnotest-abort-" + std::to_wstring(::GetCurrentProcessId());
  ::CreateDirectoryW((mStart / L"data").c_str(), nullptr);
  Write(L"launcher.lua", "_launcher.appName = '" + Narrow(app) +
                             "'\n"
                             "_launcher.title = 'QarnoAbortTest'\n"
                             "_launcher.appAutoStart = true\n"
                             "_launcher:newFrameWin(6, 'splash', 0, 0, 200, 100, 1)\n"
                             "closing = newproxy(true)\n"
                             "getmetatable(closing).__gc = function() print('script state closed') end\n"
                             "_launcher:abort()\n");
  DeleteRunValue(L"QarnoAbortTest");
  LauncherProcess run;
  run.PauseAt("script state closed");
  ASSERT_TRUE(run.Start(BareProgram(), L"", mStart.Path(), true));
  ASSERT_TRUE(run.WaitPaused(60000)) << "the launcher never closed its script state";
  std::vector<HWND> shown = VisibleWindows(run.Id());
  run.Resume();
  EXPECT_TRUE(shown.empty()) << shown.size() << " window(s) on screen";
  ASSERT_TRUE(run.Wait(30000));
  EXPECT_EQ(1u, run.ExitCode());
  std::wstring value;
  EXPECT_FALSE(ReadRunValue(L"QarnoAbortTest", value)) << "no Run value";
  EXPECT_FALSE(Exists(mProfileData + L"\\" + app)) << "no data folder";
  EXPECT_FALSE(Exists(mProfileData + L"\\" + app + L"\\install.inf"));
  DeleteRunValue(L"QarnoAbortTest");
}

// The command line reaches `cmd` cut to 1023 characters; start with Windows
// writes the title's Run value with the quoted program path.
TEST_F(Program, CommandLineAndStartWithWindows) {
  std::wstring arguments;
  for (int i = 0; i < 1100; ++i) arguments += (wchar_t) (L'a' + i % 26);
  Write(L"launcher.lua",
        "local c = _launcher.cmd\n"
        "print('cmd', tostring(#c), c:sub(1, 4), c:sub(1020, 1023))\n"
        "_launcher.title = 'QarnoRunTest'\n"
        "_launcher.appAutoStart = true\n");
  DeleteRunValue(L"QarnoRunTest");
  LauncherProcess run;
  RunToEnd(run, BareProgram(), arguments);
  EXPECT_TRUE(run.HasLine("cmd, 1023, abcd, " + Narrow(arguments.substr(1019, 4)))) << run.LineWith("cmd");
  std::wstring value;
  ASSERT_TRUE(ReadRunValue(L"QarnoRunTest", value));
  EXPECT_EQ(QarnoTest::Lower(L"\"" + BareProgram() + L"\""), QarnoTest::Lower(value));
  DeleteRunValue(L"QarnoRunTest");
}

// The command line reaches `cmd` as it was given, also with letters
// outside the system's ANSI code page (the script sees UTF-8).
TEST_F(Program, CommandLineKeepsLettersOutsideTheAnsiCodePage) {
  Write(L"launcher.lua",
        "print('cmd is whole', tostring(_launcher.cmd == "
        "'/x \"C:\\\\Spiele \xC3\x9Cn\xC3\xAF" "code \xE6\xB8\xB8\xE6\x88\x8F\\\\a.exe\"'))\n");
  LauncherProcess run;
  RunToEnd(run, BareProgram(), L"/x \"C:\\Spiele \u00dcn\u00efcode \u6e38\u620f\\a.exe\"");
  EXPECT_TRUE(run.HasLine("cmd is whole, true")) << run.LineWith("cmd is whole");
}

// With useCurrentPath the data folder is "data" in the start folder, made
// and hidden; the log pair goes there.
TEST_F(Program, CurrentPathDataFolderIsMadeHiddenAndCurrent) {
  Write(L"launcher.lua", "_launcher.useCurrentPath = true");
  LauncherProcess run;
  RunToEnd(run, BareProgram());
  DWORD attributes = ::GetFileAttributesW((mStart / L"data").c_str());
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  // Second run: now with "mclog" there, the log pair is written there.
  Write(L"data\\mc.cfg", "mclog\r\n");
  LauncherProcess logged;
  RunToEnd(logged, BareProgram(), L"", L"", false);
  EXPECT_EQ(2u, Files(mStart / L"data", L"QarnoBare-mc" + std::to_wstring(logged.Id()) + L"-*.log").size());
  EXPECT_FALSE(Exists(InstallInfo()));
}

