// The controller's remaining commands with real windows: the desktop
// shortcut, the cache question (prompt window or message box), maximise
// and restore, the drop-down window under its caption item, opening an
// address with the shell, and the plug-in set-up message of the plug-in
// window, which starts the downloaded set-up program or the launcher
// itself elevated.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "ControllerFixture.h"
#include "Launcher/App/CaptionItem.h"
#include "Platform/System.h"

using namespace Qarno;
using namespace ControllerTest;
namespace MC = Qarno::MicroClient;

namespace {

// Runs the commands against a real main window. Programs that the controller starts are copies of
// the recorder program, so a test can read from mRecord what was started and with which arguments.
class ControllerCommands : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    ASSERT_TRUE(MC::CreateMainWindow());
    ::ShowWindow(Main(), SW_SHOWNORMAL);
    QarnoTest::Pump(20);
    // The path goes through the environment, which a started process inherits; the command line
    // under test stays untouched.
    mRecord = *mFolder / L"record.txt";
    ::SetEnvironmentVariableW(L"QARNO_RECORD", mRecord.c_str());
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"QARNO_RECORD", nullptr);
    ControllerFixture::TearDown();
  }
  // The frame stays hidden until a command or the test shows it. Frames still in the app's table
  // at TearDown are deleted with the app; one taken out of its slot belongs to the test.
  FrameWindow* MakeFrame(_dword slot, int x = 100, int y = 100) {
    FrameWindow* frame = new FrameWindow(slot);
    EXPECT_TRUE(frame->Create(L"frame", x, y, 200, 120, FrameWindow::_POPUP));
    return frame;
  }
  FrameWindow* MakePrompt() {
    FrameWindow* prompt = MakeFrame(QarnoLauncherApp::_PROMPT_WIN);
    RECT r = {10, 10, 190, 50};
    FrameWindow::AddLabel(prompt, 0, r, L"", L"", 0, 14, 0);
    r.top = 60;
    r.bottom = 100;
    FrameWindow::AddLabel(prompt, 1, r, L"", L"", 0, 14, 0);
    return prompt;
  }
  // Adds the item the regular way, then overwrites its rectangle so that the drop-down's place
  // follows from fixed numbers. Gives null when the item is not in mRightItems.
  CaptionItem* AddItem(_dword id, RECT rect) {
    Buffer none;
    mMain->AddCaptionItem(id, L"", (_word) id, none, none, none, true, 0, L"", 0, none, none);
    for (_dword i = 0; i < mMain->mRightItems.Length(); ++i)
      if (mMain->mRightItems[i].mId == id) {
        mMain->mRightItems[i].mRect = rect;
        return &mMain->mRightItems[i];
      }
    return nullptr;
  }
  static std::wstring Recorder() { return BuildFile("../Platform/QarnoRecorder.exe"); }
  // The command line the recorder program wrote, once it ran.
  bool RecordedLine(std::wstring& line, DWORD ms = 10000) {
    // Waiting for the newline keeps a line still being written from being taken. The bytes are
    // read as two-byte characters: "ab" and a newline are 6 bytes, 3 characters, and the cut
    // leaves "ab". Without a record in time, line keeps its old value.
    std::string raw;
    bool ran = QarnoTest::PumpUntil(
        [&] { return QarnoTest::TempFolder::TryReadBytes(mRecord, raw) && raw.size() >= 2 && raw.find('\n') != std::string::npos; },
        ms);
    if (!ran) return false;
    std::wstring text((const wchar_t*) raw.data(), raw.size() / 2);
    line = text.substr(0, text.find(L'\n'));
    return true;
  }
  static bool Visible(FrameWindow* frame) { return ::IsWindowVisible(frame->mHandle) != FALSE; }
  std::wstring mRecord;
};

}  // namespace

