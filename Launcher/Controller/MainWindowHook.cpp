// The main window's message hook and the page's _WM_INVOKE commands.
//
// Design note. The hook sees every message of the main window before the
// default processing. It keeps what belongs to the launcher (the page's
// and the hall's requests, tray and boss key, the script's slot messages,
// closing, sizing, clicks that move the focus) and forwards the rest to
// the game through the loader host, which passes nothing on before the
// game's first frame. Rows that "go on" do their own part first and then
// forward like every other message; WM_CLOSE then also ends the stage.
// The window procedure has already refused what the hook must not take
// from another thread or program (Launcher/App/MessageSenders.h): every
// address and every request of the scripts, the page and the loader seen
// here was sent by code on this thread. Slot numbers of 7 or more are
// refused everywhere.
#include "Launcher/Controller/MicroClient.h"

#include "Common/Log.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/Net/McState.h"
#include "Launcher/App/PageMessages.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Pages/WebWindow.h"
#include "Platform/TrayIcon.h"

namespace Qarno {
namespace MicroClient {

// The last row: the game's answer decides.
static bool ForwardToGame(WindowMessage* message) { return LoaderHost::SendMessage(message) != 0; }

// Before the game window exists this leaves the focus where it is, so the mouse rows can call it
// at any time.
static void FocusGame() {
  HWND game = GetGameWindow();
  if (game != _null) ::SetFocus(game);
}

// The argument's text; empty for a missing or non-text argument.
static StringPtr ArgumentText(const InvokeCall* call, _dword index) {
  if (call == _null || index >= call->mArguments.Length()) return StringPtr(L"");
  return call->mArguments[index].GetString();
}

// The kick name is compared first, then the fixed names. A recognised command answers true even
// when it had nothing to do, so the game does not see it; an unknown one goes to the game with its
// message unchanged.
static bool OnInvoke(WindowMessage* message) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  const wchar_t* text = reinterpret_cast<const wchar_t*>((UINT_PTR) message->mWParam);
  String command(text != _null ? text : L"");
  // The step through _dword keeps a 32-bit value with its top bit set from being sign-extended
  // where UINT_PTR is wider: 0x80001000 stays 0x80001000 and does not become 0xFFFFFFFF80001000.
  InvokeCall* call = reinterpret_cast<InvokeCall*>((UINT_PTR) (_dword) message->mLParam);
  Log::Trace(L"[MC] _WM_INVOKE called, %ls", command.GetData());

