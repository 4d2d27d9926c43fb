// Who may send the launcher's window messages, tried from the outside: a
// second program (ForeignSender) finds every window of this running
// launcher (main window, frame windows, a page, the IM and video windows)
// and sends and posts every message number from 0x400 to 0x600 with
// garbage and foreign addresses. The launcher keeps running and answering,
// acts on none of it, starts no process, logs each kind of refusal once
// per message and window, and still takes what other programs send by
// protocol; the same messages sent by code on its own thread still work.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include "ControllerFixture.h"
#include "Launcher/Services/HallLink.h"
#include "Platform/TrayIcon.h"

using namespace Qarno;
using namespace ControllerTest;
namespace MC = Qarno::MicroClient;

namespace {

// The messages whose senders are inside the launcher's process (the
// scripts, a page and its browser host, the loader library and the
// page's plug-ins, the controller itself): taken only when sent on the
// launcher's own thread.
const UINT kInsideOnly[] = {
    0x43E,                                      // _WM_INVOKE: the loader, the page's plug-ins
    0x443,                                      // the game refresh: the controller, to the game
    0x464, 0x465, 0x466, 0x467, 0x468, 0x469,  // the launcher script's sendMsg
    0x4C8, 0x4C9, 0x4CA,                        // the page's window.external
    0x4CB,                                      // a caption web window to its parent
    0x4FA, 0x4FC, 0x503, 0x50F, 0x522,          // the page's browser events
    0x501,                                      // the hall request: an address in wParam
};

// A hall client that keeps what it was given to send.
class HallRecorder : public IClientProcMsgObject {
 public:
  _dword __stdcall Initialize() override { return 0; }
  _dword __stdcall Connect(const char*) override { return 0; }
  _dword __stdcall Reserved() override { return 0; }
  _dword __stdcall IsReady() override { return 1; }
  _dword __stdcall SendData(_dword size, const void* message) override {
    mSent.assign((const char*) message, size);
    return 0;
  }
  _dword __stdcall SetEventHandler(IClientProcMsgEventHandler*) override { return 0; }
  std::string mSent;
};

std::wstring Hex(UINT_PTR value) {
  wchar_t text[16];
  swprintf(text, 16, L"%lx", (unsigned long) value);
  return text;
}

std::wstring Refusal(UINT message, HWND window, const wchar_t* kind) {
  return L"[WM] Refused message 0x" + Hex(message) + L" to window 0x" + Hex((UINT_PTR) window) + L", " + kind;
}

class ControllerSenders : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    ASSERT_TRUE(MC::CreateMainWindow());
    // The first frame window stays hidden: the tray toggle acts only then.
    ::ShowWindow(Main(), SW_SHOW);
    mRecord = *mFolder / L"record.txt";
    ::SetEnvironmentVariableW(L"QARNO_RECORD", mRecord.c_str());
    // The plug-in set-up would start "self.exe /regserver": a recorder.
    std::string recorder = QarnoTest::TempFolder::ReadBytes(BuildFile("../Platform/QarnoRecorder.exe"));
    ASSERT_NE("<missing>", recorder);
    QarnoTest::TempFolder::WriteBytes(*mFolder / L"self.exe", recorder);
    App().mExeName = L"self.exe";
    App().mPluginURL = L"";
    App().mHallClient = &mHall;
    App().mExitURL = L"";

    mPrompt = MakeFrame(QarnoLauncherApp::_PROMPT_WIN, true);
    mBoss = MakeFrame(QarnoLauncherApp::BOSS_WIN, true);
    RECT box = {10, 10, 30, 30}, keys = {40, 10, 200, 34};
    mBoss->AddCheckBox(0, box, false);
    mBoss->mHotkeyBoxes.Append(mBoss->CreateHotkeyBox(0, keys, 0, L"", 0, 14, 0, mBoss->mHandle));
    mPlugin = MakeFrame(QarnoLauncherApp::PLUGIN_WIN, true);
    mPlugin2 = MakeFrame(QarnoLauncherApp::PLUGIN2_WIN, false);
    mPage = App().ShowPage(Main(), 1013, mSite->Url("/page").c_str(), nullptr, true);
    ASSERT_NE(nullptr, mPage);
    App().mIMX = 120;
    App().mIMY = 90;
    App().mIMWidth = 240;
    App().mIMHeight = 180;
    MC::OpenIMWindow(mSite->Url("/im").c_str(), L"IM", false);
    ASSERT_NE(nullptr, MC::sIMWindow);
    ::SetWindowTextW(MC::sIMWindow->mHandle, L"IM");
    ASSERT_TRUE(MC::OpenVideoWindow(200, 120, 200, 150, L"video", mSite->Url("/video").c_str()));
    QarnoTest::Pump(100);
  }
  void TearDown() override {
    App().mHallClient = nullptr;
    ::SetEnvironmentVariableW(L"QARNO_RECORD", nullptr);
    ControllerFixture::TearDown();
  }
  FrameWindow* MakeFrame(_dword slot, bool shown) {
    FrameWindow* frame = new FrameWindow(slot);
    EXPECT_TRUE(frame->Create(L"frame", 60 + 40 * (int) slot, 60, 260, 160, FrameWindow::_POPUP));
    RECT r = {10, 10, 250, 50};
    FrameWindow::AddLabel(frame, 0, r, L"", L"", 0, 14, 0);
    ::ShowWindow(frame->mHandle, shown ? SW_SHOWNOACTIVATE : SW_HIDE);
    return frame;
  }
  bool Recorded() { return QarnoTest::TempFolder::Exists(mRecord); }
  static bool Visible(HWND window) { return window != nullptr && ::IsWindowVisible(window); }
  static std::wstring Text(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
  }
  size_t RefusalLines() {
    std::vector<std::wstring> lines = mLog->Lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::wstring& line) { return line.find(L"[WM] Refused message") == 0; });
  }

  HallRecorder mHall;
  std::wstring mRecord;
  FrameWindow* mPrompt = nullptr;
  FrameWindow* mBoss = nullptr;
  FrameWindow* mPlugin = nullptr;
  FrameWindow* mPlugin2 = nullptr;
  WebWindow* mPage = nullptr;
};

