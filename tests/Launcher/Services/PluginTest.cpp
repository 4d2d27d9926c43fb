// Plug-in checks and installs with the stand-ins embedded in this program:
// the control as a compressed block, registered by the prefix's real
// regsvr32, and the NPAPI plug-in as a plain file.
#include <gtest/gtest.h>

#include <windows.h>

#include "Launcher/Services/BrowserPlugin.h"
#include "Launcher/Services/PluginState.h"
#include "Support/Paths.h"
#include "Support/TempFolder.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

bool ControlKeysPresent() {
  const BrowserPlugin::Settings& s = BrowserPlugin::sSettings;
  return HasKey(HKEY_CLASSES_ROOT, ClassKey(s.mControlClass1)) && HasKey(HKEY_CLASSES_ROOT, ClassKey(s.mControlClass2)) &&
         HasKey(HKEY_CLASSES_ROOT, TypeLibKey());
}

// regsvr32 runs on its own: wait for what it writes.
bool WaitForControlKeys() {
  // 3000 rounds of 10 ms give regsvr32 about 30 seconds. The wait ends at the first round that
  // finds all three keys.
  for (int i = 0; i < 3000; i++) {
    if (ControlKeysPresent()) return true;
    ::Sleep(10);
  }
  return false;
}

// Removes the registration alone and leaves the installed file, unlike ClearPluginState. A later
// WaitForControlKeys can then succeed only through a new registration.
void DeleteControlKeys() {
  const BrowserPlugin::Settings& s = BrowserPlugin::sSettings;
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + std::wstring(s.mControlClass1.GetData())).c_str());
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + std::wstring(s.mControlClass2.GetData())).c_str());
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"TypeLib\\" + std::wstring(s.mTypeLibrary.GetData())).c_str());
}

// ClearPluginState also puts the control's identifiers into the environment. SetUp must do so
// before an install, because the regsvr32 process inherits them and the control reads them there.
class Plugins : public ::testing::Test {
 protected:
  void SetUp() override { ClearPluginState(); }
  void TearDown() override { ClearPluginState(); }
};

}  // namespace

TEST_F(Plugins, NpapiInstallWritesTheFileAndItsKeyAndADifferentFileIsInstalledAgain) {
  const std::wstring installed = PluginPath(L"npqarnogame.dll");
  const std::string original = TempFolder::ReadBytes(ProgramFolder() + L"\\plugins\\npqarnogame.dll");
  // Proves that a real file was read, so the comparisons below cannot pass on two empty strings.
  ASSERT_GT(original.size(), 1000u);
  EXPECT_FALSE(IsNpapiPluginRegistered());

  InstallNpapiPlugin();
  EXPECT_EQ(original, TempFolder::ReadBytes(installed));
  const struct {
    const wchar_t* name;
    std::wstring value;
  } values[] = {{L"Description", L"Qarno Game 1.0.0.1"},
                {L"ProductName", L"Qarno Game"},
                {L"Version", L"1.0.0.1"},
                {L"Vendor", BrowserPlugin::sSettings.mVendor.GetData()},
                {L"Path", installed}};
  for (const auto& v : values) {
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, NpapiKey(), v.name, type, bytes)) << v.name;
    EXPECT_EQ(DWORD(REG_SZ), type) << v.name;
    // The path is compared without regard to case. The other values must match byte for byte with
    // their terminator: "Qarno Game" has 10 characters, so (10 + 1) * 2 = 22 bytes.
    if (std::wstring(v.name) == L"Path")
      EXPECT_EQ(Lower(std::wstring((const wchar_t*)bytes.data())), Lower(v.value));
    else
      EXPECT_EQ(SzBytes(v.value), bytes) << v.name;
  }
  EXPECT_TRUE(HasKey(HKEY_CURRENT_USER, NpapiKey() + L"\\MimeTypes\\application/qarno-npruntime-qarno3d-plugin"));
  EXPECT_TRUE(IsNpapiPluginRegistered());

  // Same size, one byte different: not the embedded copy, installed again.
  FlipOneByte(installed);
  EXPECT_FALSE(IsNpapiPluginRegistered());
  InstallNpapiPlugin();
  EXPECT_EQ(original, TempFolder::ReadBytes(installed));
  EXPECT_TRUE(IsNpapiPluginRegistered());

  // One byte longer, then the key gone: both count as unregistered.
  TempFolder::WriteBytes(installed, original + "x");
  EXPECT_FALSE(IsNpapiPluginRegistered());
  // The right bytes go back first, so that only the missing key can explain the false answer
  // below.
  TempFolder::WriteBytes(installed, original);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, NpapiKey().c_str());
  EXPECT_FALSE(IsNpapiPluginRegistered());
}

