// The page road end to end: the browser host and web windows over the
// stand-in page engine, pages served from loopback on two hosts. Parameters
// from the page, its frames of the same and of another host, the first five
// frames per level, the 8191-character bound; the browser's event order;
// the page's scripts calling `window.external`, alert and failing; the
// switches at the next document; keys the page must not act on; and the
// engine as a DLL found through a registration-free manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "Launcher/Pages/PageTestSupport.h"
#include "Launcher/Pages/WebBrowserHost.h"
#include "Launcher/Pages/WebWindow.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

// The tag and attribute names are written in lower case because the reader matches them exactly,
// as the page with `<PARAM NAME=...>` below shows. Nothing is escaped: a double quote inside
// `value` would end the attribute early.
std::string Param(const std::string& name, const std::string& value) {
  return "<param name=\"" + name + "\" value=\"" + value + "\">";
}
std::string Page(const std::string& title, const std::string& inside) {
  return "<html><head><title>" + title + "</title></head><body>" + inside + "</body></html>";
}
// A path such as "/same" is resolved against the page that holds the frame, so it stays on that
// page's host. To reach the other host a test has to pass a full address from `UrlA(path, 1)`.
std::string Frame(const std::string& url) { return "<iframe src=\"" + url + "\"></iframe>"; }

// Plain standard types let one EXPECT_EQ compare a whole result, so the order of the pairs is
// checked along with their texts.
typedef std::vector<std::pair<std::wstring, std::wstring>> PairList;

// Owns one engine registration, one site, one recorder and at most one browser host for each test.
// Tests put pages into the site, call Load, then compare what Pairs, the engine's journal and the
// recorder hold. Members are destroyed in reverse order after TearDown, so the recorder's windows
// go first and the engine's registration last.
class PageRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mEngine.registered);
    mChild = mTop.MakeChild();
  }
  // A host on a recording child window of the recording top-level window.
  WebBrowserHost* Host() {
    // Created on first use. The Backspace and DLL tests call neither Host nor Load, so the only
    // browser in them is the one inside their own WebWindow; a host made here before the DLL test
    // revokes the engine would come from the wrong copy.
    if (!mHost) mHost = WebBrowserHost::Create(mChild);
    return mHost;
  }
  // A failed ASSERT in here leaves only this helper, and the calling test runs on to its own
  // checks. `host` picks the loopback address, 0 or 1.
  void Load(const std::string& path, int host = 0) {
    ASSERT_NE(Host(), nullptr);
    ASSERT_EQ(WebBrowserHost::Navigate(mHost, mSite.Url(path, host).c_str()), 0);
    // Navigate returning 0 means that the load was started, not that it has ended. The wait has to
    // run this thread's messages for the load to progress, and gives up after ten seconds.
    ASSERT_TRUE(PumpUntil([&] { return WebBrowserHost::IsReady(mHost); }));
  }
  // Reads in two steps: ReadParams writes each name and value on a line of its own, and PairParams
  // splits that text. The text "ok\ny\n" becomes the one pair (ok, y), while a name with no value
  // after it gives no pair.
  PairList Pairs() {
    wchar_t text[WebBrowserHost::_PARAMS_BUFFER];
    WebBrowserHost::ReadParams(mHost, L"param", text);
    Array<PageParam> params;
    WebWindow::PairParams(text, params);
    PairList pairs;
    for (_dword i = 0; i < params.Length(); ++i) pairs.emplace_back(params[i].mKey.GetData(), params[i].mValue.GetData());
    return pairs;
  }
  // The host is destroyed here because it still needs its child window and the engine, and both
  // are members that outlive TearDown.
  void TearDown() override {
    if (mHost) WebBrowserHost::Destroy(mHost);
  }

  // Declared first so that OLE is started and the engine registered before any window or host
  // exists.
  PageEngineScope mEngine;
  PageSite mSite;
  // Records for itself and for `mChild` in one list, so a check has to look at an entry's window
  // to tell which of the two got a message.
  MessageRecorder mTop;
  HWND mChild = nullptr;
  WebBrowserHost* mHost = nullptr;
};

