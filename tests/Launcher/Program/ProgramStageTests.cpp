// The launcher program past start-up: the stage loop and the shutdown, the
// upgrade's copy stage, the local-loader and the web road to a running
// game, and the windows on screen (screenshots in the test output).
#include "Launcher/Program/ProgramFixture.h"

using namespace QarnoTest;

// A web stage whose main window cannot be created ends the launcher with a
// failure line instead of repeating the stage without pumping messages.
TEST_F(Program, WebStageWithoutMainWindowEndsTheLauncher) {
  LauncherProcess run;
  RunToEnd(run, QarnoTest::ProgramFolder() + L"\\QarnoNoMain.exe");
  EXPECT_EQ(0u, run.ExitCode());
  int failures = 0, stages = 0;
  for (const std::string& line : run.Lines()) {
    if (line == "[MC] The main window cannot be created: the launcher ends") ++failures;
    if (line == "[MC] Show web window") ++stages;
  }
  EXPECT_EQ(1, failures);
  EXPECT_EQ(1, stages) << "one pass, no repetition";
}

// A user exit while a plug-in is not registered (the setup program in the
// data folder is a source to install it from) shows the plug-in window and
// keeps the launcher until that window is closed.
TEST_F(Program, UserExitWithAPluginMissingShowsThePluginWindow) {
  Write(L"launcher.lua",
        "_launcher.useCurrentPath = true\n"
        "_launcher:newFrameWin(4, 'plug-in', 100, 100, 300, 160, 1)\n");
  ::CreateDirectoryW((mStart / L"data").c_str(), nullptr);
  Write(L"data\\qarnosetup.exe", "MZ");
  LauncherProcess run;
  ASSERT_TRUE(run.Start(BareProgram(), L"", mStart.Path(), true));
  ASSERT_TRUE(run.WaitFor([&] { return !run.Windows(L"Qarno Main Window").empty(); }, 60000));
  EXPECT_FALSE(run.CloseAndConfirm(3000)) << "the plug-in window keeps the launcher";
  std::vector<HWND> plugin = run.Windows(L"Qarno Frame Window");
  ASSERT_EQ(1u, plugin.size());
  QarnoTest::GdiplusSession gdiplus;
  QarnoTest::SaveScreenshot(QarnoTest::CaptureScreenOf(plugin.front()), L"program-plugin-window");
  ::PostMessageW(plugin.front(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.Wait(30000));
  EXPECT_EQ(0u, run.ExitCode());
}

namespace {

// Waits until no process of that file name runs (at most 30 s).
bool WaitForNoProcess(const wchar_t* name) {
  for (int i = 0; i < 3000; ++i) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
      if (_wcsicmp(entry.szExeFile, name) == 0) found = true;
    ::CloseHandle(snapshot);
    if (!found) return true;
    ::Sleep(10);
  }
  return false;
}

}  // namespace

// The copy stage of an upgrade replaces the old program, starts it for the
// delete stage and goes straight to the shutdown: no stage loop, no user
// options, no self-copy, and the splash is left to the process's end.
TEST_F(Program, CopyStageGoesStraightToTheShutdown) {
  std::wstring old = mStart / L"old.exe";
  Write(L"old.exe", "an older build");
  Write(L"launcher.lua",
        "_launcher.useCurrentPath = true\n"
        "_launcher:newFrameWin(6, 'splash', 100, 100, 300, 120, 1)\n"
        "_launcher:copyTo([[" + Narrow(old) + "]])\n");
  ::CreateDirectoryW((mStart / L"data").c_str(), nullptr);
  // The restarted old build runs in the data folder: it only records how
  // it was started and aborts.
  Write(L"data\\launcher.lua", "print('restarted: ' .. _launcher.cmd) _launcher:abort()");
  LauncherProcess run;
  RunToEnd(run, BareProgram());
  EXPECT_EQ(0u, run.ExitCode());
  EXPECT_EQ(-1, run.IndexOf("[MC] Show web window")) << "no stage loop";
  EXPECT_FALSE(Exists(mStart / L"data\\QarnoBare.exe")) << "no self-copy";
  EXPECT_TRUE(Read(BareProgram()) == Read(old)) << "the old build was replaced";
  EXPECT_TRUE(WaitForNoProcess(L"old.exe"));
}

