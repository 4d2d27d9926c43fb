// The controller's IM window (default geometry, toggling from its caption
// item, the caption look, hidden on close), the new-message blink, and the
// server data shown in the caption items and the server combo box.
#include "ControllerFixture.h"

#include "Launcher/App/CaptionItem.h"
#include "Launcher/App/PageMessages.h"
#include "Platform/TrayIcon.h"

using namespace Qarno;
using namespace ControllerTest;
namespace MC = Qarno::MicroClient;

namespace {

// Drives the launcher's IM window, caption items and server combo box through a real main window.
// The tests send commands and window messages or fill the shared McState::sState and App()
// settings. They then compare MC::sIMWindow, the items in mMain, the drop-down's controls and the
// log with what should have come of it. Log counts add up within a test, and the static state
// outlives a test, so loops reset it before each pass and the server data tests empty it at their
// end.
class ControllerWindows : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    // A fatal failure here skips the test body, which needs the main window for its commands,
    // messages and caption items.
    ASSERT_TRUE(MC::CreateMainWindow());
    ::ShowWindow(Main(), SW_SHOW);
    mSite->Set("/im", Page("Chat with the VIP line"));
  }
  // A null window counts as hidden, so callers need no check of their own before asking.
  static bool Visible(WebWindow* window) { return window != nullptr && ::IsWindowVisible(window->mHandle); }
  // Builds a server window with one combo box and one label, both read back at index 0. The tests
  // never hand it to the controller: ApplyServerData has to reach it by itself.
  FrameWindow* MakeDropDown() {
    FrameWindow* dropDown = new FrameWindow(QarnoLauncherApp::_SERVER_WIN);
    EXPECT_TRUE(dropDown->Create(L"servers", 0, 0, 200, 120, FrameWindow::_POPUP));
    RECT box = {10, 10, 190, 200}, label = {10, 60, 190, 90};
    dropDown->mComboBoxes.Append(dropDown->CreateComboBox(0, box, L"", 0, 14, 0, dropDown->mHandle));
    FrameWindow::AddLabel(dropDown, 0, label, L"", L"", 0, 14, 0);
    return dropDown;
  }
  // Searches the right-hand items only and gives null for an unknown id. The pointer goes into the
  // array itself, so the tests look the item up afresh for each check instead of keeping it.
  const CaptionItem* Item(_dword id) {
    for (_dword i = 0; i < mMain->mRightItems.Length(); ++i)
      if (mMain->mRightItems[i].mId == id) return &mMain->mRightItems[i];
    return nullptr;
  }
  void AddItem(_dword id) {
    Buffer none;
    mMain->AddCaptionItem(id, L"", (_word) id, none, none, none, true, 0, L"", 0, none, none);
  }
};

}  // namespace