TEST_F(ControllerCommands, ShortcutIsNamedByTheArgumentAndLeadsToTheProgram) {
  App().mShortcutWanted = true;
  // The folder is made in case it is absent and an old link is deleted, so a link found afterwards
  // comes from the command.
  std::wstring desktop = Platform::GetSpecialFolder(Platform::_FOLDER_DESKTOP_DIRECTORY).GetData();
  ::CreateDirectoryW(desktop.c_str(), nullptr);
  std::wstring link = desktop + L"\\Controller Test Game.lnk";
  ::DeleteFileW(link.c_str());
  MC::OnCommand(IDM_QARNO_SHORTCUT, L"shortcut", L"Controller Test Game");
  ASSERT_TRUE(QarnoTest::TempFolder::Exists(link));
  IShellLinkW* shell = nullptr;
  IPersistFile* file = nullptr;
  ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           (void**) &shell)));
  ASSERT_TRUE(SUCCEEDED(shell->QueryInterface(IID_IPersistFile, (void**) &file)));
  ASSERT_TRUE(SUCCEEDED(file->Load(link.c_str(), STGM_READ)));
  wchar_t target[MAX_PATH] = {}, program[MAX_PATH] = {};
  shell->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  EXPECT_EQ(0, _wcsicmp(program, target)) << Narrow(target);
  file->Release();
  shell->Release();
  ::DeleteFileW(link.c_str());
}

TEST_F(ControllerCommands, CleanCacheAsksThroughThePromptWindowOrAMessageBox) {
  const std::wstring cached = *mFolder / L"qarno3d.zob";
  App().mPromptTitle = L"Cache question";
  // Without a prompt window: a message box with the prompt title; no keeps
  // the cache, yes cleans it.
  struct Case {
    int answer;
    bool kept;
  } cases[] = {{IDNO, true}, {IDYES, false}};
  for (const Case& c : cases) {
    QarnoTest::TempFolder::WriteBytes(cached, "cache");
    // Armed before the command, because the message box holds this thread inside OnCommand. When
    // OnCommand returns, the box is closed and the file can be checked at once.
    mBoxes->Arm(c.answer);
    MC::OnCommand(IDM_QARNO_CLEAN, L"", L"");
    EXPECT_EQ(c.kept, QarnoTest::TempFolder::Exists(cached)) << c.answer;
  }
  std::vector<std::wstring> answered = mBoxes->Answered();
  ASSERT_EQ(2u, answered.size());
  EXPECT_NE(std::wstring::npos, answered[0].find(App().mCleanCachePrompt.GetData()));
  EXPECT_EQ(std::vector<std::wstring>(2, L"Cache question"), mBoxes->Captions());

  // With one: the question goes there and its confirm cleans.
  FrameWindow* prompt = MakePrompt();
  QarnoTest::TempFolder::WriteBytes(cached, "cache");
  MC::OnCommand(IDM_QARNO_CLEAN, L"", L"");
  EXPECT_TRUE(Visible(prompt));
  // The prompt window does not block, so the open question is kept here; the confirm message
  // carries just the slot, and this value tells which question it answers.
  EXPECT_EQ(QarnoLauncherApp::_PROMPT_CLEAN_CACHE, App().mPendingPrompt);
  EXPECT_STREQ(App().mCleanCachePrompt.GetData(), prompt->mLabels[1].mText.GetData());
  EXPECT_TRUE(QarnoTest::TempFolder::Exists(cached));
  ::SendMessageW(Main(), MSG_CONFIRM, QarnoLauncherApp::_PROMPT_WIN, 0);
  EXPECT_FALSE(Visible(prompt));
  EXPECT_FALSE(QarnoTest::TempFolder::Exists(cached));
  EXPECT_EQ(QarnoLauncherApp::_PROMPT_NONE, App().mPendingPrompt);
  // Still the two boxes of the loop above, so the prompt window took the question without one.
  // Pump answers true on WM_QUIT; the false below shows that the stage goes on.
  EXPECT_EQ(2u, mBoxes->Answered().size());
  EXPECT_FALSE(QarnoTest::Pump(20));
}