// What the sender's report says: the windows it swept.
struct Report {
  std::vector<HWND> mWindows;
  std::wstring mAnswered;
};

Report ReadReport(const std::wstring& path) {
  std::string raw = QarnoTest::TempFolder::ReadBytes(path);
  std::wstring text((const wchar_t*) raw.data(), raw.size() / sizeof(wchar_t));
  std::wistringstream lines(text);
  Report report;
  for (std::wstring line; std::getline(lines, line);) {
    if (line.compare(0, 7, L"window ") == 0) report.mWindows.push_back((HWND) (UINT_PTR) wcstoul(&line[7], nullptr, 16));
    if (line.compare(0, 9, L"answered ") == 0) report.mAnswered = line.substr(9);
  }
  return report;
}

}  // namespace

TEST_F(ControllerSenders, NothingFromAnotherProgramIsFollowedAndOurOwnStillWorks) {
  App().mPendingPrompt = QarnoLauncherApp::_PROMPT_REFRESH;
  McState::sState.mLogoffURL = mSite->Url("/logoff").c_str();
  const std::wstring mainTitle = Text(Main());
  const std::set<HWND> ours = {Main(),           mFrame->mHandle,          mPrompt->mHandle,
                               mBoss->mHandle,   mPlugin->mHandle,         mPlugin2->mHandle,
                               mPage->mHandle,   MC::sIMWindow->mHandle,   MC::sVideoWindow->mHandle};

  // ---- from another program ----
  const std::wstring report = *mFolder / L"sender report.txt";
  std::wstring command = L"\"" + BuildFile("Controller/ForeignSender.exe") + L"\" " +
                         std::to_wstring(::GetCurrentProcessId()) + L" \"" + report + L"\"";
  STARTUPINFOW start = {sizeof(start)};
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process));
  // Woken by every message sent to us: each send is answered at once.
  bool ended = false;
  for (DWORD begin = ::GetTickCount(); !ended && ::GetTickCount() - begin < 120000;) {
    DWORD woken = ::MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 1000, QS_ALLINPUT);
    ended = woken == WAIT_OBJECT_0;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  if (!ended) ::TerminateProcess(process.hProcess, 9);
  QarnoTest::Pump(100);  // what it posted last
  DWORD code = 99;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ASSERT_TRUE(ended) << "the sender did not finish";
  Report swept = ReadReport(report);
  EXPECT_EQ(0u, code) << "answered " << Narrow(swept.mAnswered);

  // It found every window of ours, the caption kinds and the page among them.
  for (HWND window : ours)
    EXPECT_NE(swept.mWindows.end(), std::find(swept.mWindows.begin(), swept.mWindows.end(), window))
        << "not swept: 0x" << Narrow(Hex((UINT_PTR) window));

  // Nothing was acted on, and nothing started.
  for (const wchar_t* line : {L"[MC] _WM_INVOKE called", L"[MC] Got gs name", L"[MC] WEB 0x", L"webpage got new msg",
                              L"[MC] Got new message", L"[MC] Clear blur state", L"[MC] Logoff to",
                              L"[MC] Change server", L"[MC] Refused prompt answer", L"[MC] Send msg to hall"})
    EXPECT_EQ(0u, LogCount(line)) << Narrow(line);
  EXPECT_FALSE(MC::sLoginDone);
  EXPECT_TRUE(mHall.mSent.empty());
  EXPECT_EQ(QarnoLauncherApp::_PROMPT_REFRESH, App().mPendingPrompt);
  EXPECT_EQ(mainTitle, Text(Main()));
  EXPECT_EQ(L"IM", Text(MC::sIMWindow->mHandle));
  EXPECT_FALSE(QarnoTest::TempFolder::Exists(*mFolder / L"mcconfig.ini")) << "boss key saved";
  EXPECT_FALSE(Recorded()) << "a process was started";

  // Each kind of refusal once per message and window, nothing else.
  const std::set<UINT> insideOnly(std::begin(kInsideOnly), std::end(kInsideOnly));
  for (HWND window : swept.mWindows) {
    for (UINT message : insideOnly) {
      SCOPED_TRACE("message 0x" + Narrow(Hex(message)) + " window 0x" + Narrow(Hex((UINT_PTR) window)));
      EXPECT_EQ(1u, LogCount(Refusal(message, window, L"posted")));
      EXPECT_EQ(1u, LogCount(Refusal(message, window, L"sent from another thread")));
    }
  }
  EXPECT_EQ(2 * insideOnly.size() * swept.mWindows.size(), RefusalLines());

  // What other programs send by protocol still works: the tray icon's
  // click hid the launcher, the close request ended the stage.
  EXPECT_FALSE(Visible(Main()));
  EXPECT_EQ(1u, LogCount(L"[MC] Notify to be closed"));
  EXPECT_EQ(MC::_EXIT_USER, MC::sExitCode);
  MC::sExitCode = MC::_EXIT_NONE;
  MC::ToggleLauncher(false);
  QarnoTest::Pump(50);
  ASSERT_TRUE(Visible(Main()));

  // ---- from this thread ----
  // Posted: refused all the same (already logged above: no second line).
  const size_t refusals = RefusalLines();
  ::PostMessageW(Main(), _WM_INVOKE, (WPARAM) L"logindone", 0);
  ::PostMessageW(mPlugin->mHandle, MSG_SETUPPLUGIN, 0, 0);
  QarnoTest::Pump(50);
  EXPECT_FALSE(MC::sLoginDone);
  EXPECT_EQ(refusals, RefusalLines());

  // Sent: honoured, message by message.
  HallRequest request = {7, 9, L"ab", nullptr};
  Buffer hallMessage;
  ASSERT_TRUE(HallLink::BuildMessage(7, 9, L"ab", L"", hallMessage));
  const std::string expectedHall((const char*) hallMessage.GetBuffer(), hallMessage.GetSize());
  HWND im = MC::sIMWindow->mHandle;
  MC::sIMWindow->mCaptionSuffix = L" - IM";
  const std::wstring visitError = L"[MC] Page 0x" + Hex((UINT_PTR) mPage->mHost) + L" visit error";
  const size_t visitErrors = LogCount(visitError);
  struct Case {
    const char* name;
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::function<bool()> worked;
  } cases[] = {
      {"invoke", Main(), _WM_INVOKE, (WPARAM) L"logindone", 0, [] { return MC::sLoginDone; }},
      {"hall request", Main(), WM_QARNO_HALLMSG, (WPARAM) &request, 0, [&] { return mHall.mSent == expectedHall; }},
      {"server name", Main(), WM_QARNO_GSNAME, (WPARAM) L"Server 9", 1,
       [&] { return LogCount(L"[MC] Got gs name: Server 9") == 1; }},
      {"new message", Main(), WM_QARNO_NEWMSG, 0, 0, [&] { return LogCount(L"[MC] Got new message") == 1; }},
      {"clear blur", Main(), WM_QARNO_CLEARBLUR, 0, 0, [&] { return LogCount(L"[MC] Clear blur state") == 1; }},
      {"close a frame", Main(), MSG_CLOSEFRM, QarnoLauncherApp::BOSS_WIN, 0, [&] { return !Visible(mBoss->mHandle); }},
      {"prompt answered", Main(), MSG_CONFIRM, QarnoLauncherApp::_PROMPT_WIN, 0,
       [&] { return !Visible(mPrompt->mHandle) && App().mPendingPrompt == QarnoLauncherApp::_PROMPT_NONE; }},
      {"log off", Main(), MSG_LOGOFF, 0, 0, [&] { return LogCount(L"[MC] Logoff to " + mSite->Url("/logoff")) == 1; }},
      {"server name in the IM caption", im, WM_QARNO_GSNAME, (WPARAM) L"Dragon", 1,
       [&] { return Text(im) == L"Dragon - IM" && LogCount(L"[MC] Got gs name: Dragon") == 1; }},
      {"page log", im, WM_QARNO_PAGELOG, (WPARAM) L"hello there", 0,
       [&] { return LogCount(L" LOG: hello there") == 1; }},
      {"page's new message", im, WM_QARNO_NEWMSG, 0, 0, [&] { return LogCount(L"webpage got new msg") == 1; }},
      {"browser event", mPage->mHandle, WM_QARNO_NAVIGATEERROR, 0, 0,
       [&] { return LogCount(visitError) == visitErrors + 1; }},
      {"plug-in set-up", mPlugin->mHandle, MSG_SETUPPLUGIN, 0, 0, [&] {
         return QarnoTest::PumpUntil([&] { return Recorded(); }, 10000) && Visible(mPlugin2->mHandle);
       }},
  };
  ::ShowWindow(mBoss->mHandle, SW_SHOWNOACTIVATE);
  ::ShowWindow(mPrompt->mHandle, SW_SHOWNOACTIVATE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::SendMessageW(c.window, c.message, c.wParam, c.lParam);
    EXPECT_TRUE(c.worked());
  }
  EXPECT_EQ(refusals, RefusalLines());
  QarnoTest::Pump(50);
  McState::sState.mLogoffURL = L"";
}
