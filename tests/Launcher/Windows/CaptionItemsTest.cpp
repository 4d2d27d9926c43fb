// The caption items: layout of the three groups, hover and click through
// real non-client mouse messages, masks, changes and the blink, checked by
// pixels read back from the main window.
#include "MainWindowFixture.h"

#include "Platform/Tick.h"

using namespace Qarno;
using namespace MainWindowTest;

namespace {

const Buffer& None() { return Image(L""); }

_dword sNow = 0;
_dword FakeTick() { return sNow; }

class CaptionItems : public MainWindowFixture {
 protected:
  // Border 2, item row 30 below the top, left margin 10, right margin 10,
  // 5 pixels before every item.
  void SetUp() override {
    MainWindowFixture::SetUp();
    mWin->mBorderWidth = 2;
    mWin->mMenuTop = 30;
    mWin->mMenuLeft = 10;
    mWin->mMenuRight = 10;
    mWin->mItemSpacing = 5;
    mWin->mItemFont = L"Tahoma";
  }
  void AddLeft(_dword id, _word order, const wchar_t* text = L"", _byte mask = 3, const wchar_t* argument = L"") {
    mWin->AddCaptionItem(id, argument, order, Image(L"ITEM"), Image(L"ITEM_HOVER"), None(), false, mask, text, 0,
                         Image(L"TEXT_BG"), Image(L"TEXT_BG_HOVER"));
  }
  void AddRight(_dword id, _word order, const wchar_t* text = L"", _byte mask = 3) {
    mWin->AddCaptionItem(id, L"right-arg", order, Image(L"ITEM"), Image(L"ITEM_HOVER"), None(), true, mask, text, 0,
                         Image(L"TEXT_BG"), Image(L"TEXT_BG_HOVER"));
  }
  void AddButton(_dword id, _word order) {
    mWin->AddCaptionButton(id, order, Image(L"BUTTON"), Image(L"BUTTON_HOVER"), None(), L"", 3);
  }
  static void ExpectRect(const CaptionItem& item, int l, int t, int r, int b) {
    EXPECT_EQ(item.mRect.left, l) << "item " << item.mId;
    EXPECT_EQ(item.mRect.top, t) << "item " << item.mId;
    EXPECT_EQ(item.mRect.right, r) << "item " << item.mId;
    EXPECT_EQ(item.mRect.bottom, b) << "item " << item.mId;
  }
  LRESULT Mouse(UINT message, int x, int y, WPARAM hit = HTCAPTION) {
    return SendMessageW(window(), message, hit, ScreenPoint(x, y));
  }
  int TextWidth(const wchar_t* text) { return MainWindow::MeasureText(text, L"Tahoma", 13).cx; }
};

}  // namespace

TEST_F(CaptionItems, GroupsAreSortedAndLaidOutFromTheirEdges) {
  AddLeft(12, 2, L"News");
  AddLeft(11, 1);
  AddRight(21, 1);
  AddRight(22, 2, L"VIP");
  AddButton(31, 1);
  AddButton(32, 2);
  MakeCustom(400, 300);
  QarnoTest::Pixels shot = Paint();
  SaveScreenshot(shot, L"main-window-caption-items");
  const int W = 400, B = 2, top = 30 + B;
  ASSERT_EQ(mWin->mLeftItems[0].mId, 11u);  // sorted by the order key
  ExpectRect(mWin->mLeftItems[0], B + 10 + 5, top, B + 10 + 5 + 16, top + 12);
  int x = B + 10 + 5 + 16 + 5;
  int t = TextWidth(L"News") + 15;
  ASSERT_GT(t, 15);
  const CaptionItem& news = mWin->mLeftItems[1];
  EXPECT_EQ(news.mRect.left, x);
  EXPECT_EQ(news.mRect.right, x + 16 + t);
  EXPECT_EQ(news.mRect.top, top);
  EXPECT_GE(news.mRect.bottom, top + 12);

  // From the right: item 21 first, at the right margin less the gap.
  int right = W - 10 - B;
  ExpectRect(mWin->mRightItems[0], right - 5 - 16, top, right - 5, top + 12);
  int tv = TextWidth(L"VIP") + 15;
  const CaptionItem& vip = mWin->mRightItems[1];
  EXPECT_EQ(vip.mRect.right, right - 5 - 16 - 5);
  EXPECT_EQ(vip.mRect.left, right - 5 - 16 - 5 - tv - 16);

  // Caption buttons from the top-right corner.
  ExpectRect(mWin->mButtons[0], W - B - 5 - 12, B, W - B - 5, B + 10);
  ExpectRect(mWin->mButtons[1], W - B - 5 - 12 - 5 - 12, B, W - B - 5 - 12 - 5, B + 10);

  // What shows: images at their rectangles, the text background behind the text.
  EXPECT_EQ(shot.Count(_ITEM, B + 15, top, B + 31, top + 12), 16 * 12);
  EXPECT_EQ(shot.Count(_BUTTON, W - B - 17, B, W - B - 5, B + 10), 12 * 10);
  EXPECT_EQ(shot.Rgb(x + 16 + t - 1, top + 11), (uint32_t) _TEXT_BG);
  uint32_t beyond = shot.Rgb(x + 16 + t, top + 5);  // the band again
  EXPECT_TRUE(beyond == _GREEN || beyond == _BLUE) << std::hex << beyond;
  // The VIP text: image left of its text, the background under the text.
  EXPECT_EQ(shot.Count(_ITEM, vip.mRect.left, top, vip.mRect.left + 16, top + 12), 16 * 12);
  EXPECT_EQ(shot.Rgb(vip.mRect.right - 1, top + 11), (uint32_t) _TEXT_BG);
}

