// Starting programs and making shell links, with a recorder program that
// writes down how it was started.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdio.h>

#include <string>

#include "Platform/Shell.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

using namespace Qarno;
using QarnoTest::TempFolder;

namespace {

// Cuts the running test program's path at its last backslash, so the recorder must lie in the same
// folder: C:\t\PlatformTests.exe gives C:\t\QarnoRecorder.exe.
std::wstring Recorder() {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s = path;
  return s.substr(0, s.rfind(L'\\')) + L"\\QarnoRecorder.exe";
}

// The recorder's command line, current folder, ids and show command, once written.
bool WaitRecord(const std::wstring& file, std::wstring& line, std::wstring& folder, DWORD* pid = nullptr,
                DWORD* tid = nullptr, int* show = nullptr) {
  // The recorder runs on its own time, so its file is polled: 1000 turns with a 10 ms sleep give
  // it at least ten seconds before the wait fails.
  for (int i = 0; i < 1000; i++) {
    std::string bytes = TempFolder::ReadBytes(file);
    // An absent file reads as the text "<missing>", which must not be taken for a record; two
    // bytes are the least that make one wide character.
    if (bytes != "<missing>" && bytes.size() >= 2) {
      std::wstring text((const wchar_t*)bytes.data(), bytes.size() / 2);
      size_t cut = text.find(L'\n');
      // The record is the command line, the folder and the numbers, parted by line breaks. Until
      // both breaks are there it is read again on the next turn. A missing first break is passed
      // on as npos, because npos + 1 wraps to 0 and would search from the start.
      size_t cut2 = cut == std::wstring::npos ? cut : text.find(L'\n', cut + 1);
      if (cut2 != std::wstring::npos) {
        line = text.substr(0, cut);
        folder = text.substr(cut + 1, cut2 - cut - 1);
        unsigned long p = 0, t = 0;
        // Values the scan does not reach keep their presets: ids of 0 and a show command of -2.
        int shown = -2;
        swscanf(text.c_str() + cut2 + 1, L"%lu %lu %d", &p, &t, &shown);
        if (show) *show = shown;
        if (pid) *pid = p;
        if (tid) *tid = t;
        return true;
      }
    }
    ::Sleep(10);
  }
  return false;
}

// Handles of this process that refer to the given process or thread (the
// handle table is scanned: the system's handle count is not reliable in
// every environment).
int HandlesTo(DWORD pid, DWORD tid) {
  int found = 0;
  // Handle values are multiples of four, so this tries 4, 8 and so on up to 0xFFFC; a handle above
  // that range is not counted.
  for (uintptr_t h = 4; h < 0x10000; h += 4) {
    // GetProcessId and GetThreadId return 0 for a value that is no such handle. Without the test
    // for 0, an id of 0 would count all of those.
    if (pid != 0 && ::GetProcessId((HANDLE)h) == pid) found++;
    if (tid != 0 && ::GetThreadId((HANDLE)h) == tid) found++;
  }
  return found;
}

// Windows paths ignore case, so both sides of a path comparison go through here. The text is taken
// by value and the caller's stays as it was.
std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = (wchar_t)towlower(c);
  return s;
}

}  // namespace