// Maximising acts from normal and restoring from maximised; the other pairs leave the state alone.
// The minimised case matters because a plain SW_RESTORE would bring the window back up.
TEST_F(ControllerCommands, MaximiseAndRestoreActOnlyFromTheRightState) {
  enum State { _NORMAL, _MAXIMISED, _MINIMISED };
  struct Case {
    State from;
    _dword command;
    State to;
  } cases[] = {
      {_NORMAL, IDM_QARNO_MAX, _MAXIMISED},   {_MAXIMISED, IDM_QARNO_MAX, _MAXIMISED},
      {_MAXIMISED, IDM_QARNO_RESTORE, _NORMAL}, {_NORMAL, IDM_QARNO_RESTORE, _NORMAL},
      {_MINIMISED, IDM_QARNO_RESTORE, _MINIMISED},
  };
  // Indexed by State, so the order has to follow the enum. Each round first returns to normal at a
  // known place, independent of the round before.
  const int shows[] = {SW_SHOWNORMAL, SW_MAXIMIZE, SW_SHOWMINIMIZED};
  for (const Case& c : cases) {
    ::ShowWindow(Main(), SW_SHOWNORMAL);
    ::MoveWindow(Main(), 30, 20, 800, 600, TRUE);
    ::ShowWindow(Main(), shows[c.from]);
    QarnoTest::Pump(20);
    MC::OnCommand(c.command, L"", L"");
    QarnoTest::Pump(20);
    State now = ::IsZoomed(Main()) ? _MAXIMISED : ::IsIconic(Main()) ? _MINIMISED : _NORMAL;
    EXPECT_EQ(c.to, now) << c.from << " " << c.command;
    if (c.to == _NORMAL) {
      RECT r;
      ::GetWindowRect(Main(), &r);
      EXPECT_EQ(30, r.left);
      EXPECT_EQ(600, r.bottom - r.top);
    }
  }
}

TEST_F(ControllerCommands, DropDownOpensUnderItsCaptionItemForBothIdsAndToggles) {
  // Nothing without the item, nothing without the window.
  FrameWindow* dropDown = MakeFrame(QarnoLauncherApp::_SERVER_WIN, 150);
  MC::OnCommand(IDM_QARNO_DROPDOWN, L"", L"");
  EXPECT_FALSE(Visible(dropDown));
  RECT item = {500, 4, 560, 26};
  AddItem(IDM_QARNO_DROPDOWN, item);
  RECT main;
  ::GetWindowRect(Main(), &main);
  for (_dword id : {IDM_QARNO_DROPDOWN, IDM_QARNO_USER}) {
    MC::OnCommand(id, L"", L"");
    ASSERT_TRUE(Visible(dropDown)) << id;
    RECT r;
    ::GetWindowRect(dropDown->mHandle, &r);
    EXPECT_EQ(main.left + 560 - 150, r.left) << id;  // the item's right edge less the window's own x
    EXPECT_EQ(main.top + 26, r.top) << id;
    EXPECT_EQ(200, r.right - r.left);
    EXPECT_EQ(::GetFocus(), dropDown->mHandle);
    MC::OnCommand(id, L"", L"");
    EXPECT_FALSE(Visible(dropDown)) << id;
  }

  // Where that comes to (0, 0) it is centred on the main window instead.
  ::MoveWindow(Main(), 40, -26, 800, 600, TRUE);
  ::GetWindowRect(Main(), &main);
  ASSERT_EQ(-26, main.top);
  // Makes x come to 0: main.left + 560 less the same sum. The y is 0 through the top asserted
  // above, as -26 plus the item's bottom 26 is 0.
  dropDown->mX = main.left + 560;
  MC::OnCommand(IDM_QARNO_USER, L"", L"");
  ASSERT_TRUE(Visible(dropDown));
  RECT r;
  ::GetWindowRect(dropDown->mHandle, &r);
  // With the main window from 40 to 840 across and -26 to 574 down, the 200 by 120 drop-down lands
  // at (880 - 200) / 2 = 340 and (548 - 120) / 2 = 214.
  EXPECT_EQ((main.left + main.right - 200) / 2, r.left);
  EXPECT_EQ((main.top + main.bottom - 120) / 2, r.top);

  // An empty slot: nothing.
  ::ShowWindow(dropDown->mHandle, SW_HIDE);
  // From here on the table no longer holds the window, so the test has to delete it.
  App().SetWindow(QarnoLauncherApp::_SERVER_WIN, nullptr);
  MC::OnCommand(IDM_QARNO_DROPDOWN, L"", L"");
  EXPECT_FALSE(Visible(dropDown));
  delete dropDown;
}