TEST_F(PageRoadTest, ParamsComeFromThePageAndFramesOfEitherHost) {
  // `liburl` stands after both frames in the markup but is expected second: a document's own
  // elements are read before any of its frames is entered.
  mSite.Set("/", Page("Game", Param("libmd5", "d41d8") + Frame("/same") + Frame(mSite.UrlA("/other", 1)) +
                                   Param("liburl", "http://cdn/loader.dll")));
  mSite.Set("/same", Page("Same host", Param("param1", "one")));
  // "/nested" is a relative address inside a page of host 1, so it is served by host 1 too. Seen
  // from "/", it lies two levels down and beyond the change of host.
  mSite.Set("/other", Page("Other host", Param("param2", "two") + Frame("/nested")));
  mSite.Set("/nested", Page("Nested", Param("size", "1234")));
  Load("/");
  // The order is depth first: the top page, then "/same", then "/other" followed at once by its
  // own frame.
  EXPECT_EQ(Pairs(), (PairList{{L"libmd5", L"d41d8"},
                            {L"liburl", L"http://cdn/loader.dll"},
                            {L"param1", L"one"},
                            {L"param2", L"two"},
                            {L"size", L"1234"}}));
  // The frame of another host was reached through its browser.
  EXPECT_EQ(PageEngine::JournalLines(L"frame document refused").size(), 1u);
  // The direct way into the frame's document is refused once, for "/other". "/nested" shares the
  // host of the page around it, so it adds no second refusal.
  EXPECT_EQ(PageEngine::JournalLines(L"frame browser served " + mSite.Url("/other", 1)).size(), 1u);
  // Elements of another tag, and attribute names in another case, are not read.
  mSite.Set("/case", Page("Case", "<PARAM NAME=\"upper\" VALUE=\"x\"><param name=\"ok\" value=\"y\">"
                                  "<embed name=\"e\" value=\"z\">"));
  Load("/case");
  EXPECT_EQ(Pairs(), (PairList{{L"ok", L"y"}}));
  wchar_t text[WebBrowserHost::_PARAMS_BUFFER];
  // The tag name is the caller's choice, and the raw text shows the format that PairParams takes:
  // each name and each value is closed by its own newline.
  WebBrowserHost::ReadParams(mHost, L"embed", text);
  EXPECT_STREQ(text, L"e\nz\n");
}

// The top page has seven frames and the first of them has six more, so both levels go over the
// limit at the same time.
TEST_F(PageRoadTest, OnlyTheFirstFiveFramesOfEachLevelAreRead) {
  std::string frames, inner;
  for (int i = 1; i <= 7; ++i) {
    frames += Frame("/f" + std::to_string(i));
    mSite.Set("/f" + std::to_string(i), Page("F", Param("f" + std::to_string(i), "v")));
  }
  for (int i = 1; i <= 6; ++i) {
    inner += Frame("/g" + std::to_string(i));
    mSite.Set("/g" + std::to_string(i), Page("G", Param("g" + std::to_string(i), "w")));
  }
  // This replaces the plain "/f1" stored by the first loop, so it has to come after that loop.
  mSite.Set("/f1", Page("F1", Param("f1", "v") + inner));
  mSite.Set("/", Page("Frames", frames));
  Load("/");
  // The count starts afresh in each document. The five frames read inside "/f1" do not use up the
  // top page's five, so "/f2" to "/f5" still follow: 1 + 5 + 4 = 10 pairs, without g6, f6 and f7.
  EXPECT_EQ(Pairs(), (PairList{{L"f1", L"v"},
                            {L"g1", L"w"},
                            {L"g2", L"w"},
                            {L"g3", L"w"},
                            {L"g4", L"w"},
                            {L"g5", L"w"},
                            {L"f2", L"v"},
                            {L"f3", L"v"},
                            {L"f4", L"v"},
                            {L"f5", L"v"}}));
  EXPECT_EQ(mSite.Hits("/f7"), 1) << "the browser loads every frame; only reading stops at five";
}