// The program, its arguments and its working folder arrive as given, also
// with letters outside the system's ANSI code page (a user's folders
// are named in any language).
TEST(Shell, StartProcessPassesTheCommandLineAndFolderAndKeepsNoHandles) {
  struct Case {
    const wchar_t* mFolder;  // the program's and working folder, below a temporary one
    const wchar_t* mArgument;
  } cases[] = {
      {L"plain", L"\"second arg\""},
      {L"Spiele \u00dcn\u00efcode \u6e38\u620f", L"\"\u00dcber \u6e38\u620f\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.mFolder)));
    TempFolder dir(L"start");
    std::wstring folder = dir / c.mFolder;
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring program = folder + L"\\recorder.exe";
    // The recorder is copied into the case's folder, so the special letters appear in the
    // program's path and in the working folder alike.
    ASSERT_TRUE(::CopyFileW(Recorder().c_str(), program.c_str(), FALSE));
    std::wstring out = folder + L"\\record.txt";
    // Both paths are quoted. The first case gives "...\plain\recorder.exe" "...\plain\record.txt"
    // first "second arg".
    std::wstring command = L"\"" + program + L"\" \"" + out + L"\" first " + c.mArgument;
    ASSERT_TRUE(Platform::StartProcess(command.c_str(), folder.c_str()));
    std::wstring line, cwd;
    DWORD pid = 0, tid = 0;
    ASSERT_TRUE(WaitRecord(out, line, cwd, &pid, &tid));
    // The whole line is compared, so quotes and blanks must arrive unchanged too.
    EXPECT_EQ(line, command);
    EXPECT_EQ(Lower(cwd), Lower(folder));
    // With an id of 0 HandlesTo would skip its count and the next check would pass without testing
    // anything.
    ASSERT_NE(pid, 0u);
    // A handle still gives its id after the process has ended, so the count holds whether or not
    // the recorder is still running.
    EXPECT_EQ(HandlesTo(pid, tid), 0) << "a process or thread handle was kept";
    EXPECT_FALSE(Platform::StartProcess((dir / L"none.exe").c_str(), L""));
  }
}

TEST(Shell, ShellOpenQuotesEveryWord) {
  TempFolder dir(L"open");
  // A program in a folder with a blank in its name.
  std::wstring folder = dir / L"with blank";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  std::wstring program = folder + L"\\rec.exe";
  ASSERT_TRUE(::CopyFileW(Recorder().c_str(), program.c_str(), FALSE));
  std::wstring out = dir / L"open.txt";
  // The record's path goes in without quotes, so the temporary folder's path must hold no blank;
  // the program's path has one and needs them.
  std::wstring command = L"\"" + program + L"\" " + out + L" \"two words\" plain";
  ASSERT_TRUE(Platform::ShellOpen(command.c_str()));
  std::wstring line, cwd;
  DWORD pid = 0;
  ASSERT_TRUE(WaitRecord(out, line, cwd, &pid));
  // A thread id of 0 limits the count to process handles.
  EXPECT_EQ(HandlesTo(pid, 0), 0) << "the process handle of the shell start was kept";
  // The words after the program arrive quoted one by one, so plain becomes "plain" and "two words"
  // stays one word. Searching within the line leaves open how the program itself is written.
  EXPECT_NE(line.find(L"\"" + out + L"\" \"two words\" \"plain\""), std::wstring::npos) << line;
  EXPECT_FALSE(Platform::ShellOpen(L""));
  EXPECT_FALSE(Platform::ShellOpen(L"   "));
}

TEST(Shell, ShellExecuteStartsTheProgramShown) {
  TempFolder dir(L"exec");
  std::wstring out = dir / L"exec.txt";
  ASSERT_TRUE(Platform::ShellExecute(Recorder().c_str(), (out + L" /regserver").c_str()));
  std::wstring line, cwd;
  int show = -2;
  ASSERT_TRUE(WaitRecord(out, line, cwd, nullptr, nullptr, &show));
  // Unlike with ShellOpen, the parameters arrive as one text with no quotes added.
  EXPECT_NE(line.find(out + L" /regserver"), std::wstring::npos) << line;
  EXPECT_EQ(show, SW_SHOWNORMAL);
}

// What ran: the program named, with exactly the parameters given, its
// window hidden.
TEST(Shell, RunElevatedStartsTheProgramHiddenWithItsParameters) {
  TempFolder dir(L"elevated");
  // The blank in the file name makes the quotes matter: if they were lost, the path would split
  // and the count of four below would fail.
  std::wstring out = dir / L"elevated record.txt";
  std::wstring parameters = L"\"" + out + L"\" -s /quiet";
  ASSERT_TRUE(Platform::RunElevated(Recorder().c_str(), parameters.c_str()));
  std::wstring line, cwd;
  DWORD pid = 0;
  int show = -2;
  ASSERT_TRUE(WaitRecord(out, line, cwd, &pid, nullptr, &show));
  int argc = 0;
  // Splits the line as Windows does and strips the quotes, so argv[1] equals the bare path. The
  // array and its texts are one block, released by a single LocalFree.
  wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(argc, 4) << line;
  std::wstring program = argv[0];
  // Only the file name is compared, after the last slash of either kind.
  EXPECT_EQ(program.substr(program.find_last_of(L"\\/") + 1), L"QarnoRecorder.exe") << line;
  EXPECT_EQ(std::wstring(argv[1]), out);
  EXPECT_EQ(std::wstring(argv[2]), L"-s");
  EXPECT_EQ(std::wstring(argv[3]), L"/quiet");
  ::LocalFree(argv);
  EXPECT_NE(pid, ::GetCurrentProcessId());
  EXPECT_EQ(show, SW_HIDE);

}

TEST(Shell, CreateShortcutWritesALinkThatReadsBack) {
  TempFolder dir(L"link");
  std::wstring link = dir / L"Qarno Game.lnk";
  ASSERT_TRUE(Platform::CreateShortcut(Recorder().c_str(), dir.Path().c_str(), link.c_str(), L"Play the game",
                                       L"/noshortcut", L""));
  ASSERT_TRUE(TempFolder::Exists(link));
  ::CoInitialize(nullptr);
  // Two interfaces of one shell link object: IPersistFile loads the file, then IShellLinkW hands
  // out what was loaded. Both are released before COM is shut down.
  IShellLinkW* shell = nullptr;
  IPersistFile* file = nullptr;
  ASSERT_TRUE(SUCCEEDED(
      ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&shell)));
  ASSERT_TRUE(SUCCEEDED(shell->QueryInterface(IID_IPersistFile, (void**)&file)));
  ASSERT_TRUE(SUCCEEDED(file->Load(link.c_str(), STGM_READ)));
  wchar_t text[MAX_PATH] = {};
  shell->GetPath(text, MAX_PATH, nullptr, 0);
  EXPECT_EQ(Lower(text), Lower(Recorder()));
  shell->GetArguments(text, MAX_PATH);
  EXPECT_STREQ(text, L"/noshortcut");
  shell->GetDescription(text, MAX_PATH);
  EXPECT_STREQ(text, L"Play the game");
  shell->GetWorkingDirectory(text, MAX_PATH);
  EXPECT_EQ(Lower(text), Lower(dir.Path()));
  file->Release();
  shell->Release();
  ::CoUninitialize();
}

