// Web windows under the display: the five kinds, the ready and done road
// with its callbacks and log lines, the page operations, the key forwarder
// in the engine's message loop, the own caption of kinds 3 and 4 as the
// screen shows it, and kind 4's clamp inside a normal and a maximised
// parent. Pages come from the stand-in page engine over loopback.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include "Launcher/Pages/PageTestSupport.h"
#include "Launcher/Pages/WebBrowserHost.h"
#include "Launcher/Pages/WebWindow.h"
#include "Common/StringFormatter.h"
#include "Platform/MessageLoop.h"
#include "Support/LogCapture.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

// The text is copied into a std::wstring inside the return expression, so the pointer from GetData
// need not stay valid after the call.
template <class... Arguments>
std::wstring Format(const wchar_t* format, Arguments... arguments) {
  return StringFormatter::FormatString(format, arguments...).GetData();
}
// Handles and host pointers are logged with 0x%x, which takes an unsigned int. On a 64-bit build
// the upper half is dropped: 0x12345ABCD becomes 0x2345ABCD.
unsigned Word(const void* p) { return (unsigned) (uintptr_t) p; }

// The expected line is built from the page's present fields. Call this while they still hold what
// they held when the line was logged: a changed flag gives a different text, and after Destroy
// both handles would be 0.
std::wstring ShowLine(const WebWindow& page, const wchar_t* action) {
  return Format(L"[MC] %ls page 0x%x in window 0x%x, pagedone %d, ready %d, force 0", action, Word(page.mHost),
                Word(page.mHandle), (int) page.mPageDone, (int) page.mReady);
}

// Whole lines are compared, so a line with another flag value does not count. The tests rely on
// that to tell one Show line from another.
size_t CountLines(LogCapture& log, const std::wstring& line) {
  size_t n = 0;
  for (const auto& text : log.Lines())
    if (text == line) ++n;
  return n;
}

class WebWindowTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body. The blanks around 12 in the second param
  // are deliberate: the parameter test expects the value back trimmed.
  void SetUp() override {
    ASSERT_TRUE(mEngine.registered);
    mSite.Set("/page", "<html><head><title>Portal page</title></head><body><p>Welcome to the game.</p>"
                       "<param name=\"libmd5\" value=\"abc\"><param name=\"size\" value=\" 12 \"></body></html>");
  }
  // Navigates through the host and runs messages until the top document
  // completed.
  void Load(WebWindow& page, const std::string& path, int host = 0) {
    // An ASSERT in a helper leaves only the helper, so after a failed load the calling test still
    // runs on.
    ASSERT_EQ(WebBrowserHost::Navigate(page.mHost, mSite.Url(path, host).c_str()), 0);
    // The document already counts as ready when mOnReady is called, so this condition alone does
    // not show that the callbacks have run. The short pump after it gives them time.
    ASSERT_TRUE(PumpUntil([&] { return page.IsDocumentReady(); }));
    Pump(30);
  }
  // FindWindowExW looks at direct children only, and the result is null when the page window has
  // no view.
  static HWND View(const WebWindow& page) { return ::FindWindowExW(page.mHandle, nullptr, PageEngine::_VIEW_CLASS, nullptr); }

  // Members are destroyed in reverse order: first the parent window, then the site, and the engine
  // last. A page is a local of the test body, so it is gone before any of them.
  PageEngineScope mEngine;
  PageSite mSite;
  MessageRecorder mParent{100, 80, 640, 480};
};

