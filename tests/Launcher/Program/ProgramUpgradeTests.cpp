// The product's self-upgrade and the start-up migration as a player's
// machine runs them. This test program's Wine prefix is made for the user
// "First Last", so the profile folder (and with it the new build's folder,
// the browser's virtualised folder and the temporary folder) has a blank
// in its name; the program and its data folder live in a folder whose
// name holds blanks and letters outside ASCII. The product's own addresses
// are served by a local server that the launcher reaches as its HTTP
// proxy, and every upgrade stage is a real process started by the one
// before it. The migration runs in a build whose copies are slow
// (SlowMigrationCopy.cpp).
#include <winternl.h>

#include <algorithm>

#include "Launcher/Program/ProgramFixture.h"
#include "Platform/FileSystem.h"

using namespace QarnoTest;

namespace {

const wchar_t* const _GAME_FOLDER = L"Spiele \u00dcn\u00efcode \u6e38\u620f";

std::wstring ProfileFolder() { return Special(CSIDL_PROFILE); }

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The ids of the running processes started from `path` (with `folder`:
// from any program in that folder or below it).
std::vector<DWORD> ProcessesOf(const std::wstring& path, bool folder = false) {
  std::wstring wanted = Lower(folder ? path + L"\\" : path);
  std::vector<DWORD> ids;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (::QueryFullProcessImageNameW(process, 0, image, &size) &&
        (folder ? Lower(image).compare(0, wanted.size(), wanted) == 0 : Lower(image) == wanted))
      ids.push_back(entry.th32ProcessID);
    ::CloseHandle(process);
  }
  ::CloseHandle(snapshot);
  return ids;
}

// The command line another process was started with, read from its
// process block.
std::wstring CommandLineOf(DWORD id) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
  if (process == nullptr) return L"<cannot open>";
  PROCESS_BASIC_INFORMATION basic = {};
  PEB peb = {};
  RTL_USER_PROCESS_PARAMETERS parameters = {};
  std::wstring line = L"<cannot read>";
  if (NT_SUCCESS(::NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof(basic), nullptr)) &&
      ::ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof(peb), nullptr) &&
      ::ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof(parameters), nullptr)) {
    std::vector<wchar_t> text(parameters.CommandLine.Length / 2 + 1);
    if (::ReadProcessMemory(process, parameters.CommandLine.Buffer, text.data(), parameters.CommandLine.Length,
                            nullptr))
      line.assign(text.data(), parameters.CommandLine.Length / 2);
  }
  ::CloseHandle(process);
  return line;
}

// The game folder under the temporary folder (itself in the profile), with
// the data folder "data" beside the program (start-up takes it and names
// it in install.inf) asking for log files; the product's per-user folder
// and desktop link are removed around every test.
class PlayerMachine : public ::testing::Test {
 protected:
  PlayerMachine() : mGame(_GAME_FOLDER) {}
  void SetUp() override {
    ASSERT_NE(std::wstring::npos, ProfileFolder().find(L' ')) << "the prefix is not made for \"First Last\"";
    mAppFolder = ProfileFolder() + L"\\qarno\\QarnoGame";
    CleanUp();
    ::CreateDirectoryW((mGame / L"data").c_str(), nullptr);
    TempFolder::WriteBytes(mGame / L"data\\mc.cfg", "mclog\r\n");
  }
  void TearDown() override {
    // A stage that could not do its part runs on: end what this test
    // started, and keep the stages' logs of a failed test.
    std::vector<DWORD> left = ProcessesOf(mGame.Path(), true), more = ProcessesOf(mAppFolder, true);
    left.insert(left.end(), more.begin(), more.end());
    more = ProcessesOf(CutProfile());
    left.insert(left.end(), more.begin(), more.end());
    for (DWORD id : left) {
      HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
      if (process == nullptr) continue;
      ::TerminateProcess(process, 99);
      ::WaitForSingleObject(process, 5000);
      ::CloseHandle(process);
      ADD_FAILURE() << "a launcher was left running";
    }
    if (HasFailure()) {
      std::wstring kept = TestOutputFolder() + L"\\upgrade-logs";
      ::CreateDirectoryW(kept.c_str(), nullptr);
      for (const std::wstring& name : Files(mGame / L"data", L"*.log"))
        ::CopyFileW((mGame / (L"data\\" + name)).c_str(), (kept + L"\\" + name).c_str(), FALSE);
    }
    CleanUp();
  }
  void CleanUp() {
    Qarno::Platform::RemoveDirectoryTree(mAppFolder.c_str());
    ::DeleteFileW(CutProfile().c_str());
    ::DeleteFileW((CutProfile() + L".new").c_str());
    ::DeleteFileW((Special(CSIDL_DESKTOPDIRECTORY) + L"\\Qarno.lnk").c_str());
  }

