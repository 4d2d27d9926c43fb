// What start-up does after the upgrade stage: the install-file migration
// from the virtualised folder, the program's copy in the data folder, the
// user options file; and how downloaded programs are started.
#include <gtest/gtest.h>

#include <string>

#include "Launcher/Net/DownloadsTestSupport.h"
#include "Launcher/Net/DownloadedProgram.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Controller/Upgrade.h"
#include "Platform/System.h"
#include "Support/LogCapture.h"
#include "Support/Paths.h"

using namespace Qarno;
using QarnoTest::TempFolder;
using QarnoTest::W;

namespace {

std::wstring Desktop() { return W(Platform::GetSpecialFolder(Platform::_FOLDER_DESKTOP_DIRECTORY)); }

// Each test gets its own application name and title, so data folders and desktop links made by one
// test can't satisfy the checks of the next.
class StartupFiles : public QarnoTest::DownloadsFixture {
 protected:
  void SetUp() override {
    DownloadsFixture::SetUp();
    // Google Test builds a new fixture object for each test, so the counter has to be static to go
    // on counting. In process 4120 the second test gets the name "mig4120-2" and the title
    // "Migration test 2".
    static int sCount = 0;
    mApp.mAppName = (L"mig" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++sCount)).c_str();
    mApp.mTitle = (L"Migration test " + std::to_wstring(sCount)).c_str();
    mApp.mShortcutWanted = true;
    mLink = Desktop() + L"\\" + W(mApp.mTitle) + L".lnk";
  }
  void TearDown() override {
    ::DeleteFileW(mLink.c_str());
    Platform::RemoveDirectoryTree(mApp.GetDataFolder());
    // This is static and outlives the fixture; a start folder set by one test would otherwise
    // steer the next.
    MicroClient::sStartFolder = String();
    DownloadsFixture::TearDown();
  }
  QarnoLauncherApp mApp;
  std::wstring mLink;
};

}  // namespace

TEST_F(StartupFiles, MigrationOnlyFromTheVirtualisedFolder) {
  FrameWindow* splash = new FrameWindow(QarnoLauncherApp::COPYING_WIN);
  ASSERT_TRUE(splash->Create(L"splash", 0, 0, 200, 80, 1));
  std::wstring data = W(mApp.GetDataFolder());
  std::wstring virtualised = W(MicroClient::GetVirtualizedFolder(data.c_str()));
  // The expected path drops only the colon of the drive: "C:\Users\x" becomes "C\Users\x" below
  // the Virtualized folder.
  EXPECT_EQ(W(Platform::GetSpecialFolder()) + L"\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\"
                                              L"Virtualized\\" + data.substr(0, 1) + data.substr(2),
            virtualised);
  Platform::CreateDirectoryTree(virtualised.c_str());
  const std::wstring app = W(mApp.mAppName);
  // Each file contains its own name, so a mixed-up copy shows in the bytes. qarno3d.zob is left
  // out on purpose for the check on missing sources.
  for (const std::wstring& name : {std::wstring(L"install.inf"), std::wstring(L"qarno3d.lod"), app + L".zoc"})
    TempFolder::WriteBytes(virtualised + L"\\" + name, "bytes of " + QarnoTest::Narrow(name));

  // The migrating case must come last: the files and the link it creates stay in place and would
  // break the checks that expect none.
  struct Case {
    std::wstring start;
    bool migrates;
  } cases[] = {{data, false}, {mFolder->Path(), false}, {virtualised, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QarnoTest::Narrow(c.start));
    MicroClient::sStartFolder = c.start.c_str();
    // Cleared before each run so that the 1 checked below comes from this run. The flag rises even
    // when the start folder gives nothing to migrate.
    MicroClient::sMigrationDone = 0;
    MicroClient::RunMigration();
    EXPECT_EQ(1, MicroClient::sMigrationDone);
    EXPECT_EQ(nullptr, MicroClient::sMigrationThread) << "the worker ended before start-up went on";
    EXPECT_EQ(c.migrates, TempFolder::Exists(data + L"\\qarno3d.lod"));
    EXPECT_EQ(c.migrates, TempFolder::Exists(mLink));
  }
  EXPECT_EQ("bytes of install.inf", TempFolder::ReadBytes(data + L"\\install.inf"));
  EXPECT_EQ("bytes of " + QarnoTest::Narrow(app) + ".zoc", TempFolder::ReadBytes(data + L"\\" + app + L".zoc"));
  EXPECT_FALSE(TempFolder::Exists(data + L"\\qarno3d.zob"));  // missing sources are skipped
  // The running program is copied too, under the application's name. Comparing inside EXPECT_TRUE
  // keeps a failure from printing two whole executables.
  EXPECT_TRUE(TempFolder::ReadBytes(QarnoTest::ProgramPath()) == TempFolder::ReadBytes(data + L"\\" + app + L".exe"));
  // This folder lies outside the data folder, so TearDown doesn't remove it.
  Platform::RemoveDirectoryTree(virtualised.c_str());

  // Without a splash nothing runs.
  QarnoLauncherApp::sDeleteWindow(splash);
  mApp.SetWindow(QarnoLauncherApp::COPYING_WIN, nullptr);
  // In the loop above the flag became 1 even without a migration, so a flag still at 0 shows that
  // the run ended before that point.
  MicroClient::sMigrationDone = 0;
  MicroClient::RunMigration();
  EXPECT_EQ(0, MicroClient::sMigrationDone);
}