  // The length test matters because a message without text gives an empty command, which would
  // equal an empty mKickFunc and log the player off.
  if (app->mKickFunc.Length() > 0 && command == app->mKickFunc) {
    // The exit address wins over the log-off address. With both empty the command is swallowed and
    // the pass goes on.
    String address = app->mExitURL.Length() > 0 ? app->mExitURL : McState::sState.mLogoffURL;
    if (address.Length() > 0) {
      Log::Trace(L"[MC] Logoff to %ls", address.GetData());
      SwitchLocation(address, false);
      // SwitchLocation has to come first: it chooses the launch mode of the next pass, and the
      // quit then ends the loop of this one.
      Platform::PostQuit();
    }
    return true;
  }
  if (command == L"refresh") {
    if (call != _null) {
      String address = ArgumentText(call, 0).GetData();
      SwitchLocation(address, false);
      Platform::PostQuit();
    }
    return true;
  }
  if (command == L"logindone") {
    // From now on Refresh, outside the local mode, sends the game a refresh message instead of
    // replacing its page.
    sLoginDone = true;
    return true;
  }
  if (command == L"openvideo") {
    _dword count = call != _null ? call->mArguments.Length() : 0;
    // Indexes 0 to 5 are read below: x, y, width, height, title and address. A missing call record
    // counts as 0 arguments, so call is not null once this test is passed.
    if (count < 6) {
      Log::Trace(L"[MC] Open video param count error %d", (int) count);
      return true;
    }
    const Array<Variable>& a = call->mArguments;
    String title = a[4].GetString().GetData();
    String address = a[5].GetString().GetData();
    bool shown = OpenVideoWindow(a[0].GetInt(), a[1].GetInt(), a[2].GetInt(), a[3].GetInt(), title, address);
    // The caller gets an answer only if it supplied a result that is not null in either sense.
    // Reset selects the bool type before mBool is written.
    if (call->mResult != _null && !call->mResult->IsNull()) {
      call->mResult->Reset(L"", Variable::_TYPE_BOOL);
      call->mResult->GetValue().mBool = shown ? 1 : 0;
    }
    return true;
  }
  return ForwardToGame(message);
}

static void OnHallMessage(WindowMessage* message) {
  const HallRequest* request = reinterpret_cast<const HallRequest*>((UINT_PTR) message->mWParam);
  // Both numbers must be non-zero or the request is dropped. The two texts are not tested and are
  // handed on as they came, null included.
  if (request == _null || request->mFirst == 0 || request->mSecond == 0) return;
  QarnoLauncherApp::sSingleton->SendMsgToHall(request->mFirst, request->mSecond, request->mText1, request->mText2);
}

// The selected row of the combo box indexes mServerURLs and mServerNames alike, so both arrays
// must keep the same order.
static void ChangeServer(_dword slot, _dword controlId) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  FrameWindow* frame = app->GetWindow(slot);
  if (frame == _null) return;
  FrameControl* combo = frame->FindComboBox(controlId);
  if (combo == _null || combo->mControl == _null) return;
  LRESULT chosen = ::SendMessageW(combo->mControl, CB_GETCURSEL, 0, 0);
  McState& state = McState::sState;
  // CB_GETCURSEL answers CB_ERR (-1) when nothing is selected. Both lengths are tested because
  // both arrays are read: with 3 names but 2 addresses, row 2 is refused.
  if (chosen < 0 || (_dword) chosen >= state.mServerURLs.Length() || (_dword) chosen >= state.mServerNames.Length())
    return;
  String name = state.mServerNames[(_dword) chosen];
  String address = state.mServerURLs[(_dword) chosen];
  Log::Trace(L"[MC] Change server to %ls", name.GetData());
  // Choosing the current server asks first. With a prompt window the function ends here and a yes
  // arrives later in AnswerPrompt, which runs the refresh command; the message box waits for its
  // answer, and a yes falls through to the full switch below.
  if (name == state.mServerName) {
    if (app->GetWindow(QarnoLauncherApp::_PROMPT_WIN) != _null) {
      app->ShowFrameWindow(QarnoLauncherApp::_PROMPT_WIN, 0, 0, true, L"", app->mSameServerPrompt,
                           QarnoLauncherApp::_PROMPT_REFRESH);
      return;
    }
    if (::MessageBoxW(GetMainWindow(), app->mSameServerPrompt.GetData(), app->mTitle.GetData(), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
  }
  // The restart flag replaces the parked page and ends a game window living inside it, instead of
  // only navigating.
  SwitchLocation(address, true);
  state.mServerName = name;
  frame->SetLabelText(0, name);
  Platform::PostQuit();
}

// SetBossKey uses this and HasCheckBox to refuse a control id the frame does not have before it
// reads any value.
static bool HasHotkeyBox(FrameWindow* frame, _dword id) {
  for (_dword i = 0; i < frame->mHotkeyBoxes.Length(); ++i)
    if (frame->mHotkeyBoxes[i].mId == id) return true;
  return false;
}

static bool HasCheckBox(FrameWindow* frame, _dword id) {
  for (_dword i = 0; i < frame->mCheckBoxes.Length(); ++i)
    if (frame->mCheckBoxes[i].mId == id) return true;
  return false;
}

// The hotkey box and its check box share one control id, and the frame must have both.
static void SetBossKey(_dword slot, _dword controlId) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  FrameWindow* frame = app->GetWindow(slot);
  if (frame == _null || !HasHotkeyBox(frame, controlId) || !HasCheckBox(frame, controlId)) return;
  _dword key = frame->GetHotKey(controlId);
  bool enabled = frame->GetCheckBox(controlId);
  // Bits 8 to 15 decide: 0x0241 counts as modified, 0x0041 does not.
  bool modified = (key & 0xFF00) != 0;
  // An enabled key without a modifier is refused: nothing is stored or registered, and the window
  // stays open for another try. The message box's answer is not used.
  if (!modified && enabled) {
    if (app->GetWindow(QarnoLauncherApp::_PROMPT_WIN) != _null)
      app->ShowFrameWindow(QarnoLauncherApp::_PROMPT_WIN, 0, 0, true, L"", app->mBossKeyPrompt,
                           QarnoLauncherApp::_PROMPT_NONE);
    else
      ::MessageBoxW(frame->mHandle, app->mBossKeyPrompt.GetData(), app->mTitle.GetData(), MB_OKCANCEL);
    return;
  }
  // An enabled key is modified by now. A disabled one is kept if modified, otherwise stored as 0.
  // Both fields are set before SaveUserOptions, which takes no arguments.
  app->mBossKey = modified ? key : 0;
  app->mBossKeyEnabled = enabled;
  HWND main = GetMainWindow();
  if (enabled)
    Platform::SetHotKey(main, (_word) app->mBossKey);
  else
    ::UnregisterHotKey(main, 0);
  SaveUserOptions();
  if (frame->mHandle != _null) ::ShowWindow(frame->mHandle, SW_HIDE);
}

// A client rectangle starts at 0, 0, so right and bottom serve directly as width and height for
// the pages and the game window.
static void ResizeToMainWindow() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(GetMainWindow(), &client);
  app->ResizePages(client.right, client.bottom);
  HWND game = GetGameWindow();
  if (game != _null) ::MoveWindow(game, 0, 0, client.right, client.bottom, TRUE);
}