TEST_F(Plugins, StartUpInstallsWhatIsMissingAndTheExitCheckSeesBoth) {
  EXPECT_FALSE(ArePluginsRegistered());
  InstallMissingPlugins();
  ASSERT_TRUE(WaitForControlKeys());
  EXPECT_TRUE(IsNpapiPluginRegistered());
  EXPECT_TRUE(ArePluginsRegistered());
  ::RegDeleteTreeW(HKEY_CURRENT_USER, NpapiKey().c_str());
  EXPECT_FALSE(ArePluginsRegistered()) << "the control alone is not enough";
  InstallMissingPlugins();
  // No wait is needed here: the control's keys are still there from the first install, and only
  // the NPAPI key had been deleted.
  EXPECT_TRUE(ArePluginsRegistered());
}

TEST_F(Plugins, ControlIsDecodedInstalledAndRegisteredByTheSystemRegsvr32NotAPlantedOne) {
  const std::wstring installed = PluginPath(L"qarnogame.ocx");
  const std::string original = TempFolder::ReadBytes(ProgramFolder() + L"\\plugins\\qarnogame.ocx");
  ASSERT_GT(original.size(), 1000u);
  // A program named "regsvr32.exe" in the current folder must never run.
  TempFolder start(L"start");
  // The planted program is a recorder that would write to the file named by QARNO_RECORD, so that
  // file's absence at the end shows that it did not run.
  ASSERT_TRUE(::CopyFileW((ProgramFolder() + L"\\..\\..\\Platform\\QarnoRecorder.exe").c_str(),
                          (start / L"regsvr32.exe").c_str(), FALSE));
  const std::wstring planted = start / L"planted.txt";
  ::SetEnvironmentVariableW(L"QARNO_RECORD", planted.c_str());
  // Declared after the temporary folder and so destroyed before it: Windows does not remove a
  // folder that is still a process's current one.
  CurrentFolder current(start.Path());

  EXPECT_FALSE(IsActiveXPluginRegistered());
  InstallActiveXPlugin();
  EXPECT_EQ(original, TempFolder::ReadBytes(installed)) << "the block is decoded before it is written";
  ASSERT_TRUE(WaitForControlKeys());
  DWORD type = 0;
  std::string server;
  ASSERT_TRUE(ReadValue(HKEY_CLASSES_ROOT, ClassKey(BrowserPlugin::sSettings.mControlClass1), nullptr, type, server));
  // The control registers the path it was loaded from, so this shows that regsvr32 loaded the
  // installed copy and not the one under "plugins".
  EXPECT_EQ(Lower(installed), Lower(std::wstring((const wchar_t*)server.data())));
  EXPECT_TRUE(IsActiveXPluginRegistered());

  // Only the second class's key missing.
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + std::wstring(BrowserPlugin::sSettings.mControlClass2.GetData())).c_str());
  // The first class is still registered, so the false answer below shows that the check looks at
  // the second class as well.
  EXPECT_TRUE(HasKey(HKEY_CLASSES_ROOT, ClassKey(BrowserPlugin::sSettings.mControlClass1)));
  EXPECT_FALSE(IsActiveXPluginRegistered());

  // One byte different: written and registered again.
  DeleteControlKeys();
  FlipOneByte(installed);
  EXPECT_FALSE(IsActiveXPluginRegistered());
  InstallActiveXPlugin();
  EXPECT_EQ(original, TempFolder::ReadBytes(installed));
  // The keys were deleted above, so this wait ends only when regsvr32 has registered the control a
  // second time.
  ASSERT_TRUE(WaitForControlKeys());
  EXPECT_TRUE(IsActiveXPluginRegistered());

  ::Sleep(200);
  // The pause before this gives a planted program time to write its record, had it been started.
  EXPECT_FALSE(TempFolder::Exists(planted)) << "the planted regsvr32.exe ran";
  ::SetEnvironmentVariableW(L"QARNO_RECORD", nullptr);
}
