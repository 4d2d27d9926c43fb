// The controller's message handling with real windows: the exit question
// and the prompt window, the slot messages, the boss key and
// "mcconfig.ini", boss-key and tray toggling, the frame windows' hooks,
// and the _WM_INVOKE commands.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "ControllerFixture.h"
#include "Launcher/Loader/LoaderTestSupport.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Platform/FileSystem.h"
#include "Platform/MessageLoop.h"
#include "Platform/TrayIcon.h"

using namespace Qarno;
using namespace ControllerTest;
namespace MC = Qarno::MicroClient;

namespace {

class ControllerMessages : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    ASSERT_TRUE(MC::CreateMainWindow());
    ::ShowWindow(Main(), SW_SHOW);
    QarnoTest::Pump(20);
  }
  // A frame window in `slot`, shown.
  FrameWindow* MakeFrame(_dword slot, int kind = FrameWindow::_POPUP) {
    FrameWindow* frame = new FrameWindow(slot);
    EXPECT_TRUE(frame->Create(L"frame", 100, 100, 300, 200, kind));
    ::ShowWindow(frame->mHandle, SW_SHOW);
    return frame;
  }
  FrameWindow* MakePrompt() {
    FrameWindow* prompt = MakeFrame(QarnoLauncherApp::_PROMPT_WIN);
    RECT r = {10, 10, 290, 60};
    FrameWindow::AddLabel(prompt, 0, r, L"", L"", 0, 14, 0);
    r.top = 70;
    r.bottom = 120;
    FrameWindow::AddLabel(prompt, 1, r, L"", L"", 0, 14, 0);
    ::ShowWindow(prompt->mHandle, SW_HIDE);
    return prompt;
  }
  FrameWindow* MakeBossWindow() {
    FrameWindow* boss = MakeFrame(QarnoLauncherApp::BOSS_WIN);
    RECT box = {10, 10, 30, 30}, keys = {40, 10, 200, 34};
    boss->AddCheckBox(0, box, false);
    boss->mHotkeyBoxes.Append(boss->CreateHotkeyBox(0, keys, 0, L"", 0, 14, 0, boss->mHandle));
    return boss;
  }
  static std::wstring Label(FrameWindow* frame, _dword id) {
    for (_dword i = 0; i < frame->mLabels.Length(); ++i)
      if (frame->mLabels[i].mId == id) return frame->mLabels[i].mText.GetData();
    return L"<none>";
  }
  bool TrayIconExists() {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = Main();
    data.uID = 0;
    data.uFlags = NIF_TIP;
    lstrcpyW(data.szTip, L"probe");
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != 0;
  }
  static bool Visible(HWND window) { return window != nullptr && ::IsWindowVisible(window); }
};

}  // namespace