bool MainWindowHook(WindowMessage* message) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  // Without the singleton the message counts as not handled. The rows below rely on app being set,
  // but mMainWindow can still be null and is tested where it is used.
  if (app == _null) return false;
  const _dword wParam = message->mWParam;
  const int32_t lParam = message->mLParam;
  switch (message->mMessage) {
    case WM_QARNO_HALLMSG:
      OnHallMessage(message);
      return true;
    case _WM_INVOKE:
      return OnInvoke(message);
    case WM_QARNO_TRAY:
      // Only a left press on icon 0 toggles; other tray events are swallowed. Passing false keeps
      // the icon, which is needed to bring the launcher back with another click.
      if (wParam == 0 && lParam == WM_LBUTTONDOWN) ToggleLauncher(false);
      return true;
    case WM_HOTKEY:
      ToggleLauncher(true);
      return true;
    case WM_QARNO_NEWMSG:
      Log::Trace(L"[MC] Got new message");
      // The item blinks, driven by BlinkTick in GameIdle, until WM_QARNO_CLEARBLUR sets the
      // blinking item to 0.
      if (app->mMainWindow != _null) app->mMainWindow->SetBlinkItem(IDM_QARNO_IM);
      return true;
    case WM_QARNO_GSNAME: {
      const wchar_t* name = reinterpret_cast<const wchar_t*>((UINT_PTR) wParam);
      Log::Trace(L"[MC] Got gs name: %ls", name != _null ? name : L"");
      // The WM_NCACTIVATE sent next has the title bar drawn again as active, so that the new
      // caption text appears.
      if (app->mMainWindow != _null) app->mMainWindow->SetCaptionItem(IDM_QARNO_IM, L"", name, 0xFF);
      ::SendMessageW(GetMainWindow(), WM_NCACTIVATE, 1, 0);
      return true;
    }
    case WM_QARNO_CLEARBLUR:
      Log::Trace(L"[MC] Clear blur state");
      if (app->mMainWindow != _null) app->mMainWindow->SetBlinkItem(0);
      return true;
    case MSG_LOGOFF: {
      // Unlike the kick command, this row does not look at mExitURL.
      String address = McState::sState.mLogoffURL;
      if (address.Length() > 0) {
        Log::Trace(L"[MC] Logoff to %ls", address.GetData());
        SwitchLocation(address, false);
        Platform::PostQuit();
      }
      return true;
    }
    case MSG_CS:
      ChangeServer(wParam, (_dword) lParam);
      return true;
    case MSG_SETBOSS:
      // wParam is unsigned, so the upper bound alone covers the whole range.
      if (wParam < QarnoLauncherApp::_WINDOW_SLOTS) SetBossKey(wParam, (_dword) lParam);
      return true;
    case MSG_CLOSEFRM:
      if (wParam < QarnoLauncherApp::_WINDOW_SLOTS) HideFrameWindows(wParam, wParam);
      return true;
    case MSG_CONFIRM:
      AnswerPrompt(wParam);
      return true;
    case WM_QARNO_NOTIFYCLOSE:
      Log::Trace(L"[MC] Notify to be closed");
      // No question is asked here, and the code set now makes a later ConfirmExit answer true at
      // once.
      sExitCode = _EXIT_USER;
      Platform::PostQuit();
      return true;
    case WM_CLOSE:
      // False means the user declined or has yet to answer, so the close is swallowed. Once
      // agreed, the game sees WM_CLOSE before the quit is posted; its answer is ignored, and true
      // keeps the default processing from destroying the window here.
      if (!ConfirmExit(GetMainWindow(), app->mExitURL)) return true;
      ForwardToGame(message);
      Platform::PostQuit();
      return true;
    case WM_ACTIVATE:
      // WA_INACTIVE is 0, so when the main window simply loses activation the video window stops
      // being topmost.
      if (sVideoWindow != _null) sVideoWindow->SetTopmost(wParam != 0);
      return ForwardToGame(message);
    case WM_WINDOWPOSCHANGED:
      if (sVideoWindow != _null) sVideoWindow->FollowParent();
      return ForwardToGame(message);
    case WM_SIZE:
      // Moving the pages and the game can bring another WM_SIZE before the first is finished. The
      // flag sends that one to the game instead of starting the layout again; the outer message is
      // answered here and not forwarded.
      if (sResizing) return ForwardToGame(message);
      sResizing = true;
      ResizeToMainWindow();
      sResizing = false;
      return true;
    case WM_NCLBUTTONDOWN:
    case WM_LBUTTONDOWN:
      // A press on the main window or its title bar closes the frame windows in these slots. Only
      // a press in the client area also moves the focus to the game.
      HideFrameWindows(QarnoLauncherApp::_SERVER_WIN, QarnoLauncherApp::_PROMPT_WIN);
      if (message->mMessage == WM_LBUTTONDOWN) FocusGame();
      return ForwardToGame(message);
    case WM_RBUTTONDOWN:
      FocusGame();
      return ForwardToGame(message);
    // The release takes back the focus that the press gave to the game, before the message is
    // forwarded.
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      ::SetFocus(GetMainWindow());
      return ForwardToGame(message);
    default:
      return ForwardToGame(message);
  }
}

}  // namespace MicroClient
}  // namespace Qarno
