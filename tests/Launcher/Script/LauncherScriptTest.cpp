// The script classes `_Launcher` and `_LauncherButton` driven by real
// scripts through the Lua script manager: type constants, fields (defaults,
// round trips, masks, the answers without a main window), the settings
// methods, the upgrade switches, the services that need no window, the
// button's onClick, and bad input that must never raise a script error.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "LauncherScriptSupport.h"
#include "Launcher/Windows/MainWindow.h"
#include "Platform/System.h"
#include "Platform/Tick.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

// The script returns one table, and `Field` turns each entry into text, so type numbers are
// compared as "29" and "30", and an entry the script left out would show up as "nil".
TEST_F(LauncherScriptTest, ClassesShowTheirTypeConstantsAndChainVoidMethods) {
  Variable r = Run(L"class.lua");
  EXPECT_EQ(Field(r, L"launcherClassId"), L"29");
  EXPECT_EQ(Field(r, L"launcherId"), L"29");
  EXPECT_EQ(Field(r, L"launcherClassName"), L"_Launcher");
  EXPECT_EQ(Field(r, L"launcherName"), L"_Launcher");
  EXPECT_EQ(Field(r, L"buttonClassId"), L"30");
  EXPECT_EQ(Field(r, L"buttonId"), L"30");
  EXPECT_EQ(Field(r, L"buttonName"), L"_LauncherButton");
  EXPECT_EQ(Field(r, L"chained"), L"true");
  EXPECT_EQ(Field(r, L"methodType"), L"function");
  EXPECT_EQ(Field(r, L"noRawField"), L"true");
  // A second instance writes the same singleton.
  EXPECT_EQ(Field(r, L"sameSingleton"), L"from another instance");
  // Read from the C++ side as well, so the value must have reached the singleton and not just a
  // table inside Lua.
  EXPECT_TRUE(mApp->mTitle == L"from another instance");
  EXPECT_TRUE(mApp->mExitURL == L"http://exit.example/");
  EXPECT_TRUE(mApp->mKickFunc == L"kicked");
}

// One read-write field: what it reads on a fresh singleton, the value a
// script writes, what it reads back, and the singleton afterwards.
struct FieldRow {
  // Goes to the script as the global `field` and also labels failures through SCOPED_TRACE.
  const char* name;
  // Compared with the text from `Field`, so the number 1200 is written L"1200" and a flag is
  // written L"true" or L"false".
  std::wstring before;
  std::function<void(LauncherScriptTest&)> write;  // sets the global `value`
  std::wstring after;
  // Checks the C++ member directly. Rows for main-window fields just return true, since the
  // singleton has no member of its own to compare there.
  std::function<bool(QarnoLauncherApp&)> holds;
};