TEST_F(ControllerWindows, IMWindowOpensAtItsDefaultPlaceShowsWhenReadyAndToggles) {
  App().mIMWidth = 300;
  App().mIMHeight = 240;
  App().mIMCaptionColor = 0x0000FF;
  App().mIMCaptionTextColor = 0xFFFFFF;
  App().mIMCaptionSuffix = L" - chat";
  // With an address the command opens the window; the later calls with empty strings only toggle
  // the one that exists.
  MC::OnCommand(IDM_QARNO_IM, L"", Wide(mSite->UrlA("/im")).c_str());
  ASSERT_NE(nullptr, MC::sIMWindow);
  WebWindow* im = MC::sIMWindow;
  // The right edge ends 30 pixels before the screen's: on a screen 1920 wide, x is 1920 - 300 - 30
  // = 1590.
  const int x = ::GetSystemMetrics(SM_CXSCREEN) - 300 - 30;
  EXPECT_EQ(1u, LogCount(L"[MC] Open IM window: " + mSite->Url("/im") + L", " + App().mVipLineText.GetData() +
                         L", xy(" + std::to_wstring(x) + L", 60), wh(300, 240)"));
  EXPECT_EQ(WebWindow::_KIND_CAPTION, im->mKind);
  EXPECT_TRUE(im->mHideOnClose);
  EXPECT_EQ(Main(), im->mParent);
  EXPECT_EQ(0x0000FFu, im->mBorderColor);
  EXPECT_STREQ(L" - chat", im->mCaptionSuffix.GetData());
  wchar_t title[64] = {};
  ::GetWindowTextW(im->mHandle, title, 64);
  // The window text is the VIP line text alone; the suffix is kept apart in mCaptionSuffix.
  EXPECT_STREQ(App().mVipLineText.GetData(), title);
  // Hidden until its page is ready, then where it was put.
  EXPECT_TRUE(QarnoTest::PumpUntil([&] { return Visible(im); }));
  RECT r;
  ::GetWindowRect(im->mHandle, &r);
  EXPECT_EQ(x, r.left);
  EXPECT_EQ(60, r.top);
  QarnoTest::Pump(100);
  QarnoTest::Pixels shot = QarnoTest::CaptureScreenOf(im->mHandle);
  EXPECT_TRUE(QarnoTest::SaveScreenshot(shot, L"controller-im-window"));
  // Column 1 at half height lies in the left border, clear of the caption and the corners.
  EXPECT_EQ(0x0000FFu, shot.Rgb(1, shot.height / 2));  // the border in the IM caption colour

  // The caption item toggles it: hidden, then shown again; blinking ends.
  MC::OnCommand(IDM_QARNO_IM, L"", L"");
  EXPECT_FALSE(Visible(im));
  // Set while the window is hidden, so that showing it has a blink to end; 0 in mBlinkItem means
  // that no item blinks.
  mMain->SetBlinkItem(IDM_QARNO_IM);
  MC::OnCommand(IDM_QARNO_IM, L"", L"");
  EXPECT_TRUE(Visible(im));
  // The same pointer as before: toggling hides and shows one window and does not create another.
  EXPECT_EQ(im, MC::sIMWindow);
  EXPECT_EQ(0u, mMain->mBlinkItem);

  // Closing hides it and clears the main window's blur.
  ::SendMessageW(im->mHandle, WM_CLOSE, 0, 0);
  EXPECT_FALSE(Visible(im));
  EXPECT_TRUE(::IsWindow(im->mHandle));
  // The count covers the whole test so far, so exactly one also shows that hiding by the toggle
  // did not log it.
  EXPECT_EQ(1u, LogCount(L"[MC] Clear blur state"));

  // Minimising the launcher hides it; the tray toggle brings it back only
  // when it was visible.
  MC::OnCommand(IDM_QARNO_IM, L"", L"");
  ASSERT_TRUE(Visible(im));
  ::SendMessageW(Main(), WM_QARNO_TRAY, 0, WM_LBUTTONDOWN);
  EXPECT_FALSE(Visible(im));
  // This flag carries the earlier state over to the second tray click, which shows the window
  // again.
  EXPECT_TRUE(im->mWasVisible);
  ::SendMessageW(Main(), WM_QARNO_TRAY, 0, WM_LBUTTONDOWN);
  EXPECT_TRUE(QarnoTest::PumpUntil([&] { return Visible(im); }, 2000));
}

TEST_F(ControllerWindows, IMWindowAtTheScriptsPositionAndNoneWithoutAddress) {
  MC::OpenIMWindow(L"", L"title", false);
  EXPECT_EQ(nullptr, MC::sIMWindow);
  App().mIMX = 120;
  App().mIMY = 90;
  App().mIMWidth = 200;
  App().mIMHeight = 150;
  MC::OpenIMWindow(mSite->Url("/im").c_str(), L"title", false);
  ASSERT_NE(nullptr, MC::sIMWindow);
  EXPECT_EQ(1u, LogCount(L"[MC] Open IM window: " + mSite->Url("/im") + L", title, xy(120, 90), wh(200, 150)"));
  WebWindow* first = MC::sIMWindow;
  MC::OpenIMWindow(mSite->Url("/im").c_str(), L"again", true);  // re-created
  // Only the common start of the line is counted, so the openings titled "title" and "again" make
  // two; the empty address logged none.
  EXPECT_EQ(2u, LogCount(L"[MC] Open IM window: "));
  EXPECT_NE(nullptr, MC::sIMWindow);
  (void) first;
}

TEST_F(ControllerWindows, NewMessageBlinksTheIMItemAndTheGameServerNameIsShown) {
  AddItem(IDM_QARNO_IM);
  ::SendMessageW(Main(), WM_QARNO_NEWMSG, 0, 0);
  EXPECT_EQ(1u, LogCount(L"[MC] Got new message"));
  EXPECT_EQ((_dword) IDM_QARNO_IM, mMain->mBlinkItem);
  ::SendMessageW(Main(), WM_QARNO_CLEARBLUR, 0, 0);
  EXPECT_EQ(0u, mMain->mBlinkItem);
  ::SendMessageW(Main(), WM_QARNO_GSNAME, (WPARAM) L"Dragon 3", 1);
  // Fatal, because the next checks dereference the item.
  ASSERT_NE(nullptr, Item(IDM_QARNO_IM));
  // The name travelled as a pointer in wParam, which works because the test and the window share
  // one process.
  EXPECT_STREQ(L"Dragon 3", Item(IDM_QARNO_IM)->mText.GetData());
  EXPECT_EQ(0xFF, Item(IDM_QARNO_IM)->mMask);
}