  // What a path cut at its first blank makes of the profile folder.
  static std::wstring CutProfile() { return ProfileFolder().substr(0, ProfileFolder().find(L' ')); }

  TempFolder mGame;
  std::wstring mAppFolder;
};

// Serves the product's fixed addresses as the HTTP proxy of the processes
// this test starts.
class PortalProxy {
 public:
  explicit PortalProxy(const QarnoTest::HttpTestServer::Handler& handler) {
    mStarted = mServer.Start(handler);
    std::wstring address = L"http://127.0.0.1:" + std::to_wstring(mServer.Port());
    ::SetEnvironmentVariableW(L"http_proxy", address.c_str());
    ::SetEnvironmentVariableW(L"no_proxy", nullptr);
    ::SetEnvironmentVariableW(L"NO_PROXY", nullptr);
  }
  ~PortalProxy() {
    ::SetEnvironmentVariableW(L"http_proxy", nullptr);
    mServer.Stop();
  }
  bool Started() const { return mStarted; }
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (auto& r : mServer.Requests()) paths.push_back(r.mPath);
    return paths;
  }

 private:
  QarnoTest::HttpTestServer mServer;
  bool mStarted = false;
};

// The visible frame windows of a process, by their size on screen.
HWND FrameOfSize(LauncherProcess& run, int width, int height) {
  for (HWND window : run.Windows(L"Qarno Frame Window")) {
    RECT r;
    ::GetWindowRect(window, &r);
    if (r.right - r.left == width && r.bottom - r.top == height) return window;
  }
  return nullptr;
}

// A real click at a point of a window.
void ClickAt(HWND window, int x, int y) {
  RECT r;
  ::GetWindowRect(window, &r);
  MouseTo(r.left + x, r.top + y);
  MouseButton(true);
  MouseButton(false);
}

// Takes up the product running from `path` (started by another launcher)
// and closes it as a person does: the close button of its first frame
// window, then "yes" in the exit prompt, then, when a browser plug-in is
// not registered, the close button of the plug-in window (the sizes and
// places are the product script's). The first frame window and the prompt
// are saved as screenshots named after `shot` (none when it is empty).
// Its exit code, or -1 when none ran or it did not end.
long CloseProductOf(const std::wstring& path, const std::wstring& shot) {
  std::vector<DWORD> ids = ProcessesOf(path);
  if (ids.size() != 1) return -1;
  LauncherProcess run;
  if (!run.Attach(ids.front())) return -1;
  QarnoTest::GdiplusSession gdiplus;
  HWND frame = nullptr, prompt = nullptr;
  if (!run.WaitFor([&] { return (frame = FrameOfSize(run, 800, 600)) != nullptr || run.Wait(0); }, 60000) ||
      frame == nullptr)
    return -1;
  ::Sleep(300);
  if (!shot.empty()) SaveScreenshot(CaptureScreenOf(frame), shot + L"-frame");
  ClickAt(frame, 768 + 14, 4 + 14);
  if (!run.WaitFor([&] { return (prompt = FrameOfSize(run, 340, 170)) != nullptr || run.Wait(0); }, 10000) ||
      prompt == nullptr)
    return -1;
  ::Sleep(300);
  if (!shot.empty()) SaveScreenshot(CaptureScreenOf(prompt), shot + L"-exit-prompt");
  ClickAt(prompt, 70 + 48, 124 + 15);
  bool ended = run.WaitFor(
      [&] {
        if (HWND plugin = FrameOfSize(run, 380, 190)) {
          ClickAt(plugin, 348 + 14, 2 + 14);
          ::Sleep(200);
        }
        return run.Wait(0);
      },
      30000);
  return ended && run.Wait(1000) ? (long) run.ExitCode() : -1;
}

}  // namespace