TEST_F(WebWindowTest, KindsHaveTheirStylesPositionsAndStartHidden) {
  // Read before the table is built, because the rows of kinds 2 and 4 take their offsets from it.
  RECT parent;
  ::GetWindowRect(mParent.Handle(), &parent);
  // The same (30, 40) means three things: client coordinates of the parent for kind 0, plain
  // screen coordinates for kinds 1 and 3, and an offset from the parent's window corner for kinds
  // 2 and 4. With a parent corner at (100, 80), kind 2 is expected at (130, 120).
  const struct {
    int mKind;
    DWORD mStyle;      // bits that must be set
    DWORD mNotStyle;   // bits that must be clear
    bool mTool;
    bool mChild;
    int mDx, mDy;      // screen offset added to (30, 40)
  } kinds[] = {
      {0, WS_CHILD, WS_POPUP, false, true, 0, 0},
      {1, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_CHILD | WS_POPUP, true, false, 0, 0},
      {2, WS_POPUP, WS_CHILD, true, false, parent.left, parent.top},
      {3, 0, WS_CHILD | WS_POPUP | WS_THICKFRAME, false, false, 0, 0},
      {4, 0, WS_CHILD | WS_POPUP | WS_THICKFRAME, true, false, parent.left, parent.top},
  };
  for (const auto& kind : kinds) {
    // A fresh capture for each kind, so the Show count below belongs to this page alone.
    LogCapture log;
    WebWindow page(kind.mKind, mParent.Handle(), 30, 40, 220, 160);
    ASSERT_NE(page.mHandle, nullptr);
    ASSERT_NE(page.mHost, nullptr);
    EXPECT_NE(page.mActiveObject, nullptr);
    EXPECT_EQ(page.mParent, mParent.Handle());
    // The window finds its object through this pointer, so a WebWindow must stay at the same
    // address while its window lives.
    EXPECT_EQ((WebWindow*) ::GetWindowLongPtrW(page.mHandle, GWLP_USERDATA), &page);
    DWORD style = (DWORD) ::GetWindowLongW(page.mHandle, GWL_STYLE);
    DWORD exStyle = (DWORD) ::GetWindowLongW(page.mHandle, GWL_EXSTYLE);
    // Compared with the whole mask and not just with zero, because WS_CAPTION is made of two bits
    // and one alone must not pass. The empty mask of kinds 3 and 4 demands nothing.
    EXPECT_EQ(style & kind.mStyle, kind.mStyle) << "kind " << kind.mKind;
    EXPECT_EQ(style & kind.mNotStyle, 0u) << "kind " << kind.mKind;
    EXPECT_EQ((exStyle & WS_EX_TOOLWINDOW) != 0, kind.mTool) << "kind " << kind.mKind;
    // Kinds 2, 3 and 4 have no parent or owner window.
    HWND above = kind.mChild ? ::GetParent(page.mHandle) : ::GetWindow(page.mHandle, GW_OWNER);
    // mParent holds the given window for every kind, but only kind 0 makes it the system parent
    // and only kind 1 the owner.
    EXPECT_EQ(above, kind.mKind <= 1 ? mParent.Handle() : nullptr) << "kind " << kind.mKind;
    RECT r;
    ::GetWindowRect(page.mHandle, &r);
    POINT origin = {30 + kind.mDx, 40 + kind.mDy};
    // Converts in place. A child's position counts from the parent's client area, so the parent's
    // own border and caption come on top.
    if (kind.mChild) ::ClientToScreen(mParent.Handle(), &origin);
    EXPECT_EQ(r.left, origin.x) << "kind " << kind.mKind;
    EXPECT_EQ(r.top, origin.y) << "kind " << kind.mKind;
    EXPECT_FALSE(::IsWindowVisible(page.mHandle)) << "a new page starts hidden, kind " << kind.mKind;
    // mShown is the owner's wish, not the present visibility: it is true here although the window
    // is still hidden.
    EXPECT_TRUE(page.mShown);
    EXPECT_EQ(page.mBorderWidth, ::GetSystemMetrics(SM_CXFIXEDFRAME));
    EXPECT_EQ(page.mBorderColor, 0xA9D6DBu);
    EXPECT_EQ(page.mCaptionTextColor, 0xFFFFFFu);
    EXPECT_EQ(page.mCaptionFont, String(L"\u5E7C\u5706"));
    // Construction logs a Show line even though the window stays hidden; kind 3 logs none until
    // later.
    EXPECT_EQ(CountLines(log, ShowLine(page, L"Show")), kind.mKind == 3 ? 0u : 1u) << "kind " << kind.mKind;
    page.Destroy();
    EXPECT_EQ(page.mHandle, nullptr);
    EXPECT_EQ(page.mHost, nullptr);
    EXPECT_EQ(page.mActiveObject, nullptr);
  }
}

// The callbacks are plain functions without a context argument, so they count in globals. The
// values survive from test to test; a test that reads one must reset it first.
int sReadyCalls, sNavigateCalls, sNavigatedCalls, sDestroyedCalls;
bool sReadyWasComplete;
// Records whether the document was complete at the moment of the call, which the test could not
// tell afterwards. It shows nothing itself: having mOnReady set is enough for the page to set
// mReady and show its window.
void OnReady(WebWindow* page) {
  ++sReadyCalls;
  sReadyWasComplete = page->IsDocumentReady();
}
void OnNavigate(WebWindow*) { ++sNavigateCalls; }
void OnNavigated(WebWindow*) { ++sNavigatedCalls; }
void OnDestroyed() { ++sDestroyedCalls; }