namespace {

// The share of a picture's pixels that are pure green (what the stand-in
// loader renders).
double GreenShare(const QarnoTest::Pixels& pixels) {
  if (pixels.argb.empty()) return 0;
  size_t green = 0;
  for (uint32_t argb : pixels.argb)
    if ((argb & 0xFFFFFF) == 0x00FF00) ++green;
  return (double) green / pixels.argb.size();
}

// Waits until the stand-in loader rendered, then what the main window
// shows, saved as `name`; empty when the game drew nothing.
QarnoTest::Pixels GameOnScreen(LauncherProcess& run, const std::wstring& journal, const wchar_t* name) {
  if (!run.WaitFor([&] { return Read(journal).find("render") != std::string::npos; }, 60000)) return {};
  std::vector<HWND> main = run.Windows(L"Qarno Main Window");
  if (main.size() != 1) return {};
  ::Sleep(300);
  QarnoTest::GdiplusSession gdiplus;
  QarnoTest::Pixels shown = QarnoTest::CaptureScreenOf(main.front());
  QarnoTest::SaveScreenshot(shown, name);
  return shown;
}

}  // namespace

// Local-loader mode: the script starts the loader the program carries; the
// main window shows and the game draws frames in it until the launcher is
// closed, which unloads the game.
TEST_F(Program, LocalLoaderModeRunsTheGameInTheMainWindow) {
  TrustedRoot root(QarnoTest::ProgramFolder() + L"\\ProgramRoot.der");
  ASSERT_TRUE(root.Added());
  std::wstring journal = mStart / L"loader.log";
  ::SetEnvironmentVariableW(L"QARNO_TEST_LOADER_LOG", journal.c_str());
  Write(L"launcher.lua",
        "_launcher.useCurrentPath = true\n"
        "_launcher.title = 'Qarno local test'\n"
        "_launcher:setCustomTitleBarBackground('caption_left.png', 'caption_mid.png', 'caption_right.png')\n"
        "_launcher:startLoader('GAME.DLL', 'server=local', 'quality=test')\n");
  LauncherProcess run;
  ASSERT_TRUE(run.Start(QarnoTest::ProgramFolder() + L"\\QarnoLocal.exe", L"", mStart.Path(), true));
  QarnoTest::Pixels shown = GameOnScreen(run, journal, L"program-main-window-game");
  ASSERT_FALSE(shown.argb.empty()) << "no game frame in one main window";
  EXPECT_GT(GreenShare(shown), 0.5) << "the game fills the main window's client area";
  std::string log = Read(journal);
  EXPECT_NE(std::string::npos, log.find("setup [server] [local]"));
  EXPECT_NE(std::string::npos, log.find("setup [quality] [test]"));
  ASSERT_TRUE(run.CloseAndConfirm(30000));
  EXPECT_EQ(0u, run.ExitCode());
  EXPECT_NE(std::string::npos, Read(journal).find("delete")) << "the game was unloaded";
  ::SetEnvironmentVariableW(L"QARNO_TEST_LOADER_LOG", nullptr);
}

namespace {

std::string Ascii(const Qarno::String& text) {
  std::string out;
  for (Qarno::_dword i = 0; i < text.Length(); ++i) out += (char) text.GetData()[i];
  return out;
}

}  // namespace