TEST_F(ControllerMessages, ExitQuestionAnsweredNoKeepsRunningAndYesEndsTheStage) {
  // The second close arrives while the question is up and does nothing.
  ::PostMessageW(Main(), WM_CLOSE, 0, 0);
  ::PostMessageW(Main(), WM_CLOSE, 0, 0);
  mBoxes->Arm(IDNO);
  EXPECT_FALSE(QarnoTest::Pump(100));
  ASSERT_EQ(1u, mBoxes->Answered().size());
  EXPECT_NE(std::wstring::npos, mBoxes->Answered()[0].find(App().mExitPrompt.GetData()));
  EXPECT_EQ(MC::_EXIT_NONE, MC::sExitCode);
  EXPECT_TRUE(::IsWindow(Main()));

  mBoxes->Arm(IDYES);
  ::PostMessageW(Main(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(QarnoTest::Pump(100));  // WM_QUIT: the stage ends
  EXPECT_EQ(2u, mBoxes->Answered().size());
  EXPECT_EQ(MC::_EXIT_USER, MC::sExitCode);
  // Already leaving: no further question.
  EXPECT_TRUE(MC::ConfirmExit(Main(), L""));
  EXPECT_EQ(2u, mBoxes->Answered().size());
}

TEST_F(ControllerMessages, ExitAddressSwitchesWithoutAQuestion) {
  App().mExitURL = mSite->Url("/bye").c_str();
  ::PostMessageW(Main(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(QarnoTest::Pump(50));
  EXPECT_TRUE(mBoxes->Answered().empty());
  EXPECT_EQ(1u, LogCount(L"[MC] Switch location to: " + mSite->Url("/bye") + L", restart 0"));
}

TEST_F(ControllerMessages, PromptWindowAsksAndItsAnswerComesAsConfirm) {
  FrameWindow* prompt = MakePrompt();
  MC::OnCommand(IDM_QARNO_CLOSE, L"", L"");
  EXPECT_TRUE(Visible(prompt->mHandle));
  EXPECT_EQ(QarnoLauncherApp::_PROMPT_EXIT, App().mPendingPrompt);
  EXPECT_EQ(App().mExitPrompt.GetData(), Label(prompt, 1));
  EXPECT_TRUE(mBoxes->Answered().empty());
  // Centred on the main window.
  RECT main, box;
  ::GetWindowRect(Main(), &main);
  ::GetWindowRect(prompt->mHandle, &box);
  EXPECT_EQ((main.left + main.right - 300) / 2, box.left);

  // A slot outside the table is refused: nothing answered.
  ::SendMessageW(Main(), MSG_CONFIRM, 7, 0);
  EXPECT_EQ(MC::_EXIT_NONE, MC::sExitCode);
  EXPECT_TRUE(Visible(prompt->mHandle));
  EXPECT_EQ(1u, LogCount(L"[MC] Refused prompt answer of slot 7"));

  // The prompt window's own confirm goes through the frame hook.
  ::SendMessageW(prompt->mHandle, MSG_CONFIRM, QarnoLauncherApp::_PROMPT_WIN, 0);
  EXPECT_FALSE(Visible(prompt->mHandle));
  EXPECT_EQ(MC::_EXIT_USER, MC::sExitCode);
  EXPECT_EQ(QarnoLauncherApp::_PROMPT_NONE, App().mPendingPrompt);
  EXPECT_TRUE(QarnoTest::Pump(20));
}

TEST_F(ControllerMessages, SlotMessagesRefuseSlotsOutsideTheTable) {
  FrameWindow* boss = MakeBossWindow();
  FrameWindow* prompt = MakePrompt();
  ::ShowWindow(prompt->mHandle, SW_SHOW);
  App().mPendingPrompt = QarnoLauncherApp::_PROMPT_EXIT;
  const UINT messages[] = {MSG_CS, MSG_SETBOSS, MSG_CONFIRM, MSG_CLOSEFRM};
  const WPARAM slots[] = {7, 8, 0x7FFFFFFF, 0xFFFFFFFF};
  for (UINT message : messages)
    for (WPARAM slot : slots) {
      ::SendMessageW(Main(), message, slot, 0);
      EXPECT_TRUE(Visible(boss->mHandle)) << std::hex << message << " " << slot;
      EXPECT_TRUE(Visible(prompt->mHandle)) << std::hex << message << " " << slot;
    }
  EXPECT_EQ(MC::_EXIT_NONE, MC::sExitCode);
  EXPECT_EQ(QarnoLauncherApp::_PROMPT_EXIT, App().mPendingPrompt);
  EXPECT_FALSE(QarnoTest::Pump(20));
  // A slot inside the table is hidden.
  ::SendMessageW(Main(), MSG_CLOSEFRM, QarnoLauncherApp::BOSS_WIN, 0);
  EXPECT_FALSE(Visible(boss->mHandle));
}

TEST_F(ControllerMessages, BossKeySettingsAreCheckedStoredAndRegistered) {
  FrameWindow* boss = MakeBossWindow();
  // A key without modifier is refused with the warning.
  boss->SetHotKey('B');
  ::SendMessageW(boss->mCheckBoxes[0].mControl, BM_SETCHECK, BST_CHECKED, 0);
  mBoxes->Arm(IDOK);
  ::SendMessageW(Main(), MSG_SETBOSS, QarnoLauncherApp::BOSS_WIN, 0);
  ASSERT_EQ(1u, mBoxes->Answered().size());
  EXPECT_NE(std::wstring::npos, mBoxes->Answered()[0].find(App().mBossKeyPrompt.GetData()));
  EXPECT_FALSE(App().mBossKeyEnabled);
  EXPECT_FALSE(Platform::FileExists(L"mcconfig.ini"));

  // Ctrl+B: stored, registered, written, the window hidden.
  const _dword ctrlB = (Platform::_HOTKEY_CONTROL << 8) | 'B';
  boss->SetHotKey(ctrlB);
  ::SendMessageW(Main(), MSG_SETBOSS, QarnoLauncherApp::BOSS_WIN, 0);
  EXPECT_EQ(ctrlB, App().mBossKey);
  EXPECT_TRUE(App().mBossKeyEnabled);
  EXPECT_FALSE(Visible(boss->mHandle));
  EXPECT_EQ(std::string("\x42\x02\x00\x00\x01\x00\x00\x00", 8), QarnoTest::FileBytes(*mFolder / L"mcconfig.ini"));
  EXPECT_TRUE(::UnregisterHotKey(Main(), 0));  // it was registered

  // Read back; a short file changes nothing.
  App().mBossKey = 0;
  App().mBossKeyEnabled = false;
  MC::LoadUserOptions();
  EXPECT_EQ(ctrlB, App().mBossKey);
  EXPECT_TRUE(App().mBossKeyEnabled);
  QarnoTest::TempFolder::WriteBytes(*mFolder / L"mcconfig.ini", std::string("\x43\x02\x00\x00\x00", 5));
  MC::LoadUserOptions();
  EXPECT_EQ(ctrlB, App().mBossKey);

  // Turned off: key kept only with a modifier, nothing registered.
  ::SendMessageW(boss->mCheckBoxes[0].mControl, BM_SETCHECK, BST_UNCHECKED, 0);
  boss->SetHotKey('C');
  ::SendMessageW(Main(), MSG_SETBOSS, QarnoLauncherApp::BOSS_WIN, 0);
  EXPECT_EQ(0u, App().mBossKey);
  EXPECT_FALSE(App().mBossKeyEnabled);
  EXPECT_EQ(std::string(8, '\0'), QarnoTest::FileBytes(*mFolder / L"mcconfig.ini"));

  // The settings window shows the current settings (0x200 for none).
  MC::OnCommand(IDM_QARNO_BOSS, L"", L"");
  EXPECT_TRUE(Visible(boss->mHandle));
  EXPECT_EQ(0x200u, boss->GetHotKey(0));
  MC::OnCommand(IDM_QARNO_BOSS, L"", L"");
  EXPECT_FALSE(Visible(boss->mHandle));
}

TEST_F(ControllerMessages, BossKeyHidesWithTheTrayIconAndTrayClickKeepsIt) {
  ASSERT_TRUE(TrayIconExists());
  FrameWindow* prompt = MakePrompt();
  ::ShowWindow(prompt->mHandle, SW_SHOW);
  ::SendMessageW(Main(), WM_HOTKEY, 0, 0);
  EXPECT_FALSE(Visible(Main()));
  EXPECT_FALSE(Visible(prompt->mHandle));
  EXPECT_FALSE(TrayIconExists());
  ::SendMessageW(Main(), WM_HOTKEY, 0, 0);
  EXPECT_TRUE(Visible(Main()));
  EXPECT_TRUE(TrayIconExists());

  ::SendMessageW(Main(), WM_QARNO_TRAY, 0, WM_RBUTTONDOWN);  // not a left click
  EXPECT_TRUE(Visible(Main()));
  ::SendMessageW(Main(), WM_QARNO_TRAY, 0, WM_LBUTTONDOWN);
  EXPECT_FALSE(Visible(Main()));
  EXPECT_TRUE(TrayIconExists());
  MC::OnCommand(IDM_QARNO_TRAY, L"", L"");
  EXPECT_TRUE(Visible(Main()));

  // While the first frame window is up the toggle does nothing.
  ::ShowWindow(mFrame->mHandle, SW_SHOW);
  ::SendMessageW(Main(), WM_HOTKEY, 0, 0);
  EXPECT_TRUE(Visible(Main()));
}

TEST_F(ControllerMessages, FrameWindowsCloseByTheirSlot) {
  // Splash or plug-in window: the launcher ends with 2.
  FrameWindow* splash = MakeFrame(QarnoLauncherApp::COPYING_WIN);
  ::SendMessageW(splash->mHandle, WM_CLOSE, 0, 0);
  EXPECT_EQ(MC::_EXIT_RESTART, MC::sExitCode);
  EXPECT_TRUE(QarnoTest::Pump(20));
  MC::sExitCode = MC::_EXIT_NONE;
  FrameWindow* plugin = MakeFrame(QarnoLauncherApp::PLUGIN2_WIN);
  MC::FrameButton(Qarno::FrameButton::_CLOSE, 0, plugin);
  EXPECT_EQ(MC::_EXIT_RESTART, MC::sExitCode);
  EXPECT_TRUE(QarnoTest::Pump(20));
  MC::sExitCode = MC::_EXIT_NONE;

  // Another slot only hides; the minimise button minimises.
  FrameWindow* dropDown = MakeFrame(QarnoLauncherApp::_SERVER_WIN);
  ::SendMessageW(dropDown->mHandle, WM_CLOSE, 0, 0);
  EXPECT_FALSE(Visible(dropDown->mHandle));
  EXPECT_TRUE(::IsWindow(dropDown->mHandle));
  MC::FrameButton(Qarno::FrameButton::_MINIMIZE, 0, plugin);
  EXPECT_TRUE(::IsIconic(plugin->mHandle));

  // The first frame window asks first; no closes the question.
  ::ShowWindow(mFrame->mHandle, SW_SHOW);
  mBoxes->Arm(IDNO);
  MC::FrameButton(Qarno::FrameButton::_CLOSE, 0, mFrame);
  EXPECT_EQ(MC::_EXIT_NONE, MC::sExitCode);
  EXPECT_TRUE(::IsWindow(mFrame->mHandle));
  EXPECT_FALSE(QarnoTest::Pump(20));

  // The main window shown over a visible first frame window is hidden by
  // the frame hook.
  MC::sFrameShown = true;
  ::ShowWindow(Main(), SW_SHOW);
  ::SendMessageW(mFrame->mHandle, WM_NULL, 0, 0);
  EXPECT_FALSE(Visible(Main()));
  EXPECT_EQ(1u, LogCount(L"[MC] !!!!!!Mainwindow 0x"));
}

TEST_F(ControllerMessages, InvokeCommandsInTheirOrder) {
  InvokeCall call;
  Variable result(L"", Variable::_TYPE_INT32);
  call.mResult = &result;

  ::SendMessageW(Main(), _WM_INVOKE, (WPARAM) L"logindone", 0);
  EXPECT_TRUE(MC::sLoginDone);
  EXPECT_EQ(1u, LogCount(L"[MC] _WM_INVOKE called, logindone"));

  // "openvideo" with five arguments: the count error, no window.
  for (const wchar_t* arg : {L"10", L"20", L"320", L"240", L"Video"}) {
    Variable v(L"", Variable::_TYPE_STRING);
    v.SetString(arg);
    call.mArguments.Append(v);
  }
  for (int i = 0; i < 4; ++i) {
    Variable number(L"", Variable::_TYPE_INT32);
    number.GetValue().mInt32 = 10 * (i + 1) + (i >= 2 ? 300 : 0);
    call.mArguments[i] = number;
  }
  ::SendMessageW(Main(), _WM_INVOKE, (WPARAM) L"openvideo", (LPARAM) &call);
  EXPECT_EQ(1u, LogCount(L"[MC] Open video param count error 5"));
  EXPECT_EQ(nullptr, MC::sVideoWindow);
  EXPECT_EQ((_dword) Variable::_TYPE_INT32, result.GetKind());
  // Without a record the count is 0.
  ::SendMessageW(Main(), _WM_INVOKE, (WPARAM) L"openvideo", 0);
  EXPECT_EQ(1u, LogCount(L"[MC] Open video param count error 0"));

  // With six: the video window, topmost, and a bool answer.
  Variable address(L"", Variable::_TYPE_STRING);
  address.SetString(mSite->Url("/video").c_str());
  call.mArguments.Append(address);
  ::SendMessageW(Main(), _WM_INVOKE, (WPARAM) L"openvideo", (LPARAM) &call);
  ASSERT_NE(nullptr, MC::sVideoWindow);
  EXPECT_EQ(WebWindow::_KIND_FOLLOW, MC::sVideoWindow->mKind);
  EXPECT_TRUE(MC::sVideoWindow->mTopmost);
  EXPECT_EQ((_dword) Variable::_TYPE_BOOL, result.GetKind());
  EXPECT_EQ(1, result.GetValue().mBool);
  wchar_t title[64] = {};
  ::GetWindowTextW(MC::sVideoWindow->mHandle, title, 64);
  EXPECT_STREQ(L"Video", title);
  // A second one only brings it back.
  WebWindow* first = MC::sVideoWindow;
  ::ShowWindow(first->mHandle, SW_HIDE);
  call.mArguments[4].SetString(L"Other");
  ::SendMessageW(Main(), _WM_INVOKE, (WPARAM) L"openvideo", (LPARAM) &call);
  EXPECT_EQ(first, MC::sVideoWindow);
  EXPECT_TRUE(Visible(first->mHandle));
  ::GetWindowTextW(first->mHandle, title, 64);
  EXPECT_STREQ(L"Video", title);

  // "refresh" needs a record; the kick word logs off; others go to the
  // game, which answers nothing before its first frame.
  EXPECT_EQ(0, ::SendMessageW(Main(), _WM_INVOKE, (WPARAM) L"refresh", 0));
  EXPECT_FALSE(QarnoTest::Pump(20));
  App().mKickFunc = L"kicked";
  McState::sState.mLogoffURL = mSite->Url("/logoff").c_str();
  ::SendMessageW(Main(), _WM_INVOKE, (WPARAM) L"kicked", 0);
  EXPECT_EQ(1u, LogCount(L"[MC] Logoff to " + mSite->Url("/logoff")));
  EXPECT_TRUE(QarnoTest::Pump(20));
  McState::sState.mLogoffURL = L"";
  ::SendMessageW(Main(), _WM_INVOKE, (WPARAM) L"Kicked", 0);  // exact case only
  EXPECT_EQ(1u, LogCount(L"[MC] _WM_INVOKE called, Kicked"));
  EXPECT_FALSE(QarnoTest::Pump(20));
  ::SendMessageW(Main(), _WM_INVOKE, 0, 0);  // no text: an empty command
  std::vector<std::wstring> lines = mLog->Lines();
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), std::wstring(L"[MC] _WM_INVOKE called, ")));
}