namespace {

// A dialog box of this process on screen (the shell's own error box).
BOOL CALLBACK FindOwnDialogIn(HWND window, LPARAM context) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  wchar_t name[32] = {};
  ::GetClassNameW(window, name, 32);
  // #32770 is the window class of standard dialog boxes. The process id keeps out boxes of other
  // programs, and the visibility test those not on screen.
  if (pid == ::GetCurrentProcessId() && std::wstring(name) == L"#32770" && ::IsWindowVisible(window)) {
    *(HWND*)context = window;
    // FALSE ends the enumeration at the first match, TRUE goes on to the next window.
    return FALSE;
  }
  return TRUE;
}

HWND FindOwnDialog() {
  HWND found = nullptr;
  ::EnumWindows(FindOwnDialogIn, (LPARAM)&found);
  return found;
}

struct StartCall {
  const wchar_t* name;
  bool (*start)(const std::wstring& program);
};

// Shared by the test and its worker thread. It lives on the test's stack, so the worker must end
// before the loop turn does.
struct StartRun {
  const StartCall* call;
  std::wstring program;
  volatile LONG done;
  bool result;
};

DWORD WINAPI RunStart(LPVOID context) {
  StartRun* run = (StartRun*)context;
  // The result is stored before done is set, so whoever sees done also finds the result.
  run->result = run->call->start(run->program);
  ::InterlockedExchange(&run->done, 1);
  return 0;
}

}  // namespace

// A program that is not there is a failed start the caller logs, never a
// box of the shell's that holds the launcher's thread until someone answers.
TEST(Shell, AMissingProgramFailsWithoutABox) {
  TempFolder dir(L"missing program");
  std::wstring missing = dir / L"not here.exe";
  const StartCall calls[] = {
      {L"ShellOpen", [](const std::wstring& p) { return Platform::ShellOpen((L"\"" + p + L"\" a").c_str()); }},
      {L"ShellExecute", [](const std::wstring& p) { return Platform::ShellExecute(p.c_str(), L"a"); }},
      {L"RunElevated", [](const std::wstring& p) { return Platform::RunElevated(p.c_str(), L"a"); }},
  };
  for (const StartCall& call : calls) {
    QarnoTest::LogCapture log;
    // The result starts as true, so a start that never reports back fails the check for false.
    StartRun run{&call, missing, 0, true};
    HANDLE worker = ::CreateThread(nullptr, 0, RunStart, &run, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    bool boxed = false;
    // The start runs on the worker so that this thread stays free to look for a box, for about
    // five seconds or until the start returns.
    for (int i = 0; i < 500 && !run.done; i++) {
      // A box is answered with OK and a close request, so the worker comes free and the test fails
      // instead of hanging.
      if (HWND box = FindOwnDialog()) {
        boxed = true;
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        ::PostMessageW(box, WM_CLOSE, 0, 0);
      }
      ::Sleep(10);
    }
    EXPECT_EQ(::WaitForSingleObject(worker, 10000), WAIT_OBJECT_0) << call.name;
    ::CloseHandle(worker);
    EXPECT_FALSE(boxed) << call.name << " showed a box for a missing program";
    EXPECT_FALSE(run.result) << call.name;
    EXPECT_EQ(log.Count(L"[OS] Shell start of", 2), 1u) << call.name << ": the refusal is logged once";
  }
}