// Each row sets the globals `field` and `value`, runs the same script, then checks three places:
// the value before the write, the value read back, and the member in the singleton.
TEST_F(LauncherScriptTest, ReadWriteFieldsRoundTripIntoTheSingleton) {
  // These helpers return closures that run later, inside the loop, so they capture by value.
  // `text` keeps only the pointer, which holds because the rows pass string literals.
  auto number = [](double n) { return [n](LauncherScriptTest& t) { t.SetGlobal("value", n); }; };
  auto text = [](const wchar_t* s) { return [s](LauncherScriptTest& t) { t.SetGlobal("value", s); }; };
  auto flag = [](bool b) {
    return [b](LauncherScriptTest& t) {
      // Built by hand because a plain bool given to `SetGlobal` would convert to double and arrive
      // in Lua as a number.
      Variable v(StringPtr(), Variable::_TYPE_BOOL);
      v.GetValue().mBool = b;
      t.SetGlobal("value", v);
    };
  };
  // Two rows show single bits of the window flags, starting from 0x71. `resizable` is stored
  // inverted: writing false sets 0x80 and gives 0xF1. `maximAtStart` set to true adds 0x100 and
  // gives 0x171.
  const std::vector<FieldRow> rows = {
      {"appName", L"", text(L"qarnogame"), L"qarnogame", [](QarnoLauncherApp& a) { return a.mAppName == L"qarnogame"; }},
      {"title", L"", text(L"奇诺 Launcher"), L"奇诺 Launcher", [](QarnoLauncherApp& a) { return a.mTitle == L"奇诺 Launcher"; }},
      {"resizable", L"true", flag(false), L"false", [](QarnoLauncherApp& a) { return a.mWindowFlags == 0xF1; }},
      {"width", L"1200", number(1024), L"1024", [](QarnoLauncherApp& a) { return a.mWidth == 1024; }},
      {"height", L"900", number(-5), L"-5", [](QarnoLauncherApp& a) { return a.mHeight == -5; }},
      {"maximAtStart", L"false", flag(true), L"true", [](QarnoLauncherApp& a) { return a.mWindowFlags == 0x171; }},
      {"useCurrentPath", L"false", flag(true), L"true", [](QarnoLauncherApp& a) { return a.mUseCurrentPath; }},
      {"appSize", L"900", number(2048), L"2048", [](QarnoLauncherApp& a) { return a.mAppSize == 2048; }},
      {"appTimeout", L"3000", number(15000), L"15000", [](QarnoLauncherApp& a) { return a.mAppTimeout == 15000; }},
      {"appAutoStart", L"false", flag(true), L"true", [](QarnoLauncherApp& a) { return a.mAppAutoStart; }},
      {"passArgs", L"", text(L"-silent 1"), L"-silent 1", [](QarnoLauncherApp& a) { return a.mPassArgs == L"-silent 1"; }},
      // The main-window fields read empty and 0 and keep nothing without a
      // main window.
      {"titleFont", L"", text(L"Arial"), L"", [](QarnoLauncherApp&) { return true; }},
      {"titleColor", L"0", number(0x12345678), L"0", [](QarnoLauncherApp&) { return true; }},
      {"borderWidth", L"0", number(3), L"0", [](QarnoLauncherApp&) { return true; }},
      {"borderColor", L"0", number(0x12345678), L"0", [](QarnoLauncherApp&) { return true; }},
  };
  for (const FieldRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh singleton for each row keeps defaults intact and rows independent. Without it the
    // 0x80 set by the `resizable` row would still be there for `maximAtStart`, giving 0x1F1
    // instead of 0x171.
    delete mApp;
    mApp = new QarnoLauncherApp();
    SetGlobal("field", row.name);
    row.write(*this);
    Variable r = Run(L"field_roundtrip.lua");
    EXPECT_EQ(Field(r, L"before"), row.before);
    EXPECT_EQ(Field(r, L"after"), row.after);
    EXPECT_EQ(Field(r, L"raw"), L"false");
    EXPECT_TRUE(row.holds(*mApp));
  }
  // resizable = true clears the bit again.
  SetGlobal("field", "resizable");
  // The flags are preset to 0xF1 so that the bit is known to be set; writing true must remove just
  // 0x80 and leave 0x71.
  Variable yes(StringPtr(), Variable::_TYPE_BOOL);
  yes.GetValue().mBool = 1;
  mApp->mWindowFlags = 0xF1;
  SetGlobal("value", yes);
  Run(L"field_roundtrip.lua");
  EXPECT_EQ(mApp->mWindowFlags, 0x71u);
}

_dword sTick = 0;
// The tick source is a plain function pointer and cannot capture anything, so the value it answers
// lives in a file-level variable.
_dword FixedTick() { return sTick; }