TEST_F(ControllerWindows, ServerDataFillsTheCaptionItemsAndTheComboBox) {
  FrameWindow* dropDown = MakeDropDown();
  HWND combo = dropDown->mComboBoxes[0].mControl;
  AddItem(IDM_QARNO_USER);
  AddItem(IDM_QARNO_DROPDOWN);
  AddItem(IDM_QARNO_SERVER);
  // A row gives the two lists and the current name, then the expected number of combo box entries
  // and the selected index.
  struct Case {
    std::vector<const wchar_t*> names;
    std::vector<const wchar_t*> urls;
    const wchar_t* current;
    int items;
    int selected;
  } cases[] = {
      {{L"A", L"B", L"C"}, {L"a", L"b", L"c"}, L"B", 3, 1},
      {{L"A", L"B", L"C"}, {L"a", L"b"}, L"C", 2, 0},  // the shorter list counts
      {{L"A"}, {L"a", L"b"}, L"A", 1, 0},
      {{L"A", L"B"}, {L"a", L"b"}, L"Z", 2, 0},  // not listed: the first
  };
  McState& state = McState::sState;
  for (const Case& c : cases) {
    // Emptied on each pass, or entries would pile up: the second case would hold six names and
    // five addresses instead of three and two.
    state.mServerNames = Array<String>();
    state.mServerURLs = Array<String>();
    for (auto n : c.names) state.mServerNames.Append(n);
    for (auto u : c.urls) state.mServerURLs.Append(u);
    state.mServerName = c.current;
    state.mUserText = L"player";
    MC::ApplyServerData();
    EXPECT_EQ(c.items, ::SendMessageW(combo, CB_GETCOUNT, 0, 0)) << c.current;
    // In the second case C would be index 2, but two addresses leave only indexes 0 and 1, so the
    // selection falls back to 0.
    EXPECT_EQ(c.selected, ::SendMessageW(combo, CB_GETCURSEL, 0, 0)) << c.current;
    // The label takes the current name as it stands, even "Z", which is in no list.
    EXPECT_STREQ(c.current, dropDown->mLabels[0].mText.GetData());
  }
  EXPECT_STREQ(L"player", Item(IDM_QARNO_USER)->mText.GetData());
  EXPECT_EQ(0xFF, Item(IDM_QARNO_USER)->mMask);
  EXPECT_EQ(0xFF, Item(IDM_QARNO_DROPDOWN)->mMask);
  EXPECT_STREQ(L"Z", Item(IDM_QARNO_SERVER)->mText.GetData());
  EXPECT_EQ(nullptr, MC::sIMWindow);

  // The IM flag opens the IM window at the address, taken into the item.
  AddItem(IDM_QARNO_IM);
  state.mIMFlag = L"1";
  state.mIMURL = mSite->Url("/im").c_str();
  MC::ApplyServerData();
  EXPECT_NE(nullptr, MC::sIMWindow);
  EXPECT_EQ(mSite->Url("/im"), Item(IDM_QARNO_IM)->mArgument.GetData());
  state.mServerNames = Array<String>();
  state.mServerURLs = Array<String>();
  state.mServerName = state.mUserText = state.mIMFlag = state.mIMURL = L"";
}

