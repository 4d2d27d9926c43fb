// One pass after another, end to end under the display: the portal from
// the loopback site in the stand-in page engine, in web mode and in frame
// mode, to a quiet game page with param elements (also inside a frame),
// the loader downloaded from the loopback server, trusted, loaded into the
// game window and drawing its frames; then refresh, log-off and server
// change ending the pass with the mode of the next. Also the parameter
// time-out, pairs without a digest, a page that names a local loader, and
// the local-loader mode without any page.
#include "ControllerFixture.h"

#include "Launcher/Loader/LoaderTestSupport.h"
#include "Launcher/App/CaptionItem.h"
#include "Launcher/Pages/WebBrowserHost.h"

using namespace Qarno;
using namespace ControllerTest;
namespace MC = Qarno::MicroClient;

namespace {

// Each test queues its Steps first and then calls a stage function such as RunWebStage, because
// that call returns only when the stage has ended. The steps therefore act while the stage is
// running: a condition is asked again until it holds, and an action returns true to let the next
// step begin. Log lines, the stage and the launch mode are checked after the call has returned.
class ControllerStages : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    ServeLoader();
    mSite->Set("/portal", Page("Portal"));
    mSite->Set("/game/play", Page("Game" + GameParams()));
    App().mGameURL = Url("/portal").c_str();
    // This entry is the leading part of the game addresses, such as /game/play and /game/one, and
    // not of /portal or /frame/. Moving the page from the portal to /game/play is thus what the
    // stage can recognise as reaching the game.
    App().mQuietURLs.Append(Url("/game/").c_str());
  }
  std::wstring Url(const std::string& path) const { return mSite->Url(path); }
  WebWindow* Parked() { return App().FindParkedPage(); }
  // The parked page finished loading `url`.
  std::function<bool()> PageLoaded(const std::wstring& url) {
    // The address is captured by value because the returned function outlives the caller's
    // temporary string. The page is looked up on each call, so one that the stage creates later is
    // still found, and no page yet just means not loaded. Readiness alone would not do: the page
    // navigated away from may still be ready, so the address has to match too.
    return [this, url] {
      WebWindow* page = Parked();
      return page != nullptr && page->GetURL() == url.c_str() && page->IsDocumentReady();
    };
  }
  // Starts the navigation and counts as done at once; a test that needs the new page must add a
  // PageLoaded step. The parked page is used without a null check, so this step may only run once
  // a page is parked, either after PageLoaded or when an earlier stage has left one.
  std::function<bool()> NavigateTo(const std::wstring& url) {
    return [this, url] {
      WebBrowserHost::Navigate(Parked()->mHost, url.c_str());
      return true;
    };
  }
  std::vector<std::string> LoaderCalls() { return QarnoTest::RecordedCalls(*mFolder / L"calls.txt"); }
  // Goes down through the first child, the one on top in Z-order, until a window has none. A
  // window without children is returned itself; siblings further down are not looked at.
  static HWND Innermost(HWND window) {
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(window, GW_CHILD))
      window = child;
    return window;
  }
  // A frame-mode game page parked in the first frame window, as the
  // launcher script makes it.
  WebWindow* ParkFramePage(const std::wstring& url) {
    RECT client;
    ::GetClientRect(mFrame->mHandle, &client);
    WebWindow* page = new WebWindow(WebWindow::_KIND_CHILD, mFrame->mHandle, 0, 0, client.right, client.bottom);
    // The flag and the three handlers are set, and the page is parked, before Navigate. Otherwise
    // events of the first load could come while no handler is set, or while FindParkedPage does
    // not yet find the page.
    page->mShowOnDone = true;
    page->mOnNavigate = MC::OnPageLoad;
    page->mOnNavigated = MC::OnPageNavigated;
    page->mOnReady = MC::OnPageReady;
    App().ParkPage(page);
    WebBrowserHost::Navigate(page->mHost, url.c_str());
    return page;
  }
  static void SendInvoke(HWND window, const wchar_t* command, const std::wstring& argument) {
    // The call record lives on this stack frame and the message carries only its address. That
    // holds because SendMessage returns after the message has been handled; a posted message would
    // be read when the record is gone.
    InvokeCall call;
    call.mResult = nullptr;
    Variable text(L"", Variable::_TYPE_STRING);
    text.SetString(argument.c_str());
    call.mArguments.Append(text);
    ::SendMessageW(window, _WM_INVOKE, (WPARAM) command, (LPARAM) &call);
  }
};

}  // namespace