TEST_F(LauncherScriptTest, ReadOnlyFieldsShowTheSingletonTheScreenAndTheTick) {
  mApp->mExeName = L"qarno.exe";
  mApp->mCmd = L"qarno.exe /noshortcut -s";
  // 0x80000010 is 2147483648 + 16 = 2147483664, the text expected below. Taken as a signed 32-bit
  // number it would read -2147483632.
  sTick = 0x80000010u;  // past 2^31: still positive
  Platform::SetTickSource(&FixedTick);
  struct Row {
    const char* name;
    std::wstring value;
    std::wstring kind;
  } rows[] = {
      {"exeName", L"qarno.exe", L"string"},
      {"cmd", L"qarno.exe /noshortcut -s", L"string"},
      {"screenWidth", std::to_wstring(::GetSystemMetrics(SM_CXSCREEN)), L"number"},
      {"screenHeight", std::to_wstring(::GetSystemMetrics(SM_CYSCREEN)), L"number"},
      {"tick", L"2147483664", L"number"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetGlobal("field", row.name);
    Variable r = Run(L"field_read.lua");
    EXPECT_EQ(Field(r, L"value"), row.value);
    EXPECT_EQ(Field(r, L"kind"), row.kind);
  }
  // The source is process-wide, so it must be dropped here or later tests would go on seeing the
  // fixed tick. The EXPECT checks above do not leave the function, so a mismatch still gets here.
  Platform::SetTickSource(nullptr);
}

TEST_F(LauncherScriptTest, SettingsMethodsStoreWhatTheScriptGives) {
  Run(L"settings.lua");
  QarnoLauncherApp& a = *mApp;
  EXPECT_TRUE(a.mAbort);
  EXPECT_EQ(a.mLaunchMode, 0);
  EXPECT_TRUE(a.mGameURL == L"http://game.example/play?id=7");
  EXPECT_TRUE(a.mPromptTitle == L"清理");
  EXPECT_TRUE(a.mCleanCachePrompt == L"Clean now?");
  EXPECT_TRUE(a.mExitPrompt == L"Quit?");
  EXPECT_TRUE(a.mVipLineText == L"VIP line");
  EXPECT_TRUE(a.mBossKeyPrompt == L"Weak boss key");
  EXPECT_TRUE(a.mSameServerPrompt == L"Same server");
  // From the default 0x71, taking away the maximize bit 0x20 and the minimize bit 0x40 leaves
  // 0x11.
  EXPECT_EQ(a.mWindowFlags, 0x11u);  // max and min off, system on
  // An ASSERT, not an EXPECT: the lines below index the array and must not run when it is shorter.
  ASSERT_EQ(a.mFrameURLs.Length(), 3u);
  EXPECT_TRUE(a.mFrameURLs[0] == L"http://a.example/");
  EXPECT_TRUE(a.mFrameURLs[1] == L"http://b.example/");
  EXPECT_TRUE(a.mFrameURLs[2] == L"http://c.example/");
  ASSERT_EQ(a.mQuietURLs.Length(), 1u);
  EXPECT_TRUE(a.mQuietURLs[0] == L"http://q.example/");
  // Empty texts keep the exit page and the kick word.
  EXPECT_TRUE(a.mExitURL == L"http://exit.example/");
  EXPECT_TRUE(a.mKickFunc == L"logoff");
  EXPECT_TRUE(a.mPluginURL == L"http://plugin.example/setup.exe");
  EXPECT_EQ(a.mIMX, 10);
  EXPECT_EQ(a.mIMY, 20);
  EXPECT_EQ(a.mIMWidth, 300);
  EXPECT_EQ(a.mIMHeight, 400);
  EXPECT_EQ(a.mIMCaptionColor, 0x112233u);
  EXPECT_EQ(a.mIMCaptionTextColor, 0x445566u);
  EXPECT_TRUE(a.mIMCaptionFont == L"Tahoma");
  EXPECT_TRUE(a.mIMCaptionSuffix == L" - chat");
  EXPECT_TRUE(a.mIMTitleBg == L"IM_TITLE");
  EXPECT_TRUE(a.mIMCloseImage == L"IM_CLOSE");
  EXPECT_TRUE(a.mIMCloseHoverImage == L"IM_CLOSE_HOVER");
  EXPECT_EQ(a.mIMCloseX, 5);
  EXPECT_EQ(a.mIMCloseY, 6);
  EXPECT_TRUE(a.mInfoURL == L"http://info.example/{key}");
  EXPECT_TRUE(a.mInfoKey == L"sid");
  EXPECT_TRUE(a.mInfoAltKey == L"server");
  EXPECT_TRUE(a.mInfoStatusLabel == L"status");
  EXPECT_TRUE(a.mInfoStatusValue == L"ok");
  EXPECT_TRUE(a.mInfoSign == L"{sign}");
  EXPECT_TRUE(a.mMcURL == L"http://mc.example/mc.exe");
  EXPECT_TRUE(a.mMcMd5URL == L"http://mc.example/mc.md5");
  EXPECT_TRUE(a.mReportURL == L"http://report.example/");
  EXPECT_EQ(a.mUpgradeMode, 1);
  EXPECT_TRUE(a.mUpgradePath == L"C:\\Games\\My Launcher\\new.exe");
}

// enableMaxButton and enableMinButton given different values: each button
// follows its own call and no other window flag moves; the window made
// from the flags has exactly those buttons.
TEST_F(LauncherScriptTest, MaxAndMinButtonsFollowEachTheirOwnCall) {
  // Bit 0x20 is the maximize button and 0x40 the minimize button. For example 0x71 with max 1 and
  // min 0 loses 0x40 and becomes 0x31. The rows starting from 0x11 have both bits off, so they
  // show that a call can also set its bit.
  const struct {
    _dword before;
    int max, min;
    _dword after;
  } cases[] = {
      {0x71, 1, 0, 0x31}, {0x71, 0, 1, 0x51}, {0x11, 1, 0, 0x31},
      {0x11, 0, 1, 0x51}, {0x11, 1, 1, 0x71}, {0x71, 0, 0, 0x11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "flags " << c.before << ", max " << c.max << ", min " << c.min);
    mApp->mWindowFlags = c.before;
    SetGlobal("max", (double) c.max);
    SetGlobal("min", (double) c.min);
    Run(L"window_buttons.lua");
    EXPECT_EQ(mApp->mWindowFlags, c.after);
    MainWindow main;
    // Must stop on failure: without a window the style would read as 0, and the row with both
    // buttons off would pass for the wrong reason.
    ASSERT_TRUE(main.Create(L"buttons", 300, 200, mApp->mWindowFlags, 20, 20));
    LONG style = ::GetWindowLongW(main.mHandle, GWL_STYLE);
    EXPECT_EQ((style & WS_MAXIMIZEBOX) != 0, c.max == 1);
    EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, c.min == 1);
  }
}

