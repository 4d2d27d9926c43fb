// Operating-system services for real in the Wine sandbox: environment,
// registry, identity, timing, hot keys, the tray icon and signatures.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "Support/LogCapture.h"
#include "Support/Paths.h"
#include "Platform/FileSigner.h"
#include "Platform/MainThread.h"
#include "Platform/System.h"
#include "Platform/TrayIcon.h"

using namespace Qarno;

using QarnoTest::ProgramFolder;

TEST(System, EnvironmentCarriesEightHexDigits) {
  EXPECT_TRUE(Platform::SetEnvironment(L"[QARNO-TEST]", 1));
  String text = L"untouched";
  ASSERT_TRUE(Platform::GetEnvironment(L"[QARNO-TEST]", text));
  EXPECT_EQ(text, String(L"00000001"));
  ::SetEnvironmentVariableW(L"[QARNO-TEST]", L"0000001f");
  _dword value = 0;
  ASSERT_TRUE(Platform::GetEnvironmentValue(L"[QARNO-TEST]", value));
  // The text is read as hexadecimal: 1f is 16 + 15 = 31.
  EXPECT_EQ(value, 31u);
  EXPECT_TRUE(Platform::SetEnvironment(L"[QARNO-TEST]", 0xDEADBEEF));
  ASSERT_TRUE(Platform::GetEnvironment(L"[QARNO-TEST]", text));
  EXPECT_EQ(text, String(L"deadbeef"));

  // Set but empty is not unset.
  ::SetEnvironmentVariableW(L"[QARNO-TEST]", L"");
  ::SetLastError(ERROR_ENVVAR_NOT_FOUND);
  // Windows reports a length of 0 for an empty variable as for a missing one, and only the last
  // error tells them apart. The stale error set just before must not make this one look unset.
  EXPECT_TRUE(Platform::GetEnvironment(L"[QARNO-TEST]", text));
  EXPECT_EQ(text, String());

  ::SetEnvironmentVariableW(L"[QARNO-TEST]", nullptr);
  // Both outputs are given marks first, to show that a failed read leaves them alone.
  text = L"untouched";
  value = 7;
  EXPECT_FALSE(Platform::GetEnvironment(L"[QARNO-TEST]", text));
  EXPECT_FALSE(Platform::GetEnvironmentValue(L"[QARNO-TEST]", value));
  EXPECT_EQ(text, String(L"untouched"));
  EXPECT_EQ(value, 7u);
  // A value longer than the fixed read comes back whole.
  std::wstring longValue(3000, L'v');
  ::SetEnvironmentVariableW(L"[QARNO-TEST]", longValue.c_str());
  ASSERT_TRUE(Platform::GetEnvironment(L"[QARNO-TEST]", text));
  EXPECT_EQ(text.Length(), 3000u);
  ::SetEnvironmentVariableW(L"[QARNO-TEST]", nullptr);
}

TEST(System, ProgramIdentityAndTiming) {
  String path = Platform::GetModulePath();
  std::wstring p = path.GetData();
  // PlatformTests.exe has 17 characters. A shorter path would make the subtraction below wrap, so
  // the test stops here.
  ASSERT_GT(p.size(), 17u);
  EXPECT_EQ(p.substr(p.size() - 17), L"PlatformTests.exe");

  Platform::SetMainThreadId(::GetCurrentThreadId());
  EXPECT_TRUE(Platform::IsMainThread());
  // Starts as true, so only a real answer from the other thread can make it false.
  bool other = true;
  std::thread([&] { other = Platform::IsMainThread(); }).join();
  EXPECT_FALSE(other);
  // The id outlives this test, so it is cleared rather than left naming this thread.
  Platform::SetMainThreadId(0);

  EXPECT_FALSE(Platform::IsDebuggerPresent());
  _qword a = Platform::GetPerformanceCounter();
  EXPECT_NE(a, 0u);
  EXPECT_EQ(Platform::GetElapsedMs(a, a), 0.0);
  ::Sleep(20);
  // The bound is 15 ms for a sleep of 20, which leaves room for a coarse system tick.
  EXPECT_GE(Platform::GetElapsedMs(a, Platform::GetPerformanceCounter()), 15.0);

  String mac = Platform::GetMacAddress();
  // The address may be empty, and then its form is not checked. Otherwise six pairs of digits and
  // five colons make 17 characters, with colons at 2, 5, 8, 11 and 14.
  if (mac.Length() > 0) {
    ASSERT_EQ(mac.Length(), 17u);
    for (int i = 2; i < 17; i += 3) EXPECT_EQ(mac.GetData()[i], L':');
  }
  // The profile folder of the sandboxed user.
  String profile = Platform::GetSpecialFolder();
  EXPECT_TRUE(profile.StartsWith(L"C:\\users\\", 0)) << profile.GetData();
}