// The whole chain: the old build checks, downloads the new one and starts
// it with "/copy" and its own path; the new build writes itself over the
// old program and starts that with "/delete" and its own path (with no
// pass-through arguments, two blanks before the switch); the replaced
// program removes the temporary build and runs on.
TEST_F(PlayerMachine, UpgradeChainReplacesTheProgramInFoldersWithBlanksAndNonAsciiLetters) {
  TrustedRoot root(ProgramFolder() + L"\\BuildRoot.der");
  ASSERT_TRUE(root.Added());
  std::string newBytes = Read(ProgramFolder() + L"\\QarnoSignedBuild.exe");
  ASSERT_FALSE(newBytes.empty());
  std::string digest = DigestText(newBytes);
  std::string packed = QarnoTest::Packed(newBytes);
  PortalProxy proxy([&](const QarnoTest::HttpRequest& request) {
    QarnoTest::HttpResponse response;
    if (request.mPath == "http://update.qarnogame.com/mc/Qarno.md5") {
      response.mBody = digest;
    } else if (request.mPath == "http://update.qarnogame.com/mc/Qarno.exe") {
      response.mBody = packed;
    } else if (request.mPath == "http://www.qarnogame.com/mc/report") {
      response.mBody = "ok";
    } else {
      response.mStatus = 404;
    }
    return response;
  });
  ASSERT_TRUE(proxy.Started());
  std::wstring old = mGame / L"Qarno.exe";
  ASSERT_TRUE(::CopyFileW(ProductProgram().c_str(), old.c_str(), FALSE));
  std::wstring newBuild = mAppFolder + L"\\QarnoGame[" + Wide(digest) + L"].exe";

  LauncherProcess check;
  ASSERT_TRUE(check.Start(old, L"", mGame.Path(), false));
  ASSERT_TRUE(check.Wait(60000)) << "the check stage did not end";
  EXPECT_EQ(0u, check.ExitCode());
  std::vector<DWORD> last;
  bool replaced = check.WaitFor(
      [&] {
        last = ProcessesOf(old);
        return Read(old) == newBytes && !Exists(newBuild) && last.size() == 1;
      },
      60000);
  EXPECT_TRUE(replaced) << "old program replaced: " << (Read(old) == newBytes)
                        << ", temporary build gone: " << !Exists(newBuild) << ", running: " << last.size();
  if (last.size() == 1) {
    EXPECT_EQ(L"\"" + old + L"\"  /delete \"" + newBuild + L"\"", CommandLineOf(last.front()));
  }
  EXPECT_FALSE(Exists(old + L".new"));
  std::vector<std::string> paths = proxy.Paths();
  EXPECT_EQ(1, std::count(paths.begin(), paths.end(), "http://update.qarnogame.com/mc/Qarno.exe"));
  EXPECT_EQ(1, std::count(paths.begin(), paths.end(), "http://update.qarnogame.com/mc/Qarno.md5"));
  // Each stage logged to its own pair in the one data folder.
  EXPECT_EQ(3u, Files(mGame / L"data", L"*-mc*-[Trace].log").size());

  EXPECT_EQ(0, CloseProductOf(old, L"program-upgraded"));
  EXPECT_TRUE(ProcessesOf(old).empty());
  EXPECT_TRUE(ProcessesOf(newBuild).empty());
}

// Older builds write the path after the switch unquoted: the launcher
// script takes the rest of the line, blanks and all; a quoted path it takes
// up to its closing quote. The delete stage shows which path it got.
TEST_F(PlayerMachine, UpgradeStagePathQuotedOrAsOlderBuildsWriteIt) {
  std::wstring program = mGame / L"Qarno.exe";
  ASSERT_TRUE(::CopyFileW(ProductProgram().c_str(), program.c_str(), FALSE));
  std::wstring temporary = mGame / L"temporary build.exe";
  for (bool quoted : {true, false}) {
    SCOPED_TRACE(quoted ? "quoted" : "unquoted");
    TempFolder::WriteBytes(temporary, "a temporary build");
    LauncherProcess run;
    std::wstring path = quoted ? L"\"" + temporary + L"\"" : temporary;
    ASSERT_TRUE(run.Start(program, L"/delete " + path, mGame.Path(), false));
    EXPECT_TRUE(run.WaitFor([&] { return !Exists(temporary) || run.Wait(0); }, 60000));
    EXPECT_FALSE(Exists(temporary));
    EXPECT_EQ(0, CloseProductOf(program, L""));
  }
}