// Two passes in a row. The first ends by a refresh to the portal, which keeps web mode; the second
// ends by a log-off to an address under /frame/, which makes the next mode frame mode.
TEST_F(ControllerStages, WebModeLeadsToTheRunningGameAndRefreshStartsTheNextPass) {
  App().mLaunchMode = QarnoLauncherApp::_LAUNCH_WEB;
  {
    Steps steps;
    // The navigation waits for the portal because only then is there surely a parked page to
    // navigate. Nothing here ends the stage explicitly: it returns by itself once the game page
    // has yielded its parameters.
    steps.Then(PageLoaded(Url("/portal"))).Then(NavigateTo(Url("/game/play")));
    MC::RunWebStage();
  }
  ASSERT_EQ(MC::_STAGE_GAME, MC::sGameStage);
  ASSERT_NE(nullptr, Parked());
  EXPECT_EQ(Parked(), MC::sCurrentPage);
  EXPECT_EQ(1u, LogCount(L"[MC] Show page at: " + Url("/portal")));
  EXPECT_EQ(1u, LogCount(L"[MC] Found game url, " + Url("/game/play")));
  EXPECT_EQ(1u, LogCount(L"[MC] Use remote loader: " + LoaderURL() + L", " + Wide(LoaderDigest())));
  EXPECT_EQ(LoaderURL(), LoaderHost::sHost.mLoaderURL.GetData());
  // Every "param" key in order, each value's key=value taken apart.
  ASSERT_EQ(2u, LoaderHost::sHost.mParamKeys.Length());
  // Both sides are plain character pointers here, so the text comparison is needed; EXPECT_EQ
  // would compare addresses. The line with LoaderURL() can use EXPECT_EQ because one side is a
  // std::wstring.
  EXPECT_STREQ(L"k1", LoaderHost::sHost.mParamKeys[0].GetData());
  EXPECT_STREQ(L"v2", LoaderHost::sHost.mParamValues[1].GetData());

  {
    Steps steps(60000);
    // The window checks have to run inside the stage, while the game window exists; after EndPass
    // it is gone. The refresh comes last in the step because it is what ends the stage.
    steps.Then([this] { return GameShowsFrame(); }).Then([this] {
      // The game window lies in the page's innermost window and covers the
      // main window's client area.
      HWND game = Game();
      EXPECT_EQ(game, Innermost(Parked()->mHandle));
      EXPECT_TRUE(::IsChild(Parked()->mHandle, game));
      EXPECT_EQ(Main(), ::GetParent(Parked()->mHandle));
      RECT main, inner;
      ::GetClientRect(Main(), &main);
      ::GetClientRect(game, &inner);
      // Client rectangles start at 0,0, so equal right and bottom values mean equal width and
      // height.
      EXPECT_EQ(main.right, inner.right);
      EXPECT_EQ(main.bottom, inner.bottom);
      EXPECT_TRUE(QarnoTest::SaveScreenshot(QarnoTest::CaptureScreenOf(Main()), L"controller-main-window-game"));
      // No frame address has been added yet at this point, so the portal address leaves the launch
      // mode at web.
      SendInvoke(Main(), L"refresh", Url("/portal"));
      return true;
    });
    MC::RunGameStage();
  }
  EXPECT_EQ(1u, LogCount(L"[MC] Switch location to: " + Url("/portal") + L", restart 0"));
  EXPECT_EQ(QarnoLauncherApp::_LAUNCH_WEB, App().mLaunchMode);
  std::vector<std::string> calls = LoaderCalls();
  ASSERT_FALSE(calls.empty());
  // A find result of 0 means that the line starts with "create ", so creating the game is the
  // first call the loader recorded. The list is asserted not to be empty before its first entry is
  // read.
  EXPECT_EQ(0u, calls[0].find("create "));
  EXPECT_FALSE(QarnoTest::CallsOf(calls, "render").empty());
  EndPass();
  EXPECT_EQ(nullptr, LoaderHost::sHost.mModule);
  EXPECT_EQ(nullptr, Game());

  // The next pass: the portal again, the game again, the cached loader
  // loaded at once; a log-off to a frame address chooses frame mode.
  App().mFrameURLs.Append(Url("/frame/").c_str());
  // MSG_LOGOFF carries no address, so the state must hold it before the message is sent. With the
  // entry appended above, /frame/bye starts with /frame/ and so selects frame mode.
  McState::sState.mLogoffURL = Url("/frame/bye").c_str();
  mSite->Set("/frame/bye", Page("Bye"));
  {
    Steps steps(60000);
    steps.Then(PageLoaded(Url("/portal"))).Then(NavigateTo(Url("/game/play")));
    MC::RunWebStage();
  }
  ASSERT_EQ(MC::_STAGE_GAME, MC::sGameStage);
  {
    Steps steps(60000);
    steps.Then([this] { return GameShowsFrame(); }).Then([this] {
      ::SendMessageW(Main(), MSG_LOGOFF, 0, 0);
      return true;
    });
    MC::RunGameStage();
  }
  EXPECT_EQ(1u, LogCount(L"[MC] Logoff to " + Url("/frame/bye")));
  EXPECT_EQ(1u, LogCount(L"[MC] Switching to frame url " + Url("/frame/bye")));
  EXPECT_EQ(QarnoLauncherApp::_LAUNCH_FRAME, App().mLaunchMode);
}