TEST_F(WebWindowTest, DocumentCompleteWithOnReadyShowsThePageOnce) {
  sReadyCalls = sNavigateCalls = sNavigatedCalls = sDestroyedCalls = 0;
  LogCapture log;
  WebWindow page(WebWindow::_KIND_CHILD, mParent.Handle(), 0, 0, 400, 300);
  // Set before Load, because the events arrive while Load pumps messages.
  page.mOnReady = OnReady;
  page.mOnNavigate = OnNavigate;
  page.mOnNavigated = OnNavigated;
  page.mOnDestroyed = OnDestroyed;
  Load(page, "/page");
  EXPECT_EQ(sReadyCalls, 1);
  EXPECT_TRUE(sReadyWasComplete);
  EXPECT_EQ(sNavigatedCalls, 1);
  EXPECT_EQ(sNavigateCalls, 0) << "the first navigation is not of a ready page";
  EXPECT_TRUE(page.mReady);
  EXPECT_FALSE(page.mPageDone) << "no mShowOnDone";
  EXPECT_TRUE(::IsWindowVisible(page.mHandle));
  EXPECT_EQ(CountLines(log, Format(L"[MC] Page 0x%x ready in window 0x%x, doc ready 1", Word(page.mHost),
                                   Word(page.mHandle))), 1u);
  // The Show line from construction carries ready 0 and this one ready 1, so exactly one line
  // matches.
  EXPECT_EQ(CountLines(log, ShowLine(page, L"Show")), 1u);
  EXPECT_EQ(CountLines(log, L"[MC] Start to load page, but not shown"), 1u);
  EXPECT_EQ(page.GetURL(), String(mSite.Url("/page").c_str()));

  // A second complete document: no second call.
  ::SendMessageW(page.mHandle, 0x503, 0, 0);
  EXPECT_EQ(sReadyCalls, 1);
  // A new navigation of the ready page clears both flags and tells the owner.
  page.mPageDone = true;
  ::SendMessageW(page.mHandle, 0x4FA, 0, 0);
  EXPECT_FALSE(page.mReady);
  // mPageDone was raised by hand above; it was still clear after the load, and its clearing could
  // not have been seen.
  EXPECT_FALSE(page.mPageDone);
  EXPECT_EQ(sNavigateCalls, 1);
  ::SendMessageW(page.mHandle, 0x4FA, 0, 0);
  EXPECT_EQ(sNavigateCalls, 1) << "only a ready page calls mOnNavigate";
  ::SendMessageW(page.mHandle, 0x4FC, 0, 0);
  // One call came from the load and this is the second. Unlike mOnNavigate, mOnNavigated is called
  // although mReady is clear by now.
  EXPECT_EQ(sNavigatedCalls, 2);
  // A navigation error is only logged.
  page.mReady = true;
  ::SendMessageW(page.mHandle, 0x50F, 0, 0);
  EXPECT_TRUE(page.mReady);
  // The line shows the flags as they stand: pagedone was cleared by the new navigation, ready was
  // set again just above.
  EXPECT_EQ(CountLines(log, Format(L"[MC] Page 0x%x visit error, pagedone 0, ready 1", Word(page.mHost))), 1u);
  page.Destroy();
  EXPECT_EQ(sDestroyedCalls, 1);
  page.Destroy();
  EXPECT_EQ(sDestroyedCalls, 1);
}

// A page whose window the system destroyed, with its parent or its owner,
// forgets the window: its teardown then calls no mOnDestroyed for it and
// destroys no dead handle, and still releases the browser.
TEST_F(WebWindowTest, AWindowGoneWithItsParentOrOwnerIsForgotten) {
  // A separate top-level window, because the test destroys it and the fixture's parent has to
  // outlive both cases.
  MessageRecorder owner(500, 60, 300, 200);
  const struct {
    int mKind;
    HWND mParent;
  } cases[] = {
      {WebWindow::_KIND_CHILD, mParent.MakeChild()},  // a child of a child window
      {WebWindow::_KIND_TOOL, owner.Handle()},         // owned by a top-level window
  };
  for (const auto& c : cases) {
    sDestroyedCalls = 0;
    WebWindow page(c.mKind, c.mParent, 10, 10, 200, 150);
    ASSERT_NE(page.mHandle, nullptr);
    ASSERT_NE(page.mHost, nullptr);
    page.mOnDestroyed = OnDestroyed;
    // Kept apart because the page is expected to clear mHandle. Asking IsWindow about a null
    // handle would prove nothing.
    HWND window = page.mHandle;
    // The system destroys child and owned windows together with this one, without any call to the
    // page's Destroy.
    ASSERT_TRUE(::DestroyWindow(c.mParent));
    ASSERT_FALSE(::IsWindow(window)) << "kind " << c.mKind;
    EXPECT_EQ(page.mHandle, nullptr) << "kind " << c.mKind;
    page.Destroy();
    // mOnDestroyed belongs to a window that Destroy itself takes down, as in the test above, where
    // it is called once.
    EXPECT_EQ(sDestroyedCalls, 0) << "kind " << c.mKind;
    EXPECT_EQ(page.mHost, nullptr);
  }
}