TEST_F(CaptionItems, HoverRedrawsTheOneItemAndLeavingRestoresIt) {
  AddLeft(11, 1);
  AddLeft(12, 2);
  MakeCustom();
  Paint();
  const RECT a = mWin->mLeftItems[0].mRect, b = mWin->mLeftItems[1].mRect;
  EXPECT_NE(Mouse(WM_NCMOUSEMOVE, a.left + 8, a.top + 6, HTNOWHERE), -1);
  QarnoTest::Pixels shot = QarnoTest::CaptureWholeWindow(window());
  EXPECT_EQ(shot.Count(_ITEM_HOVER, a.left, a.top, a.right, a.bottom), 16 * 12);
  EXPECT_EQ(shot.Count(_ITEM, b.left, b.top, b.right, b.bottom), 16 * 12);
  EXPECT_EQ(mWin->mLeftItems[0].GetStateIndex(), 1);
  EXPECT_TRUE(HookSaw(WM_NCMOUSEMOVE));  // moves go on to the default caption behaviour

  Mouse(WM_NCMOUSEMOVE, b.left + 8, b.top + 6, HTNOWHERE);
  shot = QarnoTest::CaptureWholeWindow(window());
  EXPECT_EQ(shot.Count(_ITEM, a.left, a.top, a.right, a.bottom), 16 * 12);
  EXPECT_EQ(shot.Count(_ITEM_HOVER, b.left, b.top, b.right, b.bottom), 16 * 12);
  SendMessageW(window(), WM_NCMOUSELEAVE, 0, 0);
  EXPECT_EQ(QarnoTest::CaptureWholeWindow(window()).Count(_ITEM, b.left, b.top, b.right, b.bottom), 16 * 12);
  EXPECT_EQ(mWin->mLeftItems[1].GetStateIndex(), 0);
}

TEST_F(CaptionItems, ClickStrictlyInsideSendsIdEmptyTextAndArgument) {
  AddLeft(11, 1, L"", 3, L"http://forum/");
  MakeCustom();
  Paint();
  const RECT a = mWin->mLeftItems[0].mRect;
  EXPECT_EQ(Mouse(WM_NCLBUTTONDOWN, a.left + 1, a.top + 1), 0);
  ASSERT_EQ(sCommands.size(), 1u);
  EXPECT_EQ(sCommands[0].id, 11u);
  EXPECT_EQ(sCommands[0].text, L"");
  EXPECT_EQ(sCommands[0].argument, L"http://forum/");
  EXPECT_FALSE(HookSaw(WM_NCLBUTTONDOWN));
  // On the edge is outside; button-up is never a click.
  Mouse(WM_NCLBUTTONDOWN, a.left, a.top + 1, HTNOWHERE);
  Mouse(WM_NCLBUTTONUP, a.left + 1, a.top + 1, HTNOWHERE);
  EXPECT_EQ(sCommands.size(), 1u);
  // Without a command callback the click goes on to default processing.
  mWin->mOnCommand = nullptr;
  Mouse(WM_NCLBUTTONDOWN, a.left + 1, a.top + 1, HTNOWHERE);
  EXPECT_TRUE(HookSaw(WM_NCLBUTTONDOWN));
}

