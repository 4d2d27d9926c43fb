// The page map over real web windows in the main window: one page per id,
// shown and hidden by id, the logo while a new page loads, the parked game
// page, resizing and deleting. Pages are made ready by the browser's own
// DocumentComplete message; the page road test loads a loopback page
// through the stand-in page engine.
#include "Launcher/Windows/MainWindowFixture.h"

#include "Launcher/Pages/PageTestSupport.h"
#include "Launcher/Pages/WebWindow.h"
#include "Support/LogCapture.h"

using namespace Qarno;
using namespace MainWindowTest;

namespace {

int sReadyCalls = 0;
void OnReady(WebWindow*) { ++sReadyCalls; }

class PageMap : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    sReadyCalls = 0;
    MakeCustom(500, 400);
  }
  void TearDown() override {
    mApp->DeleteAllPages();
    MainWindowFixture::TearDown();
  }
  WebWindow* Show(int id, bool create = true, const wchar_t* url = L"") {
    return mApp->ShowPage(window(), id, url, OnReady, create);
  }
  // The browser's "document complete" for a page.
  static void Complete(WebWindow* page) { SendMessageW(page->mHandle, 0x503, 0, 0); }
};

}  // namespace

TEST_F(PageMap, ShowByIdHidesAllOthersAndNeverMakesASecondPage) {
  QarnoTest::LogCapture log;
  WebWindow* one = Show(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(GetParent(one->mHandle), window());
  RECT client, page;
  GetClientRect(window(), &client);
  GetClientRect(one->mHandle, &page);
  EXPECT_EQ(page.right, client.right);
  EXPECT_EQ(page.bottom, client.bottom);
  EXPECT_TRUE(mWin->mShowLogo);
  EXPECT_FALSE(IsWindowVisible(one->mHandle));  // until its document is ready
  EXPECT_EQ(one->mOnReady, &OnReady);
  Complete(one);
  EXPECT_EQ(sReadyCalls, 0);  // Wine's control never reports a ready document
  EXPECT_TRUE(one->mReady);
  EXPECT_TRUE(IsWindowVisible(one->mHandle));

  WebWindow* two = Show(2);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(two, one);
  EXPECT_FALSE(IsWindowVisible(one->mHandle));
  EXPECT_FALSE(one->mShown);

  log.trace.lines.clear();
  EXPECT_EQ(Show(1, true), one);
  EXPECT_EQ(mApp->mPages.Length(), 2u);
  EXPECT_TRUE(IsWindowVisible(one->mHandle));  // ready: shown again
  EXPECT_FALSE(two->mShown);
  wchar_t showLine[160], hideLine[160];
  swprintf(showLine, 160, L"[MC] Show page 0x%x in window 0x%x, pagedone 0, ready 1, force 0",
           (unsigned) (uintptr_t) one->mHost, (unsigned) (uintptr_t) one->mHandle);
  swprintf(hideLine, 160, L"[MC] Hide page 0x%x in window 0x%x, pagedone 0, ready 0, force 0",
           (unsigned) (uintptr_t) two->mHost, (unsigned) (uintptr_t) two->mHandle);
  std::vector<std::wstring> expected = {L"[MC] Show web page id 1", showLine, L"[MC] Hide web page id 2", hideLine};
  EXPECT_EQ(log.Lines(), expected);

  // An unknown id without the create flag hides every page.
  EXPECT_EQ(Show(3, false), nullptr);
  EXPECT_EQ(mApp->mPages.Length(), 2u);
  EXPECT_FALSE(IsWindowVisible(one->mHandle));
  EXPECT_FALSE(IsWindowVisible(two->mHandle));
}

TEST_F(PageMap, NewPageLoadsWhileTheMainWindowShowsTheLogoAndShowsOnceReady) {
  QarnoTest::PageEngineScope engine;
  ASSERT_TRUE(engine.registered);
  QarnoTest::PageSite site;
  site.Set("/portal", "<html><head><title>Portal</title></head><body>The portal page</body></html>");
  std::wstring url = site.Url("/portal");
  mWin->SetLogo(Image(L"LOGO"));
  QarnoTest::LogCapture log;
  WebWindow* page = Show(7, true, url.c_str());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(log.Count(L"[MC] Show web page at: " + url), 1u);

  // Until the document is ready the page is hidden and the logo shows.
  EXPECT_FALSE(IsWindowVisible(page->mHandle));
  RedrawWindow(window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  QarnoTest::Pixels shot = QarnoTest::CaptureWholeWindow(window());
  SaveScreenshot(shot, L"main-window-page-loading");
  RECT w, c;
  GetWindowRect(window(), &w);
  GetClientRect(window(), &c);
  MapWindowPoints(window(), HWND_DESKTOP, (POINT*) &c, 2);
  int x = c.left - w.left + (w.right - w.left) / 2 - 20, y = c.top - w.top + (w.bottom - w.top) / 2 - 10;
  EXPECT_EQ(shot.Count(_LOGO, x, y, x + 40, y + 20), 800);

  ASSERT_TRUE(QarnoTest::PumpUntil([&] { return page->mReady; }));
  EXPECT_EQ(sReadyCalls, 1);
  EXPECT_TRUE(IsWindowVisible(page->mHandle));
  EXPECT_EQ(site.Hits("/portal"), 1);
  mApp->DeleteAllPages();
}

TEST_F(PageMap, ParkResizeAndDelete) {
  WebWindow* one = Show(1);
  WebWindow* two = Show(2);
  EXPECT_EQ(mApp->FindParkedPage(), nullptr);
  mApp->ParkPage(two);
  EXPECT_EQ(mApp->mPages[1].mId, -1);
  EXPECT_EQ(mApp->FindParkedPage(), two);
  EXPECT_EQ(mApp->mPages.Length(), 2u);

  mApp->ResizePages(320, 200);
  for (WebWindow* page : {one, two}) {
    RECT r;
    GetWindowRect(page->mHandle, &r);
    MapWindowPoints(HWND_DESKTOP, window(), (POINT*) &r, 2);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 200);
  }

  HWND oneWindow = one->mHandle;
  mApp->DeletePage((HWND) 0x1234);  // no such page
  EXPECT_EQ(mApp->mPages.Length(), 2u);
  mApp->DeletePage(oneWindow);
  EXPECT_FALSE(IsWindow(oneWindow));
  ASSERT_EQ(mApp->mPages.Length(), 1u);
  EXPECT_EQ(mApp->mPages[0].mPage, two);

  // A page that never got a map entry is parked under a new one.
  WebWindow* loose = new WebWindow(WebWindow::_KIND_CHILD, window(), 0, 0, 10, 10);
  mApp->ParkPage(loose);
  EXPECT_EQ(mApp->mPages.Length(), 2u);
  EXPECT_EQ(mApp->FindParkedPage(), two);  // the first parked one
  HWND twoWindow = two->mHandle, looseWindow = loose->mHandle;
  mApp->DeleteAllPages();
  EXPECT_EQ(mApp->mPages.Length(), 0u);
  EXPECT_FALSE(IsWindow(twoWindow));
  EXPECT_FALSE(IsWindow(looseWindow));
}

// A reload refreshes the first visible page of the map, and only it; with
// none visible nothing is loaded again. Seen by the portal: each refresh
// is one more request for that page's address.
TEST_F(PageMap, ReloadRefreshesTheFirstVisiblePageOnly) {
  QarnoTest::PageEngineScope engine;
  ASSERT_TRUE(engine.registered);
  QarnoTest::PageSite site;
  site.Set("/one", "<html><body>Page one</body></html>");
  site.Set("/two", "<html><body>Page two</body></html>");
  WebWindow* one = Show(1, true, site.Url("/one").c_str());
  ASSERT_TRUE(QarnoTest::PumpUntil([&] { return one->mReady; }));
  WebWindow* two = Show(2, true, site.Url("/two").c_str());
  ASSERT_TRUE(QarnoTest::PumpUntil([&] { return two->mReady; }));
  ASSERT_FALSE(IsWindowVisible(one->mHandle));
  ASSERT_TRUE(IsWindowVisible(two->mHandle));
  ASSERT_EQ(site.Hits("/one"), 1);
  ASSERT_EQ(site.Hits("/two"), 1);

  const struct {
    const char* name;
    bool showOne, showTwo;
    int hitsOne, hitsTwo;  // afterwards
  } cases[] = {
      {"the second page visible", false, true, 1, 2},
      {"none visible", false, false, 1, 2},
      {"both visible: the first in the map", true, true, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowWindow(one->mHandle, c.showOne ? SW_SHOW : SW_HIDE);
    ShowWindow(two->mHandle, c.showTwo ? SW_SHOW : SW_HIDE);
    mApp->ReloadVisiblePage();
    QarnoTest::Pump(100);
    EXPECT_EQ(site.Hits("/one"), c.hitsOne);
    EXPECT_EQ(site.Hits("/two"), c.hitsTwo);
  }
}