TEST_F(LauncherScriptTest, PromptsWithOnlyTheVipLineChangeOnlyIt) {
  Run(L"prompts.lua");
  EXPECT_TRUE(mApp->mVipLineText == L"Only VIP");
  // These three are the built-in defaults of a fresh singleton; an omitted prompt must leave them
  // as they are, not blank them.
  EXPECT_TRUE(mApp->mExitPrompt == L"是否确定退出微端？");
  EXPECT_TRUE(mApp->mBossKeyPrompt == L"设置的老板键太简单，请至少使用Ctrl，Alt或Shift中的一个键");
  EXPECT_TRUE(mApp->mSameServerPrompt == L"当前服与要切换的服一致，继续将导致游戏界面刷新，请确认是否继续？");
}

TEST_F(LauncherScriptTest, UpgradeSwitchesTrimBlanksOnly) {
  SetGlobal("upgradePath", L"  \tC:\\new build\\qarno.exe\t ");
  Run(L"upgrade.lua");
  EXPECT_EQ(mApp->mUpgradeMode, 2);
  // Only the outer spaces go: two before the first tab and one after the last. The tabs stay, and
  // so does the space inside "new build".
  EXPECT_EQ(std::wstring(mApp->mUpgradePath.GetData()), L"\tC:\\new build\\qarno.exe\t");
}

TEST_F(LauncherScriptTest, ServicesWithoutWindows) {
  TempFolder folder(L"ini");
  // The value has blanks around its equals sign and a comment line above its section; the script
  // must still get exactly 10.0.0.1.
  TempFolder::WriteBytes(folder / L"game.ini", "; servers\r\n[Server]\r\naddress = 10.0.0.1\r\n[Other]\r\nname=x\r\n");
  // UTF-16LE with its mark.
  std::wstring wide = L"\xFEFF[名称]\r\n键=值\r\n";
  // The length is given in bytes, two for each wchar_t on Windows. It has to be explicit because
  // UTF-16 text contains zero bytes, where a C string would end.
  TempFolder::WriteBytes(folder / L"wide.ini", std::string((const char*) wide.data(), wide.size() * 2));
  SetGlobal("iniPath", (folder / L"game.ini").c_str());
  SetGlobal("utf16Path", (folder / L"wide.ini").c_str());
  Variable r = Run(L"services.lua");
  EXPECT_EQ(Field(r, L"value"), L"10.0.0.1");
  EXPECT_EQ(Field(r, L"utf16"), L"值");
  EXPECT_EQ(Field(r, L"missingKey"), L"");
  EXPECT_EQ(Field(r, L"otherSection"), L"");
  EXPECT_EQ(Field(r, L"missingFile"), L"");
  // The address differs from machine to machine, so the script's answer is compared with the
  // platform call.
  EXPECT_EQ(Field(r, L"mac"), std::wstring(Platform::GetMacAddress().GetData()));

  // Zeroed so that a missing variable compares as an empty text and not as leftover memory.
  wchar_t value[64] = {};
  ::GetEnvironmentVariableW(L"QARNO_SCRIPT_VARIABLE", value, 64);
  EXPECT_EQ(std::wstring(value), L"set by the script");
  // No hall key: the download is asked for.
  EXPECT_TRUE(mApp->mHallURL == L"http://hall.example/hall.exe");
  EXPECT_TRUE(mApp->mHallArgs == L"-from launcher");

  // With the key the hall is installed and nothing changes.
  HKEY key;
  // The test means nothing unless the key exists, so a failure stops here. The call also creates
  // the missing parent key, which is why two keys are removed afterwards.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Qarno Test\\Hall", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
  // The run without the key filled both texts. They are emptied first so that anything found later
  // must come from the second script.
  mApp->mHallURL = L"";
  mApp->mHallArgs = L"";
  SetGlobal("hallKey", L"Software\\Qarno Test\\Hall");
  Run(L"hall_installed.lua");
  ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Qarno Test\\Hall");
  ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Qarno Test");
  // The keys are already deleted at this point, child before parent, because RegDeleteKeyW refuses
  // a key with subkeys. The sum is zero only when both texts are empty.
  EXPECT_EQ(mApp->mHallURL.Length() + mApp->mHallArgs.Length(), 0u);
}