TEST_F(CaptionItems, OverlappingItemsOnlyTheFirstInGroupOrderReacts) {
  // A left item under the caption buttons: with top 0 and a left margin
  // reaching the right edge, both lie at the same place.
  mWin->mMenuTop = 0;
  mWin->mMenuLeft = 400 - 2 - 2 - 5 - 5 - 12;
  AddButton(31, 1);
  AddLeft(11, 1);
  MakeCustom(400, 300);
  Paint();
  RECT button = mWin->mButtons[0].mRect, left = mWin->mLeftItems[0].mRect;
  ASSERT_TRUE(left.left < button.right && button.left < left.right);
  Mouse(WM_NCLBUTTONDOWN, button.left + 2, button.top + 2);
  ASSERT_EQ(sCommands.size(), 1u);
  EXPECT_EQ(sCommands[0].id, 31u);
  Mouse(WM_NCMOUSEMOVE, button.left + 2, button.top + 2, HTNOWHERE);
  EXPECT_EQ(mWin->mButtons[0].GetStateIndex(), 1);
  EXPECT_EQ(mWin->mLeftItems[0].GetStateIndex(), 0);
}

TEST_F(CaptionItems, MasksSwapItemsOnMaximiseAndHiddenOnesCannotBeClicked) {
  AddLeft(11, 1, L"", 0x02);  // shown while not maximised
  AddLeft(12, 2, L"", 0x01);  // shown while maximised
  MakeCustom();
  Paint();
  RECT normal = mWin->mLeftItems[0].mRect;
  ExpectRect(mWin->mLeftItems[1], -100, -100, -100, -100);
  ShowWindow(window(), SW_MAXIMIZE);
  QarnoTest::Pixels shot = Paint();
  SaveScreenshot(shot, L"main-window-caption-items-maximised");
  ExpectRect(mWin->mLeftItems[0], -100, -100, -100, -100);
  RECT maxed = mWin->mLeftItems[1].mRect;
  EXPECT_GT(maxed.right, maxed.left);
  EXPECT_EQ(shot.Count(_ITEM, maxed.left, maxed.top, maxed.right, maxed.bottom), 16 * 12);
  Mouse(WM_NCLBUTTONDOWN, maxed.left + 2, maxed.top + 2);
  ASSERT_EQ(sCommands.size(), 1u);
  EXPECT_EQ(sCommands[0].id, 12u);
  ShowWindow(window(), SW_RESTORE);
  Paint();
  ExpectRect(mWin->mLeftItems[0], normal.left, normal.top, normal.right, normal.bottom);
  ExpectRect(mWin->mLeftItems[1], -100, -100, -100, -100);
}

TEST_F(CaptionItems, AnItemWithNothingToDrawKeepsItsRectangleAndStillReacts) {
  mWin->AddCaptionItem(11, L"", 1, None(), Image(L"ITEM_HOVER"), None(), false, 3, L"", 0, None(), None());
  Buffer garbage;
  garbage.Assign("no picture", 10, true);
  mWin->AddCaptionItem(12, L"", 2, garbage, None(), None(), false, 3, L"", 0, None(), None());
  MakeCustom();
  Paint();
  ExpectRect(mWin->mLeftItems[0], -100, -100, -100, -100);  // never laid out
  // An image that does not decode is laid out, 0 by 0, after the gap.
  ExpectRect(mWin->mLeftItems[1], 2 + 10 + 5, 32, 2 + 10 + 5, 32);
  mWin->mLeftItems[0].mRect = RECT{20, 32, 40, 44};
  Paint();
  ExpectRect(mWin->mLeftItems[0], 20, 32, 40, 44);
  Mouse(WM_NCLBUTTONDOWN, 30, 38);
  EXPECT_EQ(sCommands.size(), 1u);
}

TEST_F(CaptionItems, SetAndLocateItemsOfTheLeftAndRightGroupsOnly) {
  AddLeft(11, 1, L"Old", 3, L"old-arg");
  AddRight(11, 1, L"Right");
  AddButton(31, 1);
  MakeCustom();
  Paint();
  mWin->SetCaptionItem(11, L"", L"", 0x01);  // empty texts: only the mask changes
  EXPECT_EQ(mWin->mLeftItems[0].mText, L"Old");
  EXPECT_EQ(mWin->mLeftItems[0].mArgument, L"old-arg");
  EXPECT_EQ(mWin->mLeftItems[0].mMask, 0x01);
  EXPECT_EQ(mWin->mRightItems[0].mMask, 0x01);
  mWin->SetCaptionItem(11, L"new-arg", L"New", 0x03);
  EXPECT_EQ(mWin->mLeftItems[0].mText, L"New");
  EXPECT_EQ(mWin->mRightItems[0].mArgument, L"new-arg");

  RECT screen = {1, 2, 3, 4};
  ASSERT_TRUE(mWin->GetCaptionItemRect(11, screen));
  RECT w;
  GetWindowRect(window(), &w);
  EXPECT_EQ(screen.left, mWin->mLeftItems[0].mRect.left + w.left);
  EXPECT_EQ(screen.bottom, mWin->mLeftItems[0].mRect.bottom + w.top);
  RECT untouched = {1, 2, 3, 4};
  EXPECT_FALSE(mWin->GetCaptionItemRect(31, untouched));  // buttons are not searched
  EXPECT_FALSE(mWin->GetCaptionItemRect(99, untouched));
  EXPECT_EQ(untouched.left, 1);
}