// The web road through the stand-in page engine: the portal page (a quiet
// address) holds the game page in a frame; its param elements name the
// loader, which is downloaded as a compressed block, checked against its
// digest and its signer, loaded and driven in the main window.
TEST_F(Program, WebRoadToARunningGame) {
  TrustedRoot root(QarnoTest::ProgramFolder() + L"\\ProgramRoot.der");
  ASSERT_TRUE(root.Added());
  std::string loader = Read(QarnoTest::ProgramFolder() + L"\\ProgramLoader.dll");
  ASSERT_FALSE(loader.empty());
  std::string digest = Ascii(Qarno::MD5::Calculate(loader.data(), (Qarno::_dword) loader.size()).ToText());
  std::string packed = QarnoTest::Packed(loader);
  QarnoTest::HttpTestServer server;
  ASSERT_TRUE(server.Start([&](const QarnoTest::HttpRequest& request) {
    QarnoTest::HttpResponse response;
    std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    if (request.mPath == "/portal/") {
      response.mBody = "<html><head><title>Portal</title></head><body>Portal <iframe src=\"" + base +
                       "/game/\"></iframe></body></html>";
    } else if (request.mPath == "/game/") {
      response.mBody = "<html><body>Game <param name=\"liburl\" value=\"" + base +
                       "/game.lod\"><param name=\"libmd5\" value=\"" + digest +
                       "\"><param name=\"size\" value=\"10\"><param name=\"param1\" value=\"server=web\"></body></html>";
    } else if (request.mPath.rfind("/game.lod", 0) == 0) {
      return QarnoTest::HttpTestServer::ServeRange(request, packed);
    } else {
      response.mStatus = 404;
    }
    return response;
  }));
  std::string portal = "http://127.0.0.1:" + std::to_string(server.Port()) + "/portal/";
  std::wstring journal = mStart / L"loader.log";
  ::SetEnvironmentVariableW(L"QARNO_TEST_LOADER_LOG", journal.c_str());
  Write(L"launcher.lua",
        "_launcher.useCurrentPath = true\n"
        "_launcher:setQuietURLs('" + portal + "', '', '', '')\n"
        "_launcher:startGame('" + portal + "')\n");
  LauncherProcess run;
  ASSERT_TRUE(run.Start(BareProgram(), L"", mStart.Path(), true));
  QarnoTest::Pixels shown = GameOnScreen(run, journal, L"program-web-road-game");
  ASSERT_FALSE(shown.argb.empty()) << "no game frame in one main window";
  EXPECT_GT(GreenShare(shown), 0.3);
  EXPECT_TRUE(run.HasLine("[MC] Found game url, " + portal));
  EXPECT_NE(std::string::npos, Read(journal).find("setup [server] [web]"));
  ASSERT_TRUE(run.CloseAndConfirm(30000));
  EXPECT_EQ(0u, run.ExitCode());
  ::SetEnvironmentVariableW(L"QARNO_TEST_LOADER_LOG", nullptr);
}

// The first frame window in frame mode (the portal page stays in it while
// its address is a frame address), and the splash, held on screen while
// the launcher checks for a new build; both as a person sees them. Closing
// the frame window asks the exit question.
TEST_F(Program, FirstFrameWindowAndSplashOnScreen) {
  Write(L"launcher.lua",
        "_launcher.useCurrentPath = true\n"
        "_launcher:newFrameWin(6, 'splash', 300, 300, 420, 150, 0)\n"
        "_launcher:setBackground('splash_bg.png', 6)\n"
        "_launcher:addProgressBar(0, 20, 118, 380, 14, '', 0xF2F4F8, 11, 1, 'bar_full.png', 'bar_empty.png', 6)\n"
        "_launcher:setBackground('frame_bg.png', 0)\n"
        "_launcher:addCloseButton(768, 4, 28, 28, 'frame_close.png', 'frame_close_hover.png', 'frame_close_down.png', 0)\n"
        "_launcher:setFrameURLs('about:blank', '', '', '')\n"
        "_launcher:addWebWindow(1, 38, 798, 561, 'about:blank', 1, true, 0)\n");
  LauncherProcess run;
  run.PauseAt("[MC] Get mc md5 fail");
  ASSERT_TRUE(run.Start(BareProgram(), L"", mStart.Path(), true));
  QarnoTest::GdiplusSession gdiplus;
  ASSERT_TRUE(run.WaitPaused(60000)) << "the check for a new build did not run";
  std::vector<HWND> splash = run.Windows(L"Qarno Frame Window");
  ASSERT_EQ(1u, splash.size()) << "only the splash is on screen";
  QarnoTest::Pixels splashShown = QarnoTest::CaptureScreenOf(splash.front());
  QarnoTest::SaveScreenshot(splashShown, L"program-splash");
  EXPECT_EQ(420, splashShown.width);
  run.Resume();
  HWND frame = nullptr;
  ASSERT_TRUE(run.WaitFor(
      [&] {
        std::vector<HWND> shown = run.Windows(L"Qarno Frame Window");
        frame = shown.size() == 1 && shown.front() != splash.front() ? shown.front() : nullptr;
        return frame != nullptr;
      },
      60000));
  ::Sleep(500);
  QarnoTest::Pixels frameShown = QarnoTest::CaptureScreenOf(frame);
  QarnoTest::SaveScreenshot(frameShown, L"program-first-frame-window");
  EXPECT_EQ(800, frameShown.width);
  EXPECT_EQ(600, frameShown.height);
  uint32_t band = frameShown.Rgb(400, 10);  // the skin's caption band: dark blue
  EXPECT_TRUE(band != 0 && (band & 0xFF) > (band >> 16)) << std::hex << band;
  ::PostMessageW(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.WaitFor(
      [&] {
        for (HWND box : run.Windows(L"#32770")) ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
        return run.Wait(0);
      },
      30000));
  EXPECT_EQ(0u, run.ExitCode());
}