// Every name, value and the whole text are bound to 8191 characters; the
// buffer's end is never passed.
TEST_F(PageRoadTest, ParamTextsAreBoundTo8191Characters) {
  const size_t limit = 8191;
  // Case one: "long" and its newline take 5 characters, which leaves 8191 - 5 = 8186 for the
  // value, and "after" no longer fits. Case two: the name alone fills the text, so no value
  // follows it. Case three: "a", its 4000 characters and two newlines take 4002, plus one for the
  // newline of "b" and one for its name make 4004; the second value is cut and the first stays
  // whole.
  const struct {
    std::string mHtml;
    size_t mFirstValue;  // length of the first pair's value after pairing
  } cases[] = {
      {Param("long", std::string(9000, 'x')) + Param("after", "1"), limit - 5},
      {Param(std::string(9000, 'n'), "v"), 0},
      {Param("a", std::string(4000, 'y')) + Param("b", std::string(4200, 'z')) + Param("c", "3"), 4000},
  };
  for (const auto& c : cases) {
    mSite.Set("/long", Page("Long", c.mHtml));
    Load("/long");
    // The 16 extra characters behind the buffer are a guard zone. A write past `_PARAMS_BUFFER`
    // would replace a '#' there and stop the test.
    std::vector<wchar_t> buffer(WebBrowserHost::_PARAMS_BUFFER + 16, L'#');
    WebBrowserHost::ReadParams(mHost, L"param", buffer.data());
    std::wstring text(buffer.data());
    // Equal exactly when the text is no longer than the limit: a size of 8000 gives 8000 on both
    // sides, a size of 8200 would give 8191 against 8200.
    EXPECT_EQ(text.size(), std::min(limit, text.size()));
    for (size_t i = WebBrowserHost::_PARAMS_BUFFER; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], L'#');
    auto pairs = Pairs();
    // A first value of 0 marks the case in which the cut name leaves nothing to pair.
    if (c.mFirstValue == 0) {
      EXPECT_EQ(text, std::wstring(limit, L'n')) << "a name over the bound is cut";
      EXPECT_TRUE(pairs.empty());
    } else {
      EXPECT_EQ(text.size(), limit);
      ASSERT_FALSE(pairs.empty());
      EXPECT_EQ(pairs[0].second.size(), c.mFirstValue);
    }
  }
  // The location is bound to 1023 characters and a terminator.
  std::string path = "/" + std::string(1100, 'p');
  // The engine's web session sends at most 1023 bytes of a URL: the page
  // is served at what arrives.
  mSite.Set(mSite.UrlA(path).substr(0, 1023).substr(mSite.UrlA("").size()), Page("Long URL", ""));
  // The site looks pages up by the exact path. The page was therefore stored under the first 1023
  // characters of the address less the scheme, host and port, and requesting the whole address
  // still finds it.
  Load(path);
  std::vector<wchar_t> url(WebBrowserHost::_URL_BUFFER + 8, L'#');
  ASSERT_TRUE(WebBrowserHost::GetLocationURL(mHost, url.data()));
  // The address on the left comes from the host and is cut to the same 1023 characters, since
  // `path` alone is already 1101 long.
  EXPECT_EQ(std::wstring(url.data()), mSite.Url(path).substr(0, 1023));
  for (size_t i = WebBrowserHost::_URL_BUFFER; i < url.size(); ++i) ASSERT_EQ(url[i], L'#');
}