TEST_F(WebWindowTest, WithoutOnReadyOnlyADoneEventShowsThePage) {
  LogCapture log;
  WebWindow page(WebWindow::_KIND_POPUP, mParent.Handle(), 10, 10, 300, 200);
  Load(page, "/page");
  EXPECT_FALSE(page.mReady) << "without mOnReady the flag stays clear";
  EXPECT_FALSE(::IsWindowVisible(page.mHandle));
  EXPECT_EQ(CountLines(log, L"[MC] Start to load page, but not shown"), 1u);

  // Set after the load on purpose. With the flag set beforehand the load alone raises mPageDone,
  // as the next test shows, and the message sent here would prove nothing.
  page.mShowOnDone = true;
  ::SendMessageW(page.mHandle, 0x522, 0, 0);
  EXPECT_TRUE(page.mPageDone);
  EXPECT_TRUE(::IsWindowVisible(page.mHandle));
  EXPECT_EQ(CountLines(log, Format(L"[MC] Page 0x%x done in window 0x%x, show is 1", Word(page.mHost),
                                   Word(page.mHandle))), 1u);
  // This line has pagedone 1, so the one logged at construction, with pagedone 0, is not counted.
  EXPECT_EQ(CountLines(log, ShowLine(page, L"Show")), 1u);
  page.Destroy();
}

TEST_F(WebWindowTest, APageTheOwnerHidKeepsHiddenAndCloseGoesToTheParent) {
  WebWindow page(WebWindow::_KIND_CHILD, mParent.Handle(), 0, 0, 300, 200);
  page.mOnReady = OnReady;
  page.mShowOnDone = true;
  // The owner's wish outranks both flags: the page becomes ready and done below and still stays
  // hidden.
  page.mShown = false;
  Load(page, "/page");
  EXPECT_TRUE(page.mReady);
  EXPECT_TRUE(page.mPageDone);
  EXPECT_FALSE(::IsWindowVisible(page.mHandle));
  // Kinds 0 to 2 hand a close to the parent with the same parameters.
  ::SendMessageW(page.mHandle, WM_CLOSE, 5, 6);
  auto closes = mParent.Of(WM_CLOSE);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].mWParam, 5u);
  EXPECT_EQ(closes[0].mLParam, 6);
  // For these kinds a close is only a request to the parent; the window itself stays until
  // Destroy.
  EXPECT_TRUE(::IsWindow(page.mHandle));
  page.Destroy();
}

TEST_F(WebWindowTest, ParamsArePairedLineByLine) {
  // Lines are taken in twos, key then value, with blanks and tabs trimmed from both ends. In the
  // first case c has no partner and is dropped; in the fourth the second line break ends an empty
  // line, so k gets an empty value; text without a line break gives no pair.
  const struct {
    const wchar_t* mText;
    std::vector<std::pair<std::wstring, std::wstring>> mPairs;
  } cases[] = {
      {L"a\nb\nc", {{L"a", L"b"}}},
      {L" \ta \t\n\t b  ", {{L"a", L"b"}}},
      {L"libmd5\nabc\nsize\n12\n", {{L"libmd5", L"abc"}, {L"size", L"12"}}},
      {L"k\n\n", {{L"k", L""}}},
      {L"only", {}},
      {L"", {}},
  };
  for (const auto& c : cases) {
    Array<PageParam> out;
    WebWindow::PairParams(c.mText, out);
    // An ASSERT, because the loop below would index past the end of a shorter array.
    ASSERT_EQ(out.Length(), c.mPairs.size()) << c.mText;
    for (size_t i = 0; i < c.mPairs.size(); ++i) {
      EXPECT_EQ(std::wstring(out[i].mKey.GetData()), c.mPairs[i].first);
      EXPECT_EQ(std::wstring(out[i].mValue.GetData()), c.mPairs[i].second);
    }
  }
  WebWindow page(WebWindow::_KIND_CHILD, mParent.Handle(), 0, 0, 300, 200);
  Load(page, "/page");
  Array<PageParam> params;
  // One entry is put in first to show that ReadFormParams keeps what the array holds: 1 + 2 pairs
  // make 3, with libmd5 at index 1 and size at index 2.
  params.Append(PageParam());
  page.ReadFormParams(L"param", params);
  ASSERT_EQ(params.Length(), 3u) << "pairs are appended";
  EXPECT_EQ(params[1].mKey, String(L"libmd5"));
  EXPECT_EQ(params[2].mValue, String(L"12"));
  page.Destroy();
}