// Frame mode with the page made by the test, then a server change to another server, then a change
// to the same server that is answered with no.
TEST_F(ControllerStages, FrameModeFindsTheGamePageAndItsParamsInAFrame) {
  App().mLaunchMode = QarnoLauncherApp::_LAUNCH_FRAME;
  App().mFrameURLs.Append(Url("/frame/").c_str());
  mSite->Set("/frame/index", Page("Login"));
  // The outer page has no parameters of its own; they are only in /game/inner. The stage can reach
  // _STAGE_GAME only if the search also goes into the iframe.
  mSite->Set("/game/framed", Page("Game <iframe src=\"/game/inner\"></iframe>"));
  mSite->Set("/game/inner", Page(GameParams()));
  ParkFramePage(Url("/frame/index"));
  {
    Steps steps;
    steps.Then(PageLoaded(Url("/frame/index"))).Then(NavigateTo(Url("/game/framed")));
    MC::RunFrameStage();
  }
  EXPECT_TRUE(MC::sGamePageFound);
  EXPECT_EQ(1u, LogCount(L"[MC] No game window, continue loop main window."));
  ASSERT_EQ(MC::_STAGE_GAME, MC::sGameStage);
  EXPECT_EQ(LoaderURL(), LoaderHost::sHost.mLoaderURL.GetData());

  // Server change from the drop-down's combo box: another server switches
  // at once, restarting the page, in the mode of its address.
  FrameWindow* dropDown = new FrameWindow(QarnoLauncherApp::_SERVER_WIN);
  // The window is made for slot _SERVER_WIN, the same number that MSG_CS carries below, which ties
  // the message to this combo box.
  ASSERT_TRUE(dropDown->Create(L"servers", 0, 0, 200, 120, FrameWindow::_POPUP));
  RECT box = {10, 10, 190, 200}, label = {10, 60, 190, 90};
  dropDown->mComboBoxes.Append(dropDown->CreateComboBox(0, box, L"", 0, 14, 0, dropDown->mHandle));
  FrameWindow::AddLabel(dropDown, 0, label, L"", L"", 0, 14, 0);
  McState& state = McState::sState;
  // Names and addresses belong together by index: S1 with /game/framed, S2 with /frame/s2. The
  // state is static and outlives a test, so both lists are emptied before they are filled, and
  // again at the end.
  state.mServerNames = Array<String>();
  state.mServerURLs = Array<String>();
  state.mServerNames.Append(L"S1");
  state.mServerURLs.Append(Url("/game/framed").c_str());
  state.mServerNames.Append(L"S2");
  state.mServerURLs.Append(Url("/frame/s2").c_str());
  state.mServerName = L"S1";
  mSite->Set("/frame/s2", Page("S2"));
  // Must follow the filling of the lists and the current name. S1 is entry 0, so the combo box
  // then shows selection 0.
  MC::ApplyServerData();
  HWND combo = dropDown->mComboBoxes[0].mControl;
  EXPECT_EQ(0, ::SendMessageW(combo, CB_GETCURSEL, 0, 0));
  {
    Steps steps(60000);
    // CB_SETCURSEL sends no selection notification to the parent, so the change has to be
    // announced by MSG_CS. Index 1 is S2, which differs from the current S1, so the switch happens
    // without a question.
    steps.Then([this] { return GameShowsFrame(); }).Then([this, combo] {
      EXPECT_FALSE(::IsWindowVisible(mFrame->mHandle));
      EXPECT_TRUE(QarnoTest::SaveScreenshot(QarnoTest::CaptureScreenOf(Main()), L"controller-main-window-frame-mode"));
      ::SendMessageW(combo, CB_SETCURSEL, 1, 0);
      ::SendMessageW(Main(), MSG_CS, QarnoLauncherApp::_SERVER_WIN, 0);
      return true;
    });
    MC::RunGameStage();
  }
  EXPECT_EQ(1u, LogCount(L"[MC] Change server to S2"));
  EXPECT_EQ(1u, LogCount(L"[MC] Switch location to: " + Url("/frame/s2") + L", restart 1"));
  EXPECT_STREQ(L"S2", state.mServerName.GetData());
  // The game ended with its window, before the page that held it went.
  EXPECT_EQ(nullptr, Game());
  EXPECT_EQ(nullptr, LoaderHost::sHost.mModule);
  EXPECT_EQ(1u, QarnoTest::CallsOf(LoaderCalls(), "delete").size());
  EXPECT_EQ(QarnoLauncherApp::_LAUNCH_FRAME, App().mLaunchMode);
  // The page itself is still parked after the switch, although it is no longer the current page.
  // This is looked at before EndPass.
  ASSERT_NE(nullptr, Parked());
  EXPECT_EQ(nullptr, MC::sCurrentPage);
  EndPass();

  // The same server asks first: no keeps everything.
  ::SendMessageW(combo, CB_SETCURSEL, 1, 0);
  // The answer must be armed before the message is sent, since the question comes up inside
  // SendMessage and would hold the test there. The current server is S2 by now and index 1 is S2
  // again, hence the question.
  mBoxes->Arm(IDNO);
  ::SendMessageW(Main(), MSG_CS, QarnoLauncherApp::_SERVER_WIN, 0);
  ASSERT_EQ(1u, mBoxes->Answered().size());
  EXPECT_NE(std::wstring::npos, mBoxes->Answered()[0].find(App().mSameServerPrompt.GetData()));
  // The one line found is that of the earlier switch to S2; a second would mean that the no was
  // ignored.
  EXPECT_EQ(1u, LogCount(L"restart 1"));
  EXPECT_FALSE(QarnoTest::Pump(20));
  state.mServerNames = Array<String>();
  state.mServerURLs = Array<String>();
  state.mServerName = L"";
}