TEST_F(StartupFiles, SelfCopyIntoTheDataFolder) {
  std::wstring program = QarnoTest::ProgramPath();
  // Unlike the migration, this copy keeps the program's own file name: "C:\t\tests.exe" gives
  // "tests.exe".
  std::wstring copy = In(program.substr(program.rfind(L'\\') + 1));
  MicroClient::InstallSelfCopy();
  EXPECT_TRUE(TempFolder::ReadBytes(program) == TempFolder::ReadBytes(copy));
  EXPECT_TRUE(TempFolder::Exists(mLink));
  // A byte-identical copy only gets its shortcut again.
  ::DeleteFileW(mLink.c_str());
  // Sharing only reads lets the copy be opened for comparison but makes any attempt to open it for
  // writing fail. The link must still come back while the handle is held.
  HANDLE held = ::CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  MicroClient::InstallSelfCopy();
  ::CloseHandle(held);
  EXPECT_TRUE(TempFolder::Exists(mLink));
  // Run from its own folder: nothing.
  ::DeleteFileW(mLink.c_str());
  // With the program's folder as current directory, source and target would be the same file. The
  // call returns the previous directory, which is needed to go back afterwards.
  String previous = Platform::PushCurrentDirectory(QarnoTest::ProgramFolder().c_str());
  MicroClient::InstallSelfCopy();
  Platform::PushCurrentDirectory(previous);
  EXPECT_FALSE(TempFolder::Exists(mLink));
}