TEST_F(ControllerWindows, ServerDataPollTakesTheFullOrShortAnswerAndThenStartsThePluginDownload) {
  FrameWindow* dropDown = MakeDropDown();
  HWND combo = dropDown->mComboBoxes[0].mControl;
  for (_dword id : {IDM_QARNO_IM, IDM_QARNO_USER, IDM_QARNO_DROPDOWN}) AddItem(id);
  // Declared before the server, so destroyed after it: the handler holds a reference to this
  // string.
  const std::string im = mSite->UrlA("/im");
  QarnoTest::HttpTestServer server;
  ASSERT_TRUE(server.Start(
      [&im](const QarnoTest::HttpRequest& r) {
        QarnoTest::HttpResponse answer;
        // The refused answer carries a nick and a list too, so a user text still "old" and an
        // empty combo box show that neither was used.
        if (r.mPath == "/bad")
          answer.mBody = R"({"st":"busy","nick":"Nobody","list":[{"n":"X","u":"http://g.invalid/?z=1"}]})";
        else if (r.mPath == "/short")
          answer.mBody = R"({"st":"ok","vip":{"im":")" + im + R"("}})";
        else if (r.mPath == "/full")
          answer.mBody = R"({"st":"ok","nick":"Bob","list":[{"n":"X","u":"http://g.invalid/?z=1"}]})";
        else
          answer.mDelayMs = 60000;  // the plug-in set-up: never mind
        return answer;
      },
      0, "127.0.0.3"));
  // These labels are the keys looked up in the answers above: "st" must equal "ok", "im" holds the
  // page address, "n" and "u" a server's name and address.
  App().mInfoStatusLabel = L"st";
  App().mInfoStatusValue = L"ok";
  App().mIMMenuLabel = L"im";
  App().mDropDownLabel2 = L"n";
  App().mDropDownLabel3 = L"u";
  App().mPluginURL = server.Url("/setup").c_str();
  struct Case {
    const char* path;
    const wchar_t* sign;
    const wchar_t* userLabel;
    bool knownList;  // servers from an earlier answer
    std::wstring user;
    _byte masks;     // of the user and drop-down items
    int servers;     // in the combo box
    bool imWindow;
  } cases[] = {
      // A status other than the expected one shows only the two masks, and
      // those only with a known server list.
      {"/bad", L"", L"nick", false, L"old", 0, 0, false},
      {"/bad", L"", L"nick", true, L"old", 0xFF, 0, false},
      // A sign without user label: the short answer, only its IM page.
      {"/short", L"{z}", L"", false, L"old", 0, 0, true},
      {"/full", L"{z}", L"nick", false, L"Bob", 0xFF, 1, false},
  };
  McState& state = McState::sState;
  // Passes so far, and so the expected log counts: the third pass must bring "Server data done" to
  // 3.
  int done = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    state.mServerNames = Array<String>();
    state.mServerURLs = Array<String>();
    if (c.knownList) {
      state.mServerNames.Append(L"Earlier");
      state.mServerURLs.Append(L"http://g.invalid/?z=9");
    }
    state.mServerName = state.mUserText = state.mIMFlag = state.mIMURL = state.mStatus = L"";
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // Known starting values, so that an item left alone ("old", mask 0) differs from one that was
    // written ("Bob", 0xFF).
    mMain->SetCaptionItem(IDM_QARNO_USER, L"", L"old", 0);
    mMain->SetCaptionItem(IDM_QARNO_DROPDOWN, L"", L"", 0);
    mMain->SetCaptionItem(IDM_QARNO_IM, L"", L"", 0);
    // The "/short" pass opens an IM window; left in place, it would fail the "/full" pass, which
    // expects none.
    if (MC::sIMWindow != nullptr) MC::DeleteWebWindow(MC::sIMWindow);
    MC::sIMWindow = nullptr;
    App().mInfoSign = c.sign;
    App().mUserMenuLabel = c.userLabel;
    McState::RequestServerInfo(server.Url(c.path).c_str(), L"", L"", L"", c.sign);
    ++done;
    ASSERT_TRUE(QarnoTest::PumpUntil([&] {
      // The answer is taken up only by polling, so the test polls between messages until the log
      // shows one more completed answer.
      MC::PollServerData();
      return LogCount(L"[MC] Server data done") == (size_t) done;
    }));
    EXPECT_EQ(c.user, Item(IDM_QARNO_USER)->mText.GetData());
    EXPECT_EQ(c.masks, Item(IDM_QARNO_USER)->mMask);
    EXPECT_EQ(c.masks, Item(IDM_QARNO_DROPDOWN)->mMask);
    EXPECT_EQ(c.servers, ::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(c.imWindow, MC::sIMWindow != nullptr);
    if (c.imWindow) {
      EXPECT_EQ(Wide(im), Item(IDM_QARNO_IM)->mArgument.GetData());
      // Opening the IM window stores the address in the item but leaves its mask at 0.
      EXPECT_EQ(0, Item(IDM_QARNO_IM)->mMask);
    }
    // Whatever the answer, the plug-in set-up download follows.
    EXPECT_EQ((size_t) done, LogCount(L"[MC] Start download plugin from " + server.Url("/setup")));
    // The same state now serves the plug-in download, so the kind tells the poll below that this
    // is no server answer.
    EXPECT_EQ(McState::_KIND_PLUGIN, state.mKind);
    MC::PollServerData();  // the plug-in slot never answers as server data
    EXPECT_EQ((size_t) done, LogCount(L"[MC] Server data done"));
    // Ends the plug-in download, whose answer the server holds back for 60 seconds, before the
    // next pass uses the state again.
    McState::DeleteThread();
  }
  App().mPluginURL = L"";
  state.mServerNames = Array<String>();
  state.mServerURLs = Array<String>();
  state.mServerName = state.mUserText = state.mIMFlag = state.mIMURL = state.mStatus = L"";
  // Released after the last pass has ended its thread, so no download is still using the state.
  state.mData.Release();
}