TEST_F(CaptionItems, RightItemBlinksEvery500MillisecondsHiddenFirst) {
  AddRight(21, 1, L"VIP");
  AddLeft(11, 1);
  MakeCustom();
  Paint();
  const RECT r = mWin->mRightItems[0].mRect;
  Platform::SetTickSource(FakeTick);
  sNow = 1000;
  mWin->SetBlinkItem(21);
  mWin->BlinkTick();  // starts the interval
  sNow = 1499;
  mWin->BlinkTick();  // not yet
  EXPECT_EQ(mWin->mBlinkCount, 0u);
  EXPECT_EQ(QarnoTest::CaptureWholeWindow(window()).Count(_ITEM, r.left, r.top, r.left + 16, r.top + 12), 16 * 12);
  sNow = 1500;
  mWin->BlinkTick();
  EXPECT_EQ(mWin->mBlinkCount, 1u);
  QarnoTest::Pixels hidden = QarnoTest::CaptureWholeWindow(window());
  // Covered by its normal text background, as high as that image.
  EXPECT_EQ(hidden.Count(_TEXT_BG, r.left, r.top, r.right, r.top + 12), (r.right - r.left) * 12);
  sNow = 1600;
  mWin->BlinkTick();  // a new interval starts
  sNow = 2100;
  mWin->BlinkTick();
  EXPECT_EQ(mWin->mBlinkCount, 2u);
  EXPECT_EQ(QarnoTest::CaptureWholeWindow(window()).Count(_ITEM, r.left, r.top, r.left + 16, r.top + 12), 16 * 12);

  // A left item's id makes nothing blink.
  mWin->SetBlinkItem(11);
  for (sNow = 3000; sNow < 6000; sNow += 600) mWin->BlinkTick();
  EXPECT_EQ(QarnoTest::CaptureWholeWindow(window()).Count(_ITEM, r.left, r.top, r.left + 16, r.top + 12), 16 * 12);

  // The same 500 ms at every uptime: either side of 2^31, across the wrap,
  // and from the very tick of the wrap (a kept tick of 0 means "not
  // started", so that start is kept as 1 ms earlier).
  for (_dword start : {0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu - 100, 0u}) {
    SCOPED_TRACE(start);
    mWin->SetBlinkItem(21);
    sNow = start;
    mWin->BlinkTick();
    const _dword early = start == 0 ? 1 : 0;
    sNow = start + 499 - early;
    mWin->BlinkTick();
    EXPECT_EQ(mWin->mBlinkCount, 0u);
    sNow = start + 500 - early;
    mWin->BlinkTick();
    EXPECT_EQ(mWin->mBlinkCount, 1u);
  }
  mWin->SetBlinkItem(0);
  Platform::SetTickSource(nullptr);
}

TEST_F(CaptionItems, RealMouseOverAnItemShowsItsHoverLookAndAClickSendsIt) {
  AddLeft(11, 1, L"", 3, L"mouse-arg");
  MakeCustom(400, 300, 0x71, 100, 100);
  SetForegroundWindow(window());
  Paint();
  const RECT a = mWin->mLeftItems[0].mRect;
  RECT w;
  GetWindowRect(window(), &w);
  // Below the system caption's height the band still hit-tests as caption.
  EXPECT_EQ(SendMessageW(window(), WM_NCHITTEST, 0, ScreenPoint(a.left + 8, a.top + 6)), HTCAPTION);
  QarnoTest::MouseTo(w.left + a.left + 8, w.top + a.top + 6);
  EXPECT_EQ(QarnoTest::CaptureWholeWindow(window()).Count(_ITEM_HOVER, a.left, a.top, a.right, a.bottom), 16 * 12);
  QarnoTest::MouseButton(true);
  QarnoTest::MouseButton(false);
  ASSERT_EQ(sCommands.size(), 1u);
  EXPECT_EQ(sCommands[0].id, 11u);
  EXPECT_EQ(sCommands[0].argument, L"mouse-arg");
  QarnoTest::MouseTo(w.left + 200, w.top + 200);  // into the client area
}