TEST_F(StartupFiles, UserOptionsFileOfEightBytes) {
  // The first four bytes are the key, lowest byte first, so 41 03 00 00 reads as 0x0341. The fifth
  // is the switch, where any non-zero value such as 02 means on; the 09 bytes after it have no
  // effect. The explicit lengths keep the strings from ending at their first zero byte.
  struct Case {
    const char* name;
    std::string bytes;
    bool exists;
    _dword key;
    bool enabled;
  } cases[] = {
      {"whole", std::string("\x41\x03\x00\x00\x02\x09\x09\x09", 8), true, 0x0341, true},
      {"disabled", std::string("\x42\x02\x00\x00\x00\x00\x00\x00", 8), true, 0x0242, false},
      {"seven bytes", std::string("\x41\x03\x00\x00\x01\x00\x00", 7), true, 0x1234, false},
      {"missing", "", false, 0x1234, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These presets differ from the values in the files. The seven-byte file has a key and a set
    // switch, so a partial load would show; a short or missing file must leave both presets alone.
    mApp.mBossKey = 0x1234;
    mApp.mBossKeyEnabled = false;
    ::DeleteFileW(In(L"mcconfig.ini").c_str());
    if (c.exists) TempFolder::WriteBytes(In(L"mcconfig.ini"), c.bytes);
    MicroClient::LoadUserOptions();
    EXPECT_EQ(c.key, mApp.mBossKey);
    EXPECT_EQ(c.enabled, mApp.mBossKeyEnabled);
  }
  // Saved over a read-only file: the key, the switch, three zeros.
  ::SetFileAttributesW(In(L"mcconfig.ini").c_str(), FILE_ATTRIBUTE_READONLY);
  mApp.mBossKey = 0x00060751;
  mApp.mBossKeyEnabled = true;
  MicroClient::SaveUserOptions();
  // The key 0x00060751 is stored as 51 07 06 00, followed by 01 for the switch.
  EXPECT_EQ(std::string("\x51\x07\x06\x00\x01\x00\x00\x00", 8), TempFolder::ReadBytes(In(L"mcconfig.ini")));
  mApp.mBossKey = 0;
  mApp.mBossKeyEnabled = false;
  MicroClient::LoadUserOptions();
  EXPECT_EQ(0x00060751u, mApp.mBossKey);
  EXPECT_TRUE(mApp.mBossKeyEnabled);
}

TEST_F(StartupFiles, DownloadedProgramsStartByTheirQuotedPathOnlyWhenTrusted) {
  // The blank in the folder name makes an unquoted path split into two arguments, which the
  // recorded command line would reveal.
  std::wstring folder = In(L"with blank");
  ::CreateDirectoryW(folder.c_str(), nullptr);
  String previous = Platform::PushCurrentDirectory(folder.c_str());
  std::wstring recorder = QarnoTest::ProgramFolder() + L"\\..\\..\\Platform\\QarnoRecorder.exe";
  std::string bytes = TempFolder::ReadBytes(recorder);
  ASSERT_NE("<missing>", bytes);
  std::wstring record = In(L"record.txt");
  ::SetEnvironmentVariableW(L"QARNO_RECORD", record.c_str());
  QarnoTest::LogCapture log;

  // Not accepted: deleted, logged, nothing starts.
  TempFolder::WriteBytes(folder + L"\\hall.exe", bytes);
  EXPECT_FALSE(StartDownloadedProgram(L"hall.exe", L"-a", false));
  EXPECT_FALSE(TempFolder::Exists(folder + L"\\hall.exe"));
  EXPECT_EQ(1u, log.Count(L"[MC] Program " + folder + L"\\hall.exe with digest"));
  ::Sleep(300);
  EXPECT_FALSE(TempFolder::Exists(record));

  // The same bytes were refused above, so acceptance is the only thing that changes for the starts
  // below.
  Accept(bytes);
  struct Case {
    const wchar_t* file;
    bool elevated;
  } cases[] = {{L"hall.exe", false}, {L"qarnosetup.exe", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elevated);
    ::DeleteFileW(record.c_str());
    TempFolder::WriteBytes(folder + L"\\" + c.file, bytes);
    ASSERT_TRUE(StartDownloadedProgram(c.file, c.elevated ? L"-s" : L"-x 1", c.elevated));
    // The started program writes on its own time, so the file may exist before its line is
    // complete. Only a line feed ends the wait.
    ASSERT_TRUE(QarnoTest::WaitFor([&] {
      std::string r;
      return TempFolder::TryReadBytes(record, r) && r.find('\n') != std::string::npos;
    }));
    std::string raw = TempFolder::ReadBytes(record);
    // The record is read as two-byte characters. If only the first byte of the line feed has
    // arrived, the division drops it; find then returns npos and substr keeps the whole line.
    std::wstring text((const wchar_t*) raw.data(), raw.size() / 2);
    std::wstring line = text.substr(0, text.find(L'\n'));
    // The elevated start is checked only for the full path and the final switch, which leaves the
    // quoting open; the plain start must match exactly.
    if (c.elevated) {
      EXPECT_NE(std::wstring::npos, line.find(folder + L"\\qarnosetup.exe")) << QarnoTest::Narrow(line);
      EXPECT_EQ(L" -s", line.substr(line.size() - 3)) << QarnoTest::Narrow(line);
    } else {
      EXPECT_EQ(L"\"" + folder + L"\\hall.exe\" -x 1", line);
    }
  }
  ::SetEnvironmentVariableW(L"QARNO_RECORD", nullptr);
  // Windows can't remove a folder while it is a process's current directory, so the test leaves it
  // before clean-up.
  Platform::PushCurrentDirectory(previous);
  ::Sleep(200);
}