// Four runs of the web stage's parameter search on the same parked page: one pair, two pairs
// without a digest, a local address, and a local loader set by the launcher. The first two runs
// are ended by a quit message, so the stage stays at _STAGE_WAIT_PARAMS.
TEST_F(ControllerStages, OnePairTimesOutAndReloadsPairsWithoutDigestWaitAndLocalAddressesAreRefused) {
  App().mLaunchMode = QarnoLauncherApp::_LAUNCH_WEB;
  App().mAppTimeout = 400;
  // A single pair is too little to go on with, so the time-out applies and the page is loaded
  // again.
  mSite->Set("/game/one", Page(Param("liburl", Narrow(LoaderURL()))));
  {
    Steps steps;
    steps.Then(PageLoaded(Url("/portal"))).Then(NavigateTo(Url("/game/one")));
    // Three hits are the first load and two reloads, which matches the two or more time-out lines
    // expected below.
    steps.Then([this] { return mSite->Hits("/game/one") >= 3; });  // reloaded twice
    steps.Then([] {
      ::PostQuitMessage(0);
      return true;
    });
    MC::RunWebStage();
  }
  EXPECT_GE(LogCount(L"[MC] Timeout of getting game param, refresh " + Url("/game/one")), 2u);
  EXPECT_EQ(MC::_STAGE_WAIT_PARAMS, MC::sGameStage);

  // Two pairs without "libmd5": no time-out at all.
  size_t timeouts = LogCount(L"[MC] Timeout of getting game param");
  // Two pairs are enough to stop the time-out, but without "libmd5" the stage cannot go on, so it
  // just waits.
  mSite->Set("/game/nodigest", Page(Param("liburl", Narrow(LoaderURL())) + Param("size", "5")));
  // A page naming a file of this machine as its loader.
  mSite->Set("/game/local", Page(Param("libmd5", LoaderDigest()) + Param("liburl", "local:\\\\C:\\windows\\x.dll")));
  // Zero means that the wait has not begun. The first call of the step notes the tick count and
  // returns false, as 0 is not above 1500; later calls measure from there. It is declared outside
  // the block because the step holds a reference to it.
  DWORD waitStart = 0;
  {
    Steps steps;
    // The page of the previous run is still parked, so a navigation can be the first step here.
    steps.Then(NavigateTo(Url("/game/nodigest"))).Then(PageLoaded(Url("/game/nodigest")));
    steps.Then([&waitStart] {
      if (waitStart == 0) waitStart = ::GetTickCount();
      return ::GetTickCount() - waitStart > 1500;
    });
    steps.Then(NavigateTo(Url("/game/local"))).Then(PageLoaded(Url("/game/local")));
    // Waits for the refusal itself and not only for the loaded page, because quitting earlier
    // could end the stage before the parameters were read.
    steps.Then([this] { return LogCount(L"[MC] Refused page loader address local:") > 0; });
    steps.Then([] {
      ::PostQuitMessage(0);
      return true;
    });
    MC::RunWebStage();
  }
  EXPECT_EQ(timeouts, LogCount(L"[MC] Timeout of getting game param"));
  EXPECT_EQ(1u, LogCount(L"[MC] Refused page loader address local:\\\\C:\\windows\\x.dll"));
  EXPECT_EQ(1u, mLog->Count(L"[MC] Refused page loader address", 2));  // also an error line
  EXPECT_EQ(MC::_STAGE_WAIT_PARAMS, MC::sGameStage);
  // The refused address was not stored either, so nothing is left for a later load to pick up.
  EXPECT_EQ(0u, LoaderHost::sHost.mLoaderURL.Length());

  // The scripts' local loader is used in place of the page's address.
  std::wstring local = BuildFile("QarnoTestLoader.dll");
  App().mLocalLoader = local.c_str();
  mSite->Set("/game/play", Page("Game" + GameParams()));
  {
    Steps steps;
    steps.Then(NavigateTo(Url("/game/play")));
    MC::RunWebStage();
  }
  EXPECT_EQ(MC::_STAGE_GAME, MC::sGameStage);
  EXPECT_EQ(1u, LogCount(L"[MC] Use local loader: " + local));
  // The launcher's own loader is stored in the same "local:\\" form that was refused above when a
  // page supplied it. The source of the address decides, not its form.
  EXPECT_EQ(L"local:\\\\" + local, LoaderHost::sHost.mLoaderURL.GetData());
}

