// Plug-in checks in a program that carries neither plug-in.
#include <gtest/gtest.h>

#include <windows.h>

#include "Launcher/Services/BrowserPlugin.h"
#include "Launcher/Services/PluginState.h"
#include "Support/TempFolder.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

// The state is cleared before and after each test, so registry keys made by one test cannot decide
// the answers in the next. mStart must stay declared before mCurrent, which is built from its path
// and is destroyed before it.
class BarePlugins : public ::testing::Test {
 protected:
  void SetUp() override { ClearPluginState(); }
  void TearDown() override { ClearPluginState(); }
  TempFolder mStart{L"bare"};
  CurrentFolder mCurrent{mStart.Path()};
};

// Makes the two class keys and the type library key without any values, so the check can depend
// only on their existence. A failed ASSERT leaves just this helper, and the calling test goes on.
void MakeControlKeys() {
  const BrowserPlugin::Settings& s = BrowserPlugin::sSettings;
  for (const std::wstring& path : {ClassKey(s.mControlClass1), ClassKey(s.mControlClass2), TypeLibKey()}) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                               &key, nullptr));
    ::RegCloseKey(key);
  }
}

}  // namespace

// With nothing to install from, the checks answer true, and the three install calls must leave no
// file and no key behind.
TEST_F(BarePlugins, WithoutCopiesOrSetupProgramBothCountAsRegisteredAndNothingIsInstalled) {
  EXPECT_TRUE(IsNpapiPluginRegistered());
  EXPECT_TRUE(IsActiveXPluginRegistered());
  EXPECT_TRUE(ArePluginsRegistered());
  InstallMissingPlugins();
  InstallNpapiPlugin();
  InstallActiveXPlugin();
  EXPECT_FALSE(TempFolder::Exists(PluginPath(L"npqarnogame.dll")));
  EXPECT_FALSE(TempFolder::Exists(PluginPath(L"qarnogame.ocx")));
  EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, NpapiKey()));
}

TEST_F(BarePlugins, WithTheSetupProgramTheInstalledFilesAndKeysDecide) {
  // The mere presence of this file turns the answers from true to false. The steps below then add
  // the files and the keys separately, to show that neither is enough alone.
  TempFolder::WriteBytes(mStart / L"qarnosetup.exe", "MZ");
  EXPECT_FALSE(IsNpapiPluginRegistered());
  EXPECT_FALSE(IsActiveXPluginRegistered());

  ::CreateDirectoryW(PluginPath(L"").c_str(), nullptr);
  TempFolder::WriteBytes(PluginPath(L"npqarnogame.dll"), "any plug-in");
  TempFolder::WriteBytes(PluginPath(L"qarnogame.ocx"), "any control");
  EXPECT_FALSE(IsNpapiPluginRegistered()) << "no key yet";
  EXPECT_FALSE(IsActiveXPluginRegistered()) << "no keys yet";

  RegisterNpapiPlugin(PluginPath(L"npqarnogame.dll").c_str());
  EXPECT_TRUE(IsNpapiPluginRegistered());
  MakeControlKeys();
  EXPECT_TRUE(IsActiveXPluginRegistered());

  // An empty installed file is no plug-in.
  TempFolder::WriteBytes(PluginPath(L"qarnogame.ocx"), "");
  // The keys and the file name are still in place, so only the size of the file can change the
  // answer.
  EXPECT_FALSE(IsActiveXPluginRegistered());
}