TEST_F(LauncherScriptTest, AButtonCallsItsCurrentFunctionOnceAndReadsZero) {
  Variable r = Run(L"button.lua");
  EXPECT_EQ(Field(r, L"readBack"), L"0");
  EXPECT_EQ(Field(r, L"raw"), L"true");
  Variable button = mManager->GetGlobal(nullptr, "button");
  Variable bare = mManager->GetGlobal(nullptr, "bare");
  // The cast below checks nothing itself, so the kind has to be confirmed before the stored
  // pointer is used as a button.
  ASSERT_EQ(button.GetKind(), (_dword) Variable::_TYPE_OBJECT);
  auto* object = static_cast<QarnoLauncherButton*>((ScriptObject*) button.GetValue().mObject);
  // Fetches `clicks` anew on each call, so it sees what the latest click changed.
  auto count = [&](const char* which) {
    Variable c = mManager->GetGlobal(nullptr, "clicks");
    return c.FindByPath(StringPtr(std::wstring(which, which + strlen(which)).c_str())).GetValue().mDouble;
  };
  object->Click();
  EXPECT_EQ(count("first"), 1.0);
  EXPECT_EQ(count("arguments"), 0.0);  // the function gets no argument

  // A button without a function: nothing, and no error.
  QarnoLauncherButton::Click((_dword) (uintptr_t) bare.GetValue().mObject);
  EXPECT_EQ(LastError(), L"");

  Run(L"button_replace.lua");
  // This is the static form of `Click`, which takes the object's address as a number. The same
  // object now holds the new function: `second` rises to 1 while `first` stays at 1.
  QarnoLauncherButton::Click((_dword) (uintptr_t) object);
  EXPECT_EQ(count("first"), 1.0);
  EXPECT_EQ(count("second"), 1.0);

  Run(L"button_clear.lua");
  // Key 0 stands for no function, so the click that follows must leave `second` at 1.
  EXPECT_EQ(object->mFunctionKey, 0u);
  object->Click();
  EXPECT_EQ(count("second"), 1.0);

  // A failing function is reported by the script host, not raised here.
  Run(L"button_fail.lua");
  object->Click();
  // `Run` has already checked that the script itself left no error, so this one comes from the
  // click. Only a part is searched for, as Lua can put the script position before the message.
  EXPECT_NE(LastError().find(L"click failed"), std::wstring::npos);
}

}  // namespace

namespace {

TEST_F(LauncherScriptTest, BadInputNeverRaisesAScriptError) {
  Variable r = Run(L"bad_input.lua");
  EXPECT_EQ(Field(r, L"failures"), L"");
  // The count shows that the script really went through its methods; an empty failure list alone
  // would also fit a script that tried nothing.
  EXPECT_EQ(Field(r, L"methods"), L"65");
  EXPECT_EQ(LastError(), L"");
  // No main window and no window in any slot: nothing was made.
  for (_dword slot = 0; slot < QarnoLauncherApp::_WINDOW_SLOTS; ++slot) EXPECT_EQ(mApp->GetWindow(slot), nullptr);
  EXPECT_EQ(mApp->mPages.Length(), 0u);

  // The same against a real frame window.
  SetGlobal("withWindow", 1.0);
  // The second pass keeps the same manager and singleton. Slot 0 must now hold a window that is
  // still alive after all the bad calls, while the other slots stay empty.
  r = Run(L"bad_input.lua");
  EXPECT_EQ(Field(r, L"failures"), L"");
  ASSERT_NE(mApp->GetWindow(0), nullptr);
  EXPECT_TRUE(::IsWindow(mApp->GetWindow(0)->mHandle));
  for (_dword slot = 1; slot < QarnoLauncherApp::_WINDOW_SLOTS; ++slot) EXPECT_EQ(mApp->GetWindow(slot), nullptr);
}

}  // namespace