TEST(System, AutoRunWritesTheQuotedProgramPath) {
  const wchar_t* name = L"QarnoTestAutoRun";
  ASSERT_TRUE(Platform::SetAutoRun(L"C:\\Program Files\\Qarno\\launcher.exe", name));
  wchar_t data[512] = {};
  DWORD size = sizeof(data), type = 0;
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", name,
                           RRF_RT_ANY, &type, data, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  EXPECT_STREQ(data, L"\"C:\\Program Files\\Qarno\\launcher.exe\"");
  // The size is in bytes and includes the closing zero, as sizeof of the literal does.
  EXPECT_EQ(size, sizeof(L"\"C:\\Program Files\\Qarno\\launcher.exe\""));
  // Windows starts what the Run key lists at logon, so the test takes its entry out again.
  HKEY key;
  ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_WRITE, &key);
  ::RegDeleteValueW(key, name);
  ::RegCloseKey(key);
}

TEST(System, HotKeyFlagsAreMappedToWindowsModifiers) {
  // The high byte holds the flags and the low byte the key. The flags are not in Windows' order: 1
  // is shift (MOD_SHIFT is 4), 2 is control in both, and 4 is alt (MOD_ALT is 1). So 0x0641, with
  // 6 = 4 + 2, gives alt and control.
  struct Case {
    _word mValue;
    UINT mModifiers;
  } cases[] = {
      {0x0141, MOD_SHIFT}, {0x0241, MOD_CONTROL}, {0x0441, MOD_ALT},
      {0x0641, MOD_ALT | MOD_CONTROL}, {0x0741, MOD_ALT | MOD_CONTROL | MOD_SHIFT}, {0x0041, 0},
  };
  for (auto& c : cases) EXPECT_EQ(Platform::GetHotKeyModifiers(c.mValue), c.mModifiers) << std::hex << c.mValue;

  HWND first = ::CreateWindowExW(0, L"STATIC", L"hot key 1", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // The second window serves as a probe: Windows refuses it a combination another window holds, so
  // its success or failure shows what the first one has registered.
  HWND second = ::CreateWindowExW(0, L"STATIC", L"hot key 2", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  // alt+control+F9 registered for the first window: nobody else gets it.
  EXPECT_TRUE(Platform::SetHotKey(first, 0x0600 | VK_F9));
  EXPECT_FALSE(::RegisterHotKey(second, 1, MOD_ALT | MOD_CONTROL, VK_F9));
  // Replacing moves the window's hot key 0; 0 only removes it.
  EXPECT_TRUE(Platform::SetHotKey(first, 0x0100 | VK_F10));
  // Success shows that setting F10 gave up F9. The probe drops it again at once.
  EXPECT_TRUE(::RegisterHotKey(second, 1, MOD_ALT | MOD_CONTROL, VK_F9));
  ::UnregisterHotKey(second, 1);
  // Clearing returns false although it does its work: the probe can take shift+F10 right after.
  EXPECT_FALSE(Platform::SetHotKey(first, 0));
  EXPECT_TRUE(::RegisterHotKey(second, 1, MOD_SHIFT, VK_F10));
  ::UnregisterHotKey(second, 1);
  ::DestroyWindow(first);
  ::DestroyWindow(second);
}

TEST(System, TrayIconAddAndRemove) {
  HWND window = ::CreateWindowExW(0, L"STATIC", L"tray", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  std::wstring tip(200, L't');  // cut to 127 characters
  EXPECT_TRUE(Platform::AddTrayIcon(window, tip.c_str()));
  EXPECT_TRUE(Platform::RemoveTrayIcon(window));
  EXPECT_FALSE(Platform::RemoveTrayIcon(window)) << "icon 0 was already gone";
  ::DestroyWindow(window);
}

TEST(System, SignatureCheckAndSignerName) {
  QarnoTest::LogCapture log;
  std::wstring unsignedFile = ProgramFolder() + L"\\QarnoRecorder.exe";
  EXPECT_FALSE(Platform::IsFileSigned(unsignedFile.c_str()));
  EXPECT_EQ(Platform::GetFileSigner(unsignedFile.c_str()), String());
  // Both calls above ran on the unsigned file, yet the failure may be in the log only once.
  EXPECT_EQ(log.Count(L"[QV] CryptQueryObject fail "), 1u);
  EXPECT_EQ(log.Count(L"[QV] CryptQueryObject fail ", 2), 1u);

  std::wstring signedFile = ProgramFolder() + L"\\SignedRecorder.exe";
  EXPECT_EQ(Platform::GetFileSigner(signedFile.c_str()), String(L"Qarno Test Signer"));
  // (Whether a throwaway self-signed certificate counts as trusted is the
  // platform's policy: Windows says no, Wine yes; not tested here.)
  EXPECT_EQ(Platform::GetFileSigner(L"C:\\no\\such\\file.exe"), String());
}