TEST_F(ControllerStages, LocalLoaderModeRunsWithoutAnyPageAndRefreshReinitialises) {
  App().mLaunchMode = QarnoLauncherApp::_LAUNCH_LOCAL;
  App().mLocalLoader = BuildFile("QarnoTestLoader.dll").c_str();
  App().mLoaderParams.Append(L"k=v");
  // The empty entry between the two pairs must be skipped: it leads to no setup call, which the
  // count of 4 below confirms.
  App().mLoaderParams.Append(L"");
  App().mLoaderParams.Append(L"second=2");
  MC::SetupLocalLoader();
  {
    Steps steps(60000);
    steps.Then([this] { return GameShowsFrame(); }).Then([] {
      MC::OnCommand(IDM_QARNO_REFRESH, L"", L"");
      MC::OnCommand(IDM_QARNO_REFRESH, L"", L"");  // the second in one pass is ignored
      return true;
    });
    // Waits for a frame again after the refresh, so that the loader's second round of calls is
    // recorded before the stage is ended.
    steps.Then([this] { return GameShowsFrame(); }).Then([] {
      ::PostQuitMessage(0);
      return true;
    });
    MC::RunGameStage();
  }
  EXPECT_EQ(nullptr, Parked());
  EXPECT_EQ(1u, LogCount(L"[MC] Show game window, game stage 0, mc type 2"));
  EXPECT_EQ(1u, LogCount(L"[MC] Refresh, re-initializing"));
  std::vector<std::string> setups = QarnoTest::CallsOf(LoaderCalls(), "setup");
  ASSERT_EQ(4u, setups.size());  // both parameters, twice
  // Each pair is split at its equals sign, "k=v" into k and v, and the order of the list is kept.
  // Entries 0 and 1 belong to the first start, 2 and 3 to the one after the refresh.
  EXPECT_EQ("setup [k] [v]", setups[0]);
  EXPECT_EQ("setup [second] [2]", setups[1]);
  EXPECT_EQ(2u, QarnoTest::CallsOf(LoaderCalls(), "create").size());
  // With no page to hold it, the game window is a direct child of the main window; in web mode it
  // lies in the page's innermost window.
  EXPECT_EQ(Main(), ::GetParent(Game()));
}