TEST_F(ControllerCommands, IdZeroOpensItsArgumentWithTheShell) {
  // An empty argument starts nothing; the pause gives a program started by mistake time to leave
  // its record.
  MC::OnCommand(0, L"", L"");
  ::Sleep(300);
  EXPECT_FALSE(QarnoTest::TempFolder::Exists(mRecord));
  // The path and the last argument are quoted, so three words must arrive; lost quotes would split
  // "second word" and give four.
  std::wstring command = L"\"" + Recorder() + L"\" first \"second word\"";
  MC::OnCommand(0, L"site", command.c_str());
  std::wstring line;
  ASSERT_TRUE(RecordedLine(line));
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_EQ(3, count) << Narrow(line);
  EXPECT_EQ(0, _wcsicmp(Recorder().c_str(), words[0])) << Narrow(line);
  EXPECT_STREQ(L"first", words[1]);
  EXPECT_STREQ(L"second word", words[2]);
  ::LocalFree(words);
}

TEST_F(ControllerCommands, PluginSetupStartsTheSetupProgramOrTheLauncherElevated) {
  const std::string program = QarnoTest::TempFolder::ReadBytes(Recorder());
  ASSERT_NE("<missing>", program);
  // Acceptance is narrowed to one digest, that of the recorder program's bytes, whatever the file
  // is called. TearDown puts the default settings back.
  LoaderHost::sTrust.mSignerNames = Array<String>();
  LoaderHost::sTrust.mDigests = Array<MD5Code>();
  LoaderHost::sTrust.mDigests.Append(MD5::Calculate(program.data(), (_dword) program.size()));
  App().mExeName = L"self.exe";
  struct Case {
    const char* name;
    const wchar_t* pluginURL;
    const wchar_t* file;  // written into the data folder
    std::string bytes;
    // Whether PLUGIN2_WIN exists. Without it there is no window to go on to, and WM_QUIT comes
    // even though the set-up program was started.
    bool secondWindow;
    const wchar_t* started;  // the end of the recorded command line; none when nothing starts
    bool quits;
  } cases[] = {
      {"downloaded setup, then the second plug-in window", L"http://127.0.0.1:1/setup", L"qarnosetup.exe", program,
       true, L"qarnosetup.exe\" -s", false},
      {"downloaded setup without a second window", L"http://127.0.0.1:1/setup", L"qarnosetup.exe", program, false,
       L"qarnosetup.exe\" -s", true},
      {"a setup nobody accepted is not started", L"http://127.0.0.1:1/setup", L"qarnosetup.exe",
       program + "tampered", true, nullptr, true},
      {"no plug-in address: the launcher registers itself", L"", L"self.exe", program, true, L" /regserver", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::DeleteFileW(mRecord.c_str());
    const std::wstring path = *mFolder / c.file;
    QarnoTest::TempFolder::WriteBytes(path, c.bytes);
    App().mPluginURL = c.pluginURL;
    FrameWindow* plugin = MakeFrame(QarnoLauncherApp::PLUGIN_WIN);
    ::ShowWindow(plugin->mHandle, SW_SHOW);
    FrameWindow* next = c.secondWindow ? MakeFrame(QarnoLauncherApp::PLUGIN2_WIN) : nullptr;
    ::SendMessageW(plugin->mHandle, MSG_SETUPPLUGIN, 0, 0);
    EXPECT_EQ(c.quits, QarnoTest::Pump(20));
    EXPECT_FALSE(Visible(plugin));
    if (next != nullptr) {
      EXPECT_EQ(!c.quits, Visible(next));
    }
    std::wstring line;
    if (c.started != nullptr) {
      ASSERT_TRUE(RecordedLine(line));
      std::wstring end = c.started;
      // Just the end is compared, since the front holds the temp folder. The min keeps the start
      // from wrapping below zero when the line is shorter than the expected end.
      EXPECT_EQ(end, line.substr(line.size() - std::min(line.size(), end.size()))) << Narrow(line);
      EXPECT_NE(std::wstring::npos, line.find(c.file)) << Narrow(line);
    } else {
      // That nothing starts can be shown just by waiting a while; the refused file must also be
      // gone from the folder.
      EXPECT_FALSE(RecordedLine(line, 500));
      EXPECT_FALSE(QarnoTest::TempFolder::Exists(path));
    }
    EXPECT_EQ(MC::_EXIT_NONE, MC::sExitCode);
    delete plugin;
    delete next;
    ::Sleep(100);
    ::DeleteFileW(path.c_str());
  }
  App().mPluginURL = L"";
}
