// The main-window methods of `_Launcher` from real scripts: the record's
// fields and images, the pending menu records, the caption items with their
// caption-only records, masks and texts, the caption buttons, and nothing
// of it without a main window.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <string>

#include "LauncherScriptSupport.h"
#include "Launcher/Windows/MainWindow.h"
#include "Support/WindowPixels.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

// Runs Lua scripts against an application object whose main window is a plain `MainWindow` record
// owned by the fixture. A test sets globals if the script needs them, runs the script, then reads
// what it left in two places: the window record (`mMain`) and the application's own lists and
// labels (`mApp`). `SetUp` joins the two before each test, and a test can cut that link again to
// see what scripts do without a main window.
class CaptionScript : public LauncherScriptTest {
 public:
  void SetUp() override {
    LauncherScriptTest::SetUp();
    // The base `SetUp` has to come first, since `mApp` is dereferenced here. The application only
    // borrows the record, which stays a member of the fixture.
    mApp->mMainWindow = &mMain;
  }
  void TearDown() override {
    LauncherScriptTest::TearDown();
    // The fixture's own members are destroyed before those of its base, so `mApp` is cleared while
    // `mMain` still exists; nothing can then reach the dead record through it.
    mApp = nullptr;
  }
  // Gives the first item with that id, or null. The pointer leads into the array itself, so it
  // holds only while the group is unchanged.
  const CaptionItem* Find(const Array<CaptionItem>& group, _dword id) {
    for (_dword i = 0; i < group.Length(); ++i)
      if (group[i].mId == id) return &group[i];
    return nullptr;
  }

  // Declared before `mMain` on purpose: members are destroyed in reverse order, so the record and
  // its images go while the GDI+ session still stands.
  GdiplusSession mGdiplus;
  MainWindow mMain;
};