// Each message number is WM_USER, 0x400, plus the event's number: event 250 is 0xFA and arrives as
// 0x4FA, event 259 is 0x103 and arrives as 0x503.
TEST_F(PageRoadTest, EventsArriveInTheBrowsersOrderPerFrameAndForTheTop) {
  mSite.Set("/", Page("Top", Frame("/frame")));
  mSite.Set("/frame", Page("Frame", ""));
  Load("/");
  std::vector<UINT> messages;
  for (const auto& entry : mTop.mEntries)
    if (entry.mWindow == mChild) messages.push_back(entry.mMessage);
  // The first three belong to the top page and the next three to the frame. Of the two 0x503 at
  // the end the frame's comes first, so one 0x503 alone does not mean that the whole page is
  // complete. The messages carry no address; the journal below tells which is which.
  EXPECT_EQ(messages, (std::vector<UINT>{0x4FA, 0x4FC, 0x522, 0x4FA, 0x4FC, 0x522, 0x503, 0x503}));
  std::wstring top = mSite.Url("/"), frame = mSite.Url("/frame");
  EXPECT_EQ(PageEngine::JournalLines(L"event"),
            (std::vector<std::wstring>{L"event 250 " + top, L"event 252 " + top, L"event 290 " + top,
                                       L"event 250 " + frame, L"event 252 " + frame, L"event 290 " + frame,
                                       L"event 259 " + frame, L"event 259 " + top}));
  // A missing page ends in NavigateError.
  mTop.mEntries.clear();
  // The recorder was emptied just before, so the counts below cover this navigation alone. Load
  // cannot be used, as it waits for a ready document.
  ASSERT_EQ(WebBrowserHost::Navigate(mHost, mSite.Url("/missing").c_str()), 0);
  ASSERT_TRUE(PumpUntil([&] { return !mTop.Of(0x50F).empty(); }));
  EXPECT_EQ(mTop.Of(0x4FA).size(), 1u);
  EXPECT_TRUE(mTop.Of(0x503).empty());
}

TEST_F(PageRoadTest, PageScriptsCallTheBridgeAndFailAsABrowsersScriptWould) {
  // Each line tries one outcome: a property, calls with and without text, a number where text is
  // wanted, a name in the wrong case, an alert and a line that cannot be parsed. The alert stands
  // after two failing lines, so it also shows that the script goes on.
  mSite.Set("/", Page("Scripts", "<script>\n"
                                 "window.external.ismc;\n"
                                 "window.external.consoleMsg(\"hello from the page\");\n"
                                 "window.external.getGsName('Server 9');\n"
                                 "window.external.getNewMsg();\n"
                                 "window.external.consoleMsg(5);\n"
                                 "window.external.IsMc;\n"
                                 "alert(\"hi there\");\n"
                                 "this is not a script\n"
                                 "</script>"));
  Load("/");
  // The -1 is VARIANT_TRUE. 0x80020005 is a type mismatch from the call itself, while 0x80020006
  // is an unknown name: `IsMc` fails at the look-up, so it has no id and is never called.
  EXPECT_EQ(PageEngine::JournalLines(L"external"),
            (std::vector<std::wstring>{L"external ismc id 8003 -> 0x0 bool -1",
                                       L"external consoleMsg id 8002 -> 0x0 empty",
                                       L"external getGsName id 8001 -> 0x0 empty",
                                       L"external getNewMsg id 8000 -> 0x0 empty",
                                       L"external consoleMsg id 8002 -> 0x80020005 empty",
                                       L"external IsMc names 0x80020006"}));
  EXPECT_EQ(PageEngine::JournalLines(L"scripterror"),
            (std::vector<std::wstring>{L"scripterror 0x0 kept running: Call failed: consoleMsg",
                                       L"scripterror 0x0 kept running: Object doesn't support this property or "
                                       L"method: IsMc",
                                       L"scripterror 0x0 kept running: Syntax error: this is not a script"}));
  // 0x80040100 is the host's "not supported" answer, on which the engine shows the box itself.
  EXPECT_EQ(PageEngine::JournalLines(L"alert"), (std::vector<std::wstring>{L"alert 0x80040100 shown: hi there"}));
  EXPECT_NE(::FindWindowW(PageEngine::_ALERT_CLASS, L"hi there"), nullptr);
  auto logs = mTop.Of(0x4CA), names = mTop.Of(0x4C9);
  ASSERT_EQ(logs.size(), 1u) << "a number argument sends nothing";
  // Both windows record, so this check proves that the text went to the top-level window and not
  // to the host's child.
  EXPECT_EQ(logs[0].mWindow, mTop.Handle());
  EXPECT_EQ(logs[0].mText, L"hello from the page");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].mText, L"Server 9");
  EXPECT_EQ(mTop.Of(0x4C8).size(), 1u);

  // With m cleared (the box above closed) the alert box does not appear.
  ::DestroyWindow(::FindWindowW(PageEngine::_ALERT_CLASS, nullptr));
  // The first box had to be destroyed before this point, or the last check would find it and fail.
  WebBrowserHost::ClearSwitch(mHost, L'm');
  // Emptied so that the lines compared below come from the second load alone.
  PageEngine::ClearJournal();
  Load("/");
  EXPECT_EQ(PageEngine::JournalLines(L"alert"), (std::vector<std::wstring>{L"alert 0x0 suppressed: hi there"}));
  EXPECT_EQ(::FindWindowW(PageEngine::_ALERT_CLASS, nullptr), nullptr);
}