TEST_F(WebWindowTest, ReloadResizeTopmostAndFollowParent) {
  WebWindow page(WebWindow::_KIND_FOLLOW, mParent.Handle(), 20, 70, 300, 200);
  page.mOnReady = OnReady;
  Load(page, "/page");
  EXPECT_EQ(mSite.Hits("/page"), 1);
  // Cleared so that the entries searched below come from Reload and not from the first load.
  PageEngine::ClearJournal();
  page.Reload();
  // No messages are pumped in between, so the request has to be made before Reload returns.
  EXPECT_EQ(mSite.Hits("/page"), 2) << "Refresh loads the page again";
  auto lines = PageEngine::Journal();
  auto refresh = std::find(lines.begin(), lines.end(), L"refresh");
  auto stop = std::find(lines.begin(), lines.end(), L"stop");
  // Both entries must exist before their order means anything: a missing stop would be the end
  // iterator, and refresh < stop would then hold by itself.
  EXPECT_TRUE(refresh != lines.end() && stop != lines.end() && refresh < stop) << "Refresh, then Stop";

  // Resizes the browser's view alone; the page window is still 300 wide at the end of the test.
  page.ResizeBrowser(123, 45);
  RECT view;
  ::GetWindowRect(View(page), &view);
  EXPECT_EQ(view.right - view.left, 123);
  EXPECT_EQ(view.bottom - view.top, 45);

  page.SetTopmost(true);
  EXPECT_TRUE(page.mTopmost);
  EXPECT_TRUE(::GetWindowLongW(page.mHandle, GWL_EXSTYLE) & WS_EX_TOPMOST);
  page.SetTopmost(false);
  EXPECT_FALSE(page.mTopmost);
  EXPECT_FALSE(::GetWindowLongW(page.mHandle, GWL_EXSTYLE) & WS_EX_TOPMOST);

  RECT parent, r;
  ::GetWindowRect(mParent.Handle(), &parent);
  ::MoveWindow(mParent.Handle(), parent.left + 30, parent.top + 20, parent.right - parent.left,
               parent.bottom - parent.top, TRUE);
  page.FollowParent();
  ::GetWindowRect(page.mHandle, &r);
  // The page keeps its offset (20, 70) from the parent's window corner. A parent moved from (100,
  // 80) to (130, 100) puts it at (150, 170).
  EXPECT_EQ(r.left, parent.left + 30 + 20);
  EXPECT_EQ(r.top, parent.top + 20 + 70);
  EXPECT_EQ(r.right - r.left, 300);
  page.Destroy();
}

// Gives the loop its stop on the first asking, so the test cannot hang in it.
bool StopAtOnce(_dword) { return false; }

// The engine's loop offers each key-down to the forwarder; the page's
// browser lets its host decide first: Backspace is swallowed, Tab is the
// browser's.
TEST_F(WebWindowTest, KeysReachTheBrowserThroughTheMessageLoop) {
  WebWindow page(WebWindow::_KIND_CHILD, mParent.Handle(), 0, 0, 300, 200);
  Load(page, "/page");
  HWND view = View(page);
  ASSERT_NE(view, nullptr);
  PageEngine::ClearJournal();
  ::PostMessageW(view, WM_KEYDOWN, VK_BACK, 0);
  ::PostMessageW(view, WM_KEYDOWN, VK_TAB, 0);
  ::PostMessageW(view, WM_KEYDOWN, VK_DELETE, 0);
  ::PostMessageW(view, WM_KEYUP, VK_BACK, 0);
  // The four keys are already queued, and the loop has to work through them before it ends, since
  // the journal below expects all three key-downs.
  RunMessageLoop(mParent.Handle(), StopAtOnce, false);
  // 8, 9 and 46 are Backspace, Tab and Delete, and 0x100 is WM_KEYDOWN. The Backspace key-up
  // leaves no entry.
  EXPECT_EQ(PageEngine::Journal(),
            (std::vector<std::wstring>{L"key 8 0x100 swallowed", L"key 9 focus moved", L"key 46 deleted"}));

  MSG key = {view, WM_KEYDOWN, VK_BACK, 0, 0, {0, 0}};
  // True means the browser side has taken the message. It holds for the view inside the page and,
  // below, for the page window itself.
  EXPECT_TRUE(WebWindow::ForwardMessage(&key));
  key.hwnd = page.mHandle;
  EXPECT_TRUE(WebWindow::ForwardMessage(&key));
  key.message = WM_KEYUP;
  // Only the message differs from the call before, so it is the key-up that is refused, not the
  // window.
  EXPECT_FALSE(WebWindow::ForwardMessage(&key));
  // A control in a window that is not a web window: only dispatched.
  HWND edit = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, mParent.Handle(), nullptr,
                                nullptr, nullptr);
  // The control shares its parent with a web window, which must not be enough for the forwarder to
  // take its keys.
  MSG other = {edit, WM_KEYDOWN, VK_BACK, 0, 0, {0, 0}};
  EXPECT_FALSE(WebWindow::ForwardMessage(&other));
  ::DestroyWindow(edit);
  page.Destroy();
}

// --- the own caption ------------------------------------------------------

Gdiplus::Bitmap* Solid(int w, int h, Gdiplus::ARGB colour) {
  // The caller owns the bitmap and deletes it. GDI+ must be running before this is called and
  // until the bitmap is deleted.
  auto* bitmap = new Gdiplus::Bitmap(w, h, PixelFormat32bppARGB);
  Gdiplus::Graphics graphics(bitmap);
  graphics.Clear(Gdiplus::Color(colour));
  return bitmap;
}