TEST_F(ControllerStages, SignedServerInformationOfTheGamePageFillsCaptionAndServerList) {
  App().mLaunchMode = QarnoLauncherApp::_LAUNCH_WEB;
  mSite->Set("/game/play?zone=7", Page("Game" + GameParams()));
  mSite->Set("/im", Page("Chat"));
  // The portal's server information on a host of its own.
  const std::string answer =
      R"({"status":"ok","data":{"imurl":")" + mSite->UrlA("/im") +
      R"(","nick":"Player \u4e00","server":"","logoff":"http://portal.invalid/bye"},)"
      R"("list":[{"name":"Zone 5","url":"http://g.invalid/p?zone=5"},{"name":"Zone 7","url":"http://g.invalid/p?zone=7"}]})";
  // The handler refers to the answer text instead of copying it. The text is declared before the
  // server, so it is destroyed after it and stays valid for as long as requests can come.
  QarnoTest::HttpTestServer info;
  ASSERT_TRUE(info.Start(
      [&answer](const QarnoTest::HttpRequest&) {
        QarnoTest::HttpResponse r;
        r.mBody = answer;
        return r;
      },
      0, "127.0.0.2"));
  App().mInfoURL = info.Url("/info?zone={zone}&sign={sign}").c_str();
  App().mInfoKey = L"zone";
  App().mInfoAltKey = L"sid";
  App().mInfoSign = L"{zone}x";
  App().mInfoStatusLabel = L"status";
  App().mInfoStatusValue = L"ok";
  // These labels are field names in the answer, and the values turn up in the caption: "nick"
  // gives the user item its text, "imurl" the IM item its address. "name" and "url" are read from
  // the entries of "list".
  App().mIMMenuLabel = L"imurl";
  App().mUserMenuLabel = L"nick";
  App().mDropDownLabel1 = L"server";
  App().mUserMenuArgLabel = L"logoff";
  App().mDropDownLabel2 = L"name";
  App().mDropDownLabel3 = L"url";
  Buffer none;
  for (_dword id : {IDM_QARNO_IM, IDM_QARNO_USER, IDM_QARNO_DROPDOWN, IDM_QARNO_SERVER})
    mMain->AddCaptionItem(id, L"", (_word) id, none, none, none, true, 0, L"", 0, none, none);
  // The window, its combo box and its label must exist before the stage runs, as the server list
  // and the current name are written into them.
  FrameWindow* dropDown = new FrameWindow(QarnoLauncherApp::_SERVER_WIN);
  ASSERT_TRUE(dropDown->Create(L"servers", 0, 0, 200, 120, FrameWindow::_POPUP));
  RECT box = {10, 10, 190, 200}, label = {10, 60, 190, 90};
  dropDown->mComboBoxes.Append(dropDown->CreateComboBox(0, box, L"", 0, 14, 0, dropDown->mHandle));
  FrameWindow::AddLabel(dropDown, 0, label, L"", L"", 0, 14, 0);
  HWND combo = dropDown->mComboBoxes[0].mControl;
  {
    Steps steps;
    steps.Then(PageLoaded(Url("/portal"))).Then(NavigateTo(Url("/game/play?zone=7")));
    MC::RunWebStage();
  }
  ASSERT_EQ(MC::_STAGE_GAME, MC::sGameStage);
  {
    Steps steps(60000);
    // A filled combo box shows that the answer has arrived and been applied. The stage is then
    // ended without waiting for the game to draw.
    steps.Then([&] { return ::SendMessageW(combo, CB_GETCOUNT, 0, 0) > 0; }).Then([] {
      ::PostQuitMessage(0);
      return true;
    });
    MC::RunGameStage();
  }
  // The request: the page's zone, prefixed for the sign, and the digest of "S7x".
  std::vector<QarnoTest::HttpRequest> requests = info.Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("/info?zone=S7&sign=32918de26b8ac4e0b3b0de01662f8887", requests[0].mPath);
  EXPECT_EQ(1u, LogCount(L"[MC] Server data done"));

  McState& state = McState::sState;
  // The answer's "server" field is empty, so the name comes from the list: "Zone 7" is the entry
  // whose address has zone=7, like the game page's. It is the second entry, hence selection 1
  // below.
  EXPECT_STREQ(L"Zone 7", state.mServerName.GetData());
  EXPECT_STREQ(L"http://portal.invalid/bye", state.mLogoffURL.GetData());
  ASSERT_EQ(2, ::SendMessageW(combo, CB_GETCOUNT, 0, 0));
  EXPECT_EQ(1, ::SendMessageW(combo, CB_GETCURSEL, 0, 0));
  // CB_GETLBTEXT is given no buffer size, so the buffer must have room for the whole entry and its
  // terminator; "Zone 5" takes 7 of the 32 characters.
  wchar_t entry[32] = {};
  ::SendMessageW(combo, CB_GETLBTEXT, 0, (LPARAM) entry);
  EXPECT_STREQ(L"Zone 5", entry);
  EXPECT_STREQ(L"Zone 7", dropDown->mLabels[0].mText.GetData());
  // Finds an item by its id. An id that is not there yields the first item, so a missing item
  // shows up as a failed comparison; this relies on the list not being empty. The written return
  // type keeps it a reference, where plain auto would copy the item.
  auto item = [this](_dword id) -> const CaptionItem& {
    for (_dword i = 0; i < mMain->mRightItems.Length(); ++i)
      if (mMain->mRightItems[i].mId == id) return mMain->mRightItems[i];
    return mMain->mRightItems[0];
  };
  EXPECT_STREQ(L"Player \u4e00", item(IDM_QARNO_USER).mText.GetData());
  EXPECT_EQ(0xFF, item(IDM_QARNO_USER).mMask);
  EXPECT_EQ(0xFF, item(IDM_QARNO_DROPDOWN).mMask);
  EXPECT_STREQ(L"Zone 7", item(IDM_QARNO_SERVER).mText.GetData());
  EXPECT_EQ(0xFF, item(IDM_QARNO_SERVER).mMask);
  // The answer's IM page: in the IM item and opened.
  EXPECT_EQ(mSite->Url("/im"), item(IDM_QARNO_IM).mArgument.GetData());
  ASSERT_NE(nullptr, MC::sIMWindow);
  EXPECT_EQ(1u, LogCount(L"[MC] Open IM window: " + mSite->Url("/im")));

  // The state is static, so what the answer filled in is cleared here to keep it from reaching
  // tests that run later.
  state.mServerNames = Array<String>();
  state.mServerURLs = Array<String>();
  state.mServerName = state.mUserText = state.mIMFlag = state.mIMURL = state.mLogoffURL = state.mStatus = L"";
  state.mData.Release();
}