// The splash's progress in the upgrade's copy (0.95) and delete (0.99)
// stages, seen while the stage retries a file that another program holds
// open; once it gives up, start-up goes on to the stage loop.
TEST_F(Program, SplashShowsTheUpgradeStagesProgress) {
  struct Case {
    const char* mMethod;
    double mProgress;
    const char* mLine;
  } cases[] = {{"copyTo", 0.95, "[MC] Cannot replace"}, {"deleteFile", 0.99, "[MC] Cannot delete"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mMethod);
    std::wstring held = mStart / L"held.exe";
    Write(L"held.exe", "held open");
    HANDLE file = ::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    Write(L"launcher.lua",
          "_launcher.useCurrentPath = true\n"
          "_launcher:newFrameWin(6, 'splash', 300, 300, 420, 150, 0)\n"
          "_launcher:setBackground('splash_bg.png', 6)\n"
          "_launcher:addProgressBar(0, 20, 118, 380, 14, '', 0xF2F4F8, 11, 1, 'bar_full.png', 'bar_empty.png', 6)\n"
          "_launcher:" + std::string(c.mMethod) + "([[" + Narrow(held) + "]])\n");
    LauncherProcess run;
    run.PauseAt(c.mLine);
    ASSERT_TRUE(run.Start(BareProgram(), L"", mStart.Path(), true));
    QarnoTest::GdiplusSession gdiplus;
    ASSERT_TRUE(run.WaitPaused(60000)) << "the stage did not give up";
    std::vector<HWND> splash = run.Windows(L"Qarno Frame Window");
    ASSERT_EQ(1u, splash.size());
    QarnoTest::Pixels shown = QarnoTest::CaptureScreenOf(splash.front());
    QarnoTest::SaveScreenshot(shown, std::wstring(L"program-splash-") + std::wstring(c.mMethod, c.mMethod + strlen(c.mMethod)));
    // The filled part of the bar is the skin's orange; the rest its grey.
    auto orange = [&](int x) {
      uint32_t p = shown.Rgb(x, 124);
      return (p >> 16) > 0xC0 && ((p >> 8) & 0xFF) < 0xC0 && (p & 0xFF) < 0x80;
    };
    int end = 20;
    while (end < 400 && (orange(end) || (end > 180 && end < 240))) ++end;  // the percent text sits mid-bar
    EXPECT_NEAR(c.mProgress, (end - 20) / 380.0, 0.02);
    run.Resume();
    ::CloseHandle(file);
    RunToEndAfterStart(run);
    EXPECT_EQ(0u, run.ExitCode());
  }
}