TEST_F(PageRoadTest, ClearedSwitchesTakeEffectAtTheNextDocument) {
  mSite.Set("/", Page("Plug-in", "<object classid=\"clsid:1\">" + Param("a", "1") + "</object>"));
  Load("/");
  // The engine's view is a child of the host's window. The handle is kept across the second load,
  // and the last check relies on the same view being used again.
  HWND view = ::FindWindowExW(mChild, nullptr, PageEngine::_VIEW_CLASS, nullptr);
  ASSERT_NE(view, nullptr);
  ::SendMessageW(view, WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
  // These are the answers with every switch still set. The 0x1 of the menu is S_FALSE, with which
  // the host leaves the menu to the engine.
  EXPECT_EQ(PageEngine::JournalLines(L"hostinfo"), (std::vector<std::wstring>{L"hostinfo 0x0 flags 0x4"}));
  EXPECT_EQ(PageEngine::JournalLines(L"dlcontrol"), (std::vector<std::wstring>{L"dlcontrol 0x0 value 0x430"}));
  EXPECT_EQ(PageEngine::JournalLines(L"activex"), (std::vector<std::wstring>{L"activex run"}));
  EXPECT_EQ(PageEngine::JournalLines(L"contextmenu"), (std::vector<std::wstring>{L"contextmenu 0x1 shown"}));
  EXPECT_TRUE(::GetWindowLongW(view, GWL_STYLE) & WS_VSCROLL);

  // `s` stands for the scroll bars, `a` for running plug-ins and `c` for the context menu.
  for (wchar_t letter : {L's', L'a', L'c'}) WebBrowserHost::ClearSwitch(mHost, letter);
  ::SendMessageW(view, WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
  // The menu is asked for at each click, so this switch acts at once. The journal still holds the
  // first click, hence the look at its last line.
  EXPECT_EQ(PageEngine::JournalLines(L"contextmenu").back(), L"contextmenu 0x0 suppressed");
  EXPECT_EQ(PageEngine::JournalLines(L"hostinfo").size(), 1u) << "the loaded document keeps its settings";
  PageEngine::ClearJournal();
  Load("/");
  // One bit is added to each answer: 0x4 + 0x8 = 0xc takes the scroll bars away, and 0x430 + 0x200
  // = 0x630 blocks the plug-in.
  EXPECT_EQ(PageEngine::JournalLines(L"hostinfo"), (std::vector<std::wstring>{L"hostinfo 0x0 flags 0xc"}));
  EXPECT_EQ(PageEngine::JournalLines(L"dlcontrol"), (std::vector<std::wstring>{L"dlcontrol 0x0 value 0x630"}));
  EXPECT_EQ(PageEngine::JournalLines(L"activex"), (std::vector<std::wstring>{L"activex blocked"}));
  EXPECT_FALSE(::GetWindowLongW(view, GWL_STYLE) & WS_VSCROLL);
}

// Backspace in a page never goes back: the host swallows it before the
// browser can act on it.
TEST_F(PageRoadTest, BackspaceDoesNotNavigateBack) {
  mSite.Set("/first", Page("First", ""));
  mSite.Set("/second", Page("Second", ""));
  WebWindow page(WebWindow::_KIND_CHILD, mTop.Handle(), 0, 0, 300, 200);
  ASSERT_EQ(WebBrowserHost::Navigate(page.mHost, mSite.Url("/first").c_str()), 0);
  ASSERT_TRUE(PumpUntil([&] { return page.IsDocumentReady(); }));
  ASSERT_EQ(WebBrowserHost::Navigate(page.mHost, mSite.Url("/second").c_str()), 0);
  // Readiness alone could still be the answer for "/first" just after the second Navigate, so the
  // address has to have changed as well.
  ASSERT_TRUE(PumpUntil([&] { return page.GetURL() == String(mSite.Url("/second").c_str()) && page.IsDocumentReady(); }));
  HWND view = ::FindWindowExW(page.mHandle, nullptr, PageEngine::_VIEW_CLASS, nullptr);
  // Built by hand and aimed at the view, where a real key press in the page would arrive.
  // ForwardMessage is called directly, as a message loop would call it before dispatching.
  MSG key = {view, WM_KEYDOWN, VK_BACK, 0, 0, {0, 0}};
  EXPECT_TRUE(WebWindow::ForwardMessage(&key));
  // True for Tab as well, but for another reason: the browser itself used the key to move the
  // focus, as the journal shows.
  key.wParam = VK_TAB;
  EXPECT_TRUE(WebWindow::ForwardMessage(&key));
  // Gives a navigation back, had one been started, time to change the address or reach the site.
  Pump(200);
  EXPECT_EQ(mSite.Hits("/first"), 1);
  EXPECT_EQ(page.GetURL(), String(mSite.Url("/second").c_str()));
  EXPECT_EQ(PageEngine::JournalLines(L"key"),
            (std::vector<std::wstring>{L"key 8 0x100 swallowed", L"key 9 focus moved"}));
  page.Destroy();
}

// The engine as its own DLL, found through a registration-free manifest,
// as a separately started launcher finds it.
TEST_F(PageRoadTest, TheEngineDllServesThroughARegistrationFreeManifest) {
  // With the registration gone, the class can only be found through the manifest. The fixture's
  // destructor calls Revoke once more, so a second call has to be harmless.
  PageEngine::Revoke();
  // Wine shows the Unix root as drive Z:, so a build folder "/a/b" becomes "Z:\a\b".
  std::wstring folder = L"Z:";
  for (char ch : std::string(QARNO_PAGE_ENGINE_DIR)) folder += ch == '/' ? L'\\' : (wchar_t) ch;
  std::wstring manifest = folder + L"\\QarnoPageEngine.manifest";
  ACTCTXW context = {};
  context.cbSize = sizeof(context);
  // The flag makes `lpAssemblyDirectory` count, so the DLL is searched for in the manifest's
  // folder and not beside the test program.
  context.dwFlags = ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID;
  context.lpSource = manifest.c_str();
  context.lpAssemblyDirectory = folder.c_str();
  HANDLE activation = ::CreateActCtxW(&context);
  // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, so a test against null would miss it.
  ASSERT_NE(activation, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();
  ULONG_PTR cookie = 0;
  // The context applies to this thread from here on, and the cookie is needed to take it off
  // again. It has to be active while the control is created.
  ASSERT_TRUE(::ActivateActCtx(activation, &cookie));
  mSite.Set("/", Page("From the DLL", Param("param7", "seven")));
  {
    // The inner block ends the web window's life before the context is deactivated and released.
    WebWindow page(WebWindow::_KIND_CHILD, mTop.Handle(), 0, 0, 300, 200);
    ASSERT_NE(page.mHost, nullptr);
    EXPECT_NE(::GetModuleHandleW(L"QarnoPageEngine.dll"), nullptr);
    ASSERT_EQ(WebBrowserHost::Navigate(page.mHost, mSite.Url("/").c_str()), 0);
    ASSERT_TRUE(PumpUntil([&] { return page.IsDocumentReady(); }));
    Array<PageParam> params;
    page.ReadFormParams(L"param", params);
    ASSERT_EQ(params.Length(), 1u);
    EXPECT_EQ(params[0].mKey, String(L"param7"));
    EXPECT_EQ(params[0].mValue, String(L"seven"));
    // The DLL is a module of its own and keeps its own journal. A line in this one would mean that
    // the copy linked into the test had answered.
    EXPECT_TRUE(PageEngine::Journal().empty()) << "the test's own copy of the engine answered";
    page.Destroy();
  }
  ::DeactivateActCtx(0, cookie);
  ::ReleaseActCtx(activation);
}

}  // namespace