namespace {

// Bytes that show where a copy stopped.
std::string Pattern(size_t size, char seed) {
  std::string bytes(size, 0);
  for (size_t i = 0; i < size; ++i) bytes[i] = (char) (seed + i * 7 + i / 251);
  return bytes;
}

}  // namespace

// A launcher the browser started from its virtualised copy of the data
// folder brings the install files over on a worker, with the splash on
// screen. Closing the splash mid-way (during a slow copy) ends the
// launcher cleanly: the file being copied is finished, nothing after it is
// begun, and no process is left.
TEST_F(PlayerMachine, ClosingTheSplashDuringTheMigrationEndsCleanly) {
  std::wstring data = ProfileFolder() + L"\\qarno\\QarnoMigration";
  std::wstring virtualised = ProfileFolder() +
                             L"\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\Virtualized\\" +
                             data.substr(0, 1) + data.substr(2);
  Qarno::Platform::RemoveDirectoryTree(data.c_str());
  ASSERT_EQ(ERROR_SUCCESS, ::SHCreateDirectoryExW(nullptr, virtualised.c_str(), nullptr));
  struct File {
    const wchar_t* mName;
    std::string mBytes;
  } files[] = {
      {L"install.inf", Utf16(data)},
      {L"qarno3d.lod", Pattern(300000, 'a')},
      {L"qarno3d.zob", Pattern(200000, 'b')},
      {L"QarnoMigration.zoc", Pattern(100000, 'c')},
      {L"QarnoMigration.zod", Pattern(100000, 'd')},
  };
  for (const File& f : files) TempFolder::WriteBytes(virtualised + L"\\" + f.mName, f.mBytes);
  TempFolder::WriteBytes(virtualised + L"\\launcher.lua",
                         "_launcher.appName = 'QarnoMigration'\n"
                         "_launcher.title = 'Qarno migration'\n"
                         "_launcher:newFrameWin(6, 'splash', 300, 300, 420, 150, 0)\n"
                         "_launcher:setBackground('splash_bg.png', 6)\n"
                         "_launcher:addCloseButton(388, 4, 28, 28, 'frame_close.png', 'frame_close_hover.png', "
                         "'frame_close_down.png', 6)\n");
  std::wstring program = virtualised + L"\\QarnoSlowCopy.exe";
  ASSERT_TRUE(::CopyFileW((ProgramFolder() + L"\\QarnoSlowCopy.exe").c_str(), program.c_str(), FALSE));

  LauncherProcess run;
  ASSERT_TRUE(run.Start(program, L"", virtualised, true));
  ASSERT_TRUE(run.WaitFor([&] { return !run.LineWith("[TEST] Half of ").empty() || run.Wait(0); }, 60000))
      << "the migration did not begin";
  std::vector<HWND> splash = run.Windows(L"Qarno Frame Window");
  ASSERT_EQ(1u, splash.size());
  {
    QarnoTest::GdiplusSession gdiplus;
    SaveScreenshot(CaptureScreenOf(splash.front()), L"program-splash-migration");
  }
  ClickAt(splash.front(), 388 + 14, 4 + 14);
  EXPECT_TRUE(run.Wait(30000)) << "the launcher did not end";
  EXPECT_EQ(0u, run.ExitCode()) << "the exit code of a clean end, not of a crash";
  EXPECT_TRUE(ProcessesOf(program).empty());

  // The first file was being copied when the splash closed: it is whole;
  // the worker stopped before the next one.
  std::vector<std::string> lines = run.Lines();
  EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("[TEST] Half of ") != std::string::npos; }));
  EXPECT_TRUE(run.HasLine("[MC] Install-file migration stopped"));
  EXPECT_TRUE(Read(data + L"\\install.inf") == files[0].mBytes) << "the copy under way was finished";
  for (const File& f : files) {
    if (f.mName == files[0].mName) continue;
    EXPECT_FALSE(Exists(data + L"\\" + f.mName)) << "no copy begun after the close";
  }
  EXPECT_FALSE(Exists(data + L"\\QarnoMigration.exe"));
  Qarno::Platform::RemoveDirectoryTree(data.c_str());
  Qarno::Platform::RemoveDirectoryTree(
      (ProfileFolder() + L"\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\Virtualized").c_str());
  ::DeleteFileW((Special(CSIDL_DESKTOPDIRECTORY) + L"\\Qarno migration.lnk").c_str());
}