TEST_F(CaptionScript, MainWindowFieldsActOnTheRecord) {
  // The two colours take the same input to show the difference: `titleColor` keeps all 32 bits,
  // while `borderColor` drops the top byte, so 0x12345678 becomes 0x345678, which is 3430008.
  struct Row {
    const char* field;
    double value;
    std::wstring after;
  } rows[] = {
      {"titleColor", (double) 0x12345678, L"305419896"},  // whole
      {"borderColor", (double) 0x12345678, L"3430008"},   // 0x345678
      {"borderWidth", 4, L"4"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    SetGlobal("field", row.field);
    SetGlobal("value", row.value);
    Variable r = Run(L"field_roundtrip.lua");
    EXPECT_EQ(Field(r, L"after"), row.after);
    EXPECT_EQ(Field(r, L"raw"), L"false");
  }
  // Reading the value back in Lua is not enough; these lines prove that the assignments reached
  // the C++ record.
  EXPECT_EQ(mMain.mTitleColor, 0x12345678u);
  EXPECT_EQ(mMain.mBorderColor, 0x345678u);
  EXPECT_EQ(mMain.mBorderWidth, 4);
  // Kept out of the table because its value is a string and `Row` holds a double. It also checks
  // that the font name starts out empty.
  SetGlobal("field", "titleFont");
  SetGlobal("value", L"微软雅黑");
  Variable r = Run(L"field_roundtrip.lua");
  EXPECT_EQ(Field(r, L"before"), L"");
  EXPECT_EQ(Field(r, L"after"), L"微软雅黑");
  EXPECT_TRUE(mMain.mTitleFont == L"微软雅黑");
}

TEST_F(CaptionScript, CaptionMenusAndItemsLandInTheRecordAndTheMenuRecords) {
  Run(L"caption.lua");
  EXPECT_EQ(mMain.mMinWidth, 640);
  EXPECT_EQ(mMain.mMinHeight, 480);
  EXPECT_EQ(mMain.mMenuTop, 30);
  EXPECT_EQ(mMain.mMenuLeft, 10);
  EXPECT_EQ(mMain.mMenuRight, 12);
  EXPECT_EQ(mMain.mItemSpacing, 6);
  EXPECT_NE(mMain.mLogo, nullptr);
  EXPECT_NE(mMain.mCaptionIcon, nullptr);
  // One band image missing: the caption stays the system's.
  EXPECT_EQ(mMain.mCaptionLeft, nullptr);
  // Runs on the state the first script left, and the record count below covers both runs.
  Run(L"caption_background.lua");
  EXPECT_TRUE(mMain.IsCustomCaption());
  EXPECT_NE(mMain.mCaptionMiddle, nullptr);

  // Menu records: the bar's entries first (id 1001 refused), then one
  // caption-only record per caption item and button, in call order.
  struct Expected {
    _dword id;
    const wchar_t* text;
    const wchar_t* argument;
    _dword bitmap;
    bool right, captionOnly;
  } records[] = {
      {1000, L"开始游戏", L"", 0, false, false},
      {1000, L"Forum", L"http://forum.example/", 0, true, false},
      {5, L"News", L"http://news.example/", 7, false, false},
      {1001, L"Refresh", L"", 0, false, false},
      {1003, L"Clean", L"", 0, false, false},
      {1002, L"Shortcut", L"My Game", 0, true, false},
      {7, L"", L"http://home.example/", 0xFFFFFFFF, false, true},
      {1000, L"", L"", 0xFFFFFFFF, false, true},
      {1015, L"", L"", 0xFFFFFFFF, true, true},
      {1014, L"", L"", 0xFFFFFFFF, true, true},
      {1012, L"", L"", 0xFFFFFFFF, true, true},
      {1017, L"", L"", 0xFFFFFFFF, true, true},
      {1001, L"", L"", 0xFFFFFFFF, true, true},
      {1003, L"", L"", 0xFFFFFFFF, true, true},
      {1007, L"", L"", 0xFFFFFFFF, true, true},
      {1008, L"", L"", 0xFFFFFFFF, true, true},
      {1009, L"", L"", 0xFFFFFFFF, true, true},
      {1010, L"", L"", 0xFFFFFFFF, true, true},
  };
  // Must be an ASSERT: the loop indexes both lists with the same `i`, and a longer list would read
  // past `records`. The 18 rows are 6 bar entries, 2 left items, 6 right items and 4 buttons.
  ASSERT_EQ(mApp->mMenuRecords.Length(), sizeof(records) / sizeof(records[0]));
  for (_dword i = 0; i < mApp->mMenuRecords.Length(); ++i) {
    SCOPED_TRACE(i);
    const MenuRecord& m = mApp->mMenuRecords[i];
    EXPECT_EQ(m.mId, records[i].id);
    // Wrapped in `std::wstring` so that the characters are compared, not the pointers.
    EXPECT_EQ(std::wstring(m.mText.GetData()), records[i].text);
    EXPECT_EQ(std::wstring(m.mArgument.GetData()), records[i].argument);
    EXPECT_EQ(m.mBitmapId, records[i].bitmap);
    EXPECT_EQ(m.mRightJustify, records[i].right);
    EXPECT_EQ(m.mCaptionOnly, records[i].captionOnly);
  }

  // Left group, sorted by order key: game (10) before the address item (20).
  ASSERT_EQ(mMain.mLeftItems.Length(), 2u);
  // The menu records above hold 7 before 1000, the call order; here the order keys turn them
  // round.
  EXPECT_EQ(mMain.mLeftItems[0].mId, 1000u);
  EXPECT_EQ(mMain.mLeftItems[1].mId, 7u);
  const CaptionItem& home = mMain.mLeftItems[1];
  EXPECT_TRUE(home.mArgument == L"http://home.example/");
  EXPECT_TRUE(home.mText == L"Home");
  EXPECT_EQ(home.mTextOffset, 3);
  EXPECT_EQ(home.mMask, 0xFF);
  EXPECT_NE(home.mImages[0], nullptr);
  EXPECT_NE(home.mImages[1], nullptr);
  EXPECT_EQ(home.mImages[2], nullptr);  // no pressed image given
  EXPECT_NE(home.mTextBackground, nullptr);
  EXPECT_EQ(home.mHoverTextBackground, nullptr);

  // Right group: the server-filled items start hidden (mask 0).
  ASSERT_EQ(mMain.mRightItems.Length(), 6u);
  // A hidden item still has its text and offset: 1015 has mask 0 yet carries "Player" and 4.
  struct Item {
    _dword id;
    _byte mask;
    const wchar_t* text;
    int offset;
  } right[] = {{1015, 0, L"Player", 4}, {1014, 0, L"", 0}, {1012, 0, L"VIP", 1},
               {1017, 0xFF, L"Boss", 0}, {1001, 0xFF, L"Refresh", 0}, {1003, 0xFF, L"Clean", 0}};
  // Looked up by id, so the order within the right group is not tested. Six distinct ids found in
  // a group of six leave no room for others.
  for (const Item& e : right) {
    SCOPED_TRACE(e.id);
    const CaptionItem* item = Find(mMain.mRightItems, e.id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->mMask, e.mask);
    EXPECT_EQ(std::wstring(item->mText.GetData()), e.text);
    EXPECT_EQ(item->mTextOffset, e.offset);
  }
  EXPECT_NE(Find(mMain.mRightItems, 1012)->mHoverTextBackground, nullptr);
  EXPECT_TRUE(mApp->mUserMenuLabel == L"nick");
  EXPECT_TRUE(mApp->mUserMenuArgLabel == L"logout");
  EXPECT_TRUE(mApp->mDropDownLabel1 == L"current");
  EXPECT_TRUE(mApp->mDropDownLabel2 == L"name");
  EXPECT_TRUE(mApp->mDropDownLabel3 == L"url");
  EXPECT_TRUE(mApp->mIMMenuLabel == L"imurl");
  EXPECT_TRUE(mApp->mIMMenuArgLabel == L"imflag");

  // Caption buttons: the tray button lacks an image and is left out; the
  // maximise and restore buttons show in one window state each.
  ASSERT_EQ(mMain.mButtons.Length(), 4u);
  // The left-out button has no menu record either: 1011 is absent from the table above.
  EXPECT_EQ(Find(mMain.mButtons, 1011), nullptr);
  EXPECT_EQ(Find(mMain.mButtons, 1007)->mMask, 0xFF);
  // 0xFE clears bit 0 and 0xFD clears bit 1, so each of the two buttons is masked out by a
  // different bit.
  EXPECT_EQ(Find(mMain.mButtons, 1008)->mMask, 0xFE);
  EXPECT_EQ(Find(mMain.mButtons, 1009)->mMask, 0xFD);
  EXPECT_EQ(Find(mMain.mButtons, 1010)->mMask, 0xFF);
}

TEST_F(CaptionScript, WithoutAMainWindowOnlyTheMenuBarRecordsAreKept) {
  // Undoes the link made in `SetUp`. `mMain` still exists, so the test can check that the script
  // left it untouched.
  mApp->mMainWindow = nullptr;
  Run(L"caption.lua");
  // These are the six bar entries that open the table in the test before; the twelve caption-only
  // records are not made.
  EXPECT_EQ(mApp->mMenuRecords.Length(), 6u);
  for (_dword i = 0; i < mApp->mMenuRecords.Length(); ++i) EXPECT_FALSE(mApp->mMenuRecords[i].mCaptionOnly);
  EXPECT_EQ(mMain.mMinWidth, 0);
  EXPECT_EQ(mMain.mLogo, nullptr);
  EXPECT_EQ(mMain.mLeftItems.Length() + mMain.mRightItems.Length() + mMain.mButtons.Length(), 0u);
  EXPECT_EQ(mApp->mUserMenuLabel.Length(), 0u);
}

}  // namespace