// The screen's colour at (x, y) of a window's rectangle, as a COLORREF.
COLORREF ScreenPixel(HWND window, int x, int y) {
  RECT r;
  ::GetWindowRect(window, &r);
  // One pixel is captured from the screen and not from the window, so whatever covers the window
  // at that point is what gets read.
  RECT one = {r.left + x, r.top + y, r.left + x + 1, r.top + y + 1};
  uint32_t rgb = CaptureScreen(one).Rgb(0, 0);
  // The capture has red in the high byte while a COLORREF has it in the low one: 0x3366CC has to
  // become 0xCC6633 before the two can be compared.
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
bool SaveShot(HWND window, const std::wstring& name) { return SaveScreenshot(CaptureScreenOf(window), name); }

class CaptionTest : public WebWindowTest {
 protected:
  // The page gets bare pointers to the fixture's images, which TearDown deletes after the test
  // body and its pages are gone. SWP_FRAMECHANGED at the end makes the system work out the frame
  // anew; without it the client area would keep its place from before the new border and caption.
  void Dress(WebWindow& page) {
    page.mCaptionImage = mCaption;
    page.mCloseImage = mClose;
    page.mCloseHoverImage = mHover;
    page.mCloseTop = 6;
    page.mCloseRight = 8;
    page.mBorderWidth = 4;
    // Written as 0xRRGGBB and not as a COLORREF: the screen is expected to show red 0x33, green
    // 0x66 and blue 0xCC.
    page.mBorderColor = 0x3366CC;
    page.mCaptionSuffix = L" - Qarno";
    ::SetWindowTextW(page.mHandle, L"Video");
    ::SetWindowPos(page.mHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  }
  // A caption page with its images, loaded and shown once ready.
  void Open(WebWindow& page, const std::string& path = "/page") {
    page.mOnReady = OnReady;
    Dress(page);
    Load(page, path);
  }
  // RDW_FRAME is needed because border and caption lie outside the client area. The painting is
  // done before the call returns; the pump then leaves time for it to reach the screen.
  void Redraw(WebWindow& page) {
    ::RedrawWindow(page.mHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(80);
  }
  // Takes a point relative to the window's corner and packs it in screen coordinates, the form in
  // which non-client mouse messages and hit tests carry it.
  LPARAM ScreenPoint(const WebWindow& page, int x, int y) {
    RECT r;
    ::GetWindowRect(page.mHandle, &r);
    return MAKELPARAM(r.left + x, r.top + y);
  }
  void TearDown() override {
    delete mCaption;
    delete mClose;
    delete mHover;
  }

  // Declared before the bitmaps because members are initialised in this order and the initialisers
  // below already draw with GDI+. It is also destroyed after TearDown has deleted them.
  GdiplusSession mGdiplus;
  // The sizes enter the expected numbers: 30 is the height of the caption row, and 16 by 14 the
  // size of the close rectangle.
  Gdiplus::Bitmap* mCaption = Solid(64, 30, 0xFFCC2020);
  Gdiplus::Bitmap* mClose = Solid(16, 14, 0xFF2020CC);
  Gdiplus::Bitmap* mHover = Solid(16, 14, 0xFF20CC20);
};

TEST_F(CaptionTest, BorderCaptionImageAndCloseButtonAreWhatTheScreenShows) {
  LogCapture log;
  WebWindow page(WebWindow::_KIND_CAPTION, mParent.Handle(), 200, 150, 420, 300);
  Open(page);
  ASSERT_TRUE(::IsWindowVisible(page.mHandle)) << "the caption kind shows once ready";
  Redraw(page);
  RECT r;
  ::GetWindowRect(page.mHandle, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  const COLORREF border = RGB(0x33, 0x66, 0xCC), caption = RGB(0xCC, 0x20, 0x20);
  const COLORREF close = RGB(0x20, 0x20, 0xCC), hover = RGB(0x20, 0xCC, 0x20);
  EXPECT_EQ(ScreenPixel(page.mHandle, 1, h / 2), border);
  EXPECT_EQ(ScreenPixel(page.mHandle, w - 2, h / 2), border);
  EXPECT_EQ(ScreenPixel(page.mHandle, w / 2, h - 2), border);
  EXPECT_EQ(ScreenPixel(page.mHandle, w / 2, 1), border);
  // The caption image is stretched over the width inside the border.
  EXPECT_EQ(ScreenPixel(page.mHandle, 6, 4 + 25), caption);
  EXPECT_EQ(ScreenPixel(page.mHandle, w / 2, 4 + 28), caption);
  // With a width of 420 and a border of 4, the inside runs from column 4 to 415, so this is its
  // last column.
  EXPECT_EQ(ScreenPixel(page.mHandle, w - 5, 4 + 15), caption);
  // The close button: 8 pixels from the right border, 6 below the top one.
  RECT expected = {w - 8 - 4 - 16, 6 + 4, w - 8 - 4, 6 + 4 + 14};
  // The rectangle is relative to the window. For a width of 420 it is left 392, top 10, right 408,
  // bottom 24, with its centre at (400, 17).
  EXPECT_TRUE(::EqualRect(&page.mCloseRect, &expected));
  int cx = (expected.left + expected.right) / 2, cy = (expected.top + expected.bottom) / 2;
  EXPECT_EQ(ScreenPixel(page.mHandle, cx, cy), close);
  // The page starts below the caption image, inside the border.
  POINT client = {0, 0};
  ::ClientToScreen(page.mHandle, &client);
  EXPECT_EQ(client.x - r.left, 4);
  // The border of 4 plus the 30 rows of the caption image.
  EXPECT_EQ(client.y - r.top, 4 + 30);
  ASSERT_TRUE(SaveShot(page.mHandle, L"web-window-kind-3"));

  ::SendMessageW(page.mHandle, WM_NCMOUSEMOVE, HTCAPTION, ScreenPoint(page, cx, cy));
  Pump(50);
  EXPECT_EQ(ScreenPixel(page.mHandle, cx, cy), hover);
  ASSERT_TRUE(SaveShot(page.mHandle, L"web-window-kind-3-close-hover"));
  // On the rectangle's edge counts as outside.
  ::SendMessageW(page.mHandle, WM_NCMOUSEMOVE, HTCAPTION, ScreenPoint(page, expected.left, cy));
  Pump(50);
  EXPECT_EQ(ScreenPixel(page.mHandle, cx, cy), close);

  // The system's caption buttons are never hit: the whole row is caption.
  for (int x = 4; x < w - 4; x += 3) {
    LRESULT hit = ::SendMessageW(page.mHandle, WM_NCHITTEST, 0, ScreenPoint(page, x, 12));
    // Row 12 also crosses the page's own close button, and even there the answer is not HTCLOSE.
    // That is why the clicks below are sent with HTCAPTION and told apart by their position.
    EXPECT_TRUE(hit != HTCLOSE && hit != HTMAXBUTTON && hit != HTMINBUTTON) << x;
  }
  EXPECT_EQ(::SendMessageW(page.mHandle, WM_CONTEXTMENU, (WPARAM) page.mHandle, ScreenPoint(page, 30, 12)), 0);

  // The game-server name becomes the caption, with the suffix; the parent
  // hears of it too.
  ::SendMessageW(page.mHandle, 0x4C9, (WPARAM) L"Server 3", 1);
  wchar_t title[64];
  ::GetWindowTextW(page.mHandle, title, 64);
  EXPECT_STREQ(title, L"Server 3 - Qarno");
  ASSERT_EQ(mParent.Of(0x4C9).size(), 1u);
  // The parent gets the bare name; the suffix goes only into the page's own title.
  EXPECT_EQ(mParent.Of(0x4C9)[0].mText, L"Server 3");
  ::SendMessageW(page.mHandle, 0x4CA, (WPARAM) L"page says hi", 0);
  EXPECT_EQ(CountLines(log, Format(L"[MC] WEB 0x%x LOG: page says hi", Word(page.mHost))), 1u);
  ::SendMessageW(page.mHandle, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(CountLines(log, L"webpage restored, clear blur"), 1u);
  ASSERT_EQ(mParent.Of(0x4CB).size(), 1u);
  EXPECT_EQ(mParent.Of(0x4CB)[0].mWParam, (WPARAM) SC_RESTORE);

  // Hide on close: a click inside the close button hides the page and
  // keeps it, with its browser; only the owner shows it again.
  page.mHideOnClose = true;
  ::SendMessageW(page.mHandle, WM_NCLBUTTONDOWN, HTCAPTION, ScreenPoint(page, cx, cy));
  EXPECT_FALSE(::IsWindowVisible(page.mHandle));
  EXPECT_FALSE(page.mShown);
  EXPECT_EQ(CountLines(log, ShowLine(page, L"Hide")), 1u);
  // The earlier restore was the first of these messages; hiding the page sends the second.
  EXPECT_EQ(mParent.Of(0x4CB).size(), 2u);
  ASSERT_NE(page.mHost, nullptr);
  ::SendMessageW(page.mHandle, 0x522, 0, 0);
  ::SendMessageW(page.mHandle, 0x503, 0, 0);
  // Both the done and the complete event were sent, and mShown, now false, holds against each.
  EXPECT_FALSE(::IsWindowVisible(page.mHandle)) << "a later event does not show it again";

  // A new message while hidden: shown minimised, flashed, and passed on.
  ::SendMessageW(page.mHandle, 0x4C8, 0, 0);
  EXPECT_TRUE(::IsIconic(page.mHandle));
  EXPECT_EQ(CountLines(log, L"webpage got new msg"), 1u);
  EXPECT_EQ(mParent.Of(0x4C8).size(), 1u);
  page.Destroy();
}

TEST_F(CaptionTest, CloseWithoutHideOnCloseDestroysTheWindow) {
  WebWindow page(WebWindow::_KIND_CAPTION, mParent.Handle(), 200, 150, 300, 200);
  Open(page);
  Redraw(page);
  // Read from the page instead of worked out from constants, and before the click, as the window
  // is gone after it.
  int cx = (page.mCloseRect.left + page.mCloseRect.right) / 2, cy = (page.mCloseRect.top + page.mCloseRect.bottom) / 2;
  sDestroyedCalls = 0;
  page.mOnDestroyed = OnDestroyed;
  HWND window = page.mHandle;
  ::SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, ScreenPoint(page, cx, cy));
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(page.mHandle, nullptr) << "the page forgets its window";
  // Still needed although the window is gone: the browser is released here.
  page.Destroy();
  EXPECT_EQ(sDestroyedCalls, 0) << "no on-destroy call for a window already gone";
}

// Kind 4 is pushed back inside its parent: 50 pixels below its top edge
// beside a normal parent; 10 from the sides and bottom and 60 from the top
// beside a maximised one.
TEST_F(CaptionTest, FollowingCaptionWindowIsClampedToItsParent) {
  WebWindow page(WebWindow::_KIND_FOLLOW, mParent.Handle(), 40, 80, 200, 150);
  Open(page);
  // The normal parent comes first; the second round maximises it and it stays so until the restore
  // after the loop.
  for (bool maximised : {false, true}) {
    if (maximised) ::ShowWindow(mParent.Handle(), SW_MAXIMIZE);
    Pump(50);
    ASSERT_EQ(::IsZoomed(mParent.Handle()) != 0, maximised);
    RECT parent, r;
    ::GetWindowRect(mParent.Handle(), &parent);
    int m = maximised ? 10 : 0;
    ::SetWindowPos(page.mHandle, nullptr, parent.left - 70, parent.top - 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::GetWindowRect(page.mHandle, &r);
    // The page was put 70 left of and 30 above the parent's corner. Beside a normal parent it ends
    // at offset (0, 50), beside a maximised one at (10, 60). SetWindowPos has finished the
    // correction when it returns, so no pumping is needed.
    EXPECT_EQ(r.left, parent.left + m);
    EXPECT_EQ(r.top, parent.top + m + 50);
    // mX and mY take the corrected offset from the parent's corner, not the one asked for.
    EXPECT_EQ(page.mX, m);
    EXPECT_EQ(page.mY, m + 50);
    ::SetWindowPos(page.mHandle, nullptr, parent.right - 20, parent.bottom - 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::GetWindowRect(page.mHandle, &r);
    EXPECT_EQ(r.right, parent.right - m);
    EXPECT_EQ(r.bottom, parent.bottom - m);
    // Inside, nothing moves it.
    ::SetWindowPos(page.mHandle, nullptr, parent.left + 100, parent.top + 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::GetWindowRect(page.mHandle, &r);
    EXPECT_EQ(r.left, parent.left + 100);
    EXPECT_EQ(r.top, parent.top + 120);
    // A move that needs no correction is stored as well.
    EXPECT_EQ(page.mX, 100);
    EXPECT_EQ(page.mY, 120);
  }
  ::ShowWindow(mParent.Handle(), SW_RESTORE);
  page.Destroy();
}

// One screenshot per kind, each showing a stand-in page.
TEST_F(CaptionTest, EveryKindShowsAStandInPage) {
  for (int kind = 0; kind <= 4; ++kind) {
    std::string path = "/kind" + std::to_string(kind);
    mSite.Set(path, "<html><title>Web window of kind " + std::to_string(kind) +
                        "</title><body><p>A stand-in portal page.</p><p>Parameters follow.</p>"
                        "<param name=\"param1\" value=\"v\"></body></html>");
    WebWindow page(kind, mParent.Handle(), 40, 60, 360, 240);
    // Without this callback the load would leave the window hidden and there would be nothing to
    // capture.
    page.mOnReady = OnReady;
    // Kinds 3 and 4 draw their own caption and need the images; kind 1 has the system's caption
    // and gets just a title.
    if (kind >= 3) Dress(page);
    if (kind == 1) ::SetWindowTextW(page.mHandle, L"Tool page");
    Load(page, path);
    ASSERT_TRUE(::IsWindowVisible(page.mHandle)) << kind;
    ::SetWindowPos(page.mHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Redraw(page);
    // Some of the page's text is painted inside the client area.
    POINT origin = {0, 0};
    ::ClientToScreen(page.mHandle, &origin);
    RECT r;
    ::GetWindowRect(page.mHandle, &r);
    int dark = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; x += 2) {
        // ScreenPixel counts from the window's corner, so the client origin is brought back from
        // screen coordinates first.
        COLORREF c = ScreenPixel(page.mHandle, origin.x - r.left + x, origin.y - r.top + y);
        // A sample is dark when red and green are both below half; blue is not looked at. 40 rows
        // of 100 columns give 4000 samples, of which more than 20 must be dark.
        dark += GetRValue(c) < 0x80 && GetGValue(c) < 0x80;
      }
    EXPECT_GT(dark, 20) << "no page text in kind " << kind;
    // The ending keeps these pictures apart from those of the caption test, which use the same
    // beginning for kind 3.
    EXPECT_TRUE(SaveShot(page.mHandle, L"web-window-kind-" + std::to_wstring(kind) + L"-page"));
    page.Destroy();
  }
}

}  // namespace
