// The product as a player sees it: the program that carries the product's
// launcher.lua and skin (QarnoLook.exe; only its config.lua, beside it,
// differs from the product's: it names this test's portal), on screen
// through the splash, the main window with the game, the IM window that
// the portal's server data opens, and the exit question. Texts are looked
// for by the shapes of their glyphs in the Chinese font, skin images pixel
// for pixel (ScreenShapes.h); a screenshot of each view goes to the test
// output.
#include "Launcher/Program/ProgramFixture.h"
#include "Launcher/Program/ScreenShapes.h"

#include <atomic>

using namespace QarnoTest;

namespace {

// Colours and texts of the product's launcher.lua, and the main window's
// default caption-item colour and size.
const uint32_t _TEXT = 0xF2F4F8, _DIM = 0x9AA3B8, _ITEM = 0xC6AA66;
const float _ITEM_PIXELS = 13;
const int _BORDER = 1;
// A match of a text's shape this good is the text in the Chinese font.
const double _SAME_TEXT = 0.8;

std::wstring LookProgram() { return ProgramFolder() + L"\\QarnoLook.exe"; }
std::wstring SkinImage(const wchar_t* name) {
  return ProgramFolder() + L"\\..\\..\\..\\Launcher\\Program\\skin\\" + name;
}

std::string Narrowed(const wchar_t* text) {
  std::string out;
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  out.resize(size > 0 ? size - 1 : 0);
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  return out;
}

// Waits for a visible top-level window of that class (at most 60 s); null
// when none came.
HWND WaitForWindow(LauncherProcess& run, const wchar_t* className) {
  HWND found = nullptr;
  run.WaitFor(
      [&] {
        std::vector<HWND> shown = run.Windows(className);
        found = shown.empty() ? nullptr : shown.front();
        return found != nullptr || run.Wait(0);
      },
      60000);
  return found;
}

// The screen point at (x, y) of a window.
POINT At(HWND window, int x, int y) {
  RECT r;
  ::GetWindowRect(window, &r);
  return POINT{r.left + x, r.top + y};
}

}  // namespace

TEST_F(Program, TheProductAsAPlayerSeesIt) {
  TrustedRoot root(ProgramFolder() + L"\\ProgramRoot.der");
  ASSERT_TRUE(root.Added());
  std::string loader = Read(ProgramFolder() + L"\\ProgramLoader.dll");
  ASSERT_FALSE(loader.empty());
  const std::string loaderDigest = DigestText(loader), packed = Packed(loader);
  // The update check finds the running build: no new build.
  const std::string selfDigest = DigestText(Read(LookProgram()));
  ASSERT_EQ(32u, selfDigest.size());

  // The server data is held back until the main window has been looked at,
  // so that the IM window it opens does not cover the caption yet.
  std::atomic<bool> serveData(false);
  HttpTestServer server;
  struct Release {
    std::atomic<bool>& mFlag;
    ~Release() { mFlag = true; }
  };
  std::string base;
  ASSERT_TRUE(server.Start([&](const HttpRequest& request) {
    HttpResponse response;
    const std::string& path = request.mPath;
    auto starts = [&](const char* prefix) { return path.rfind(prefix, 0) == 0; };
    if (starts("/Qarno.md5")) {
      response.mBody = selfDigest;
    } else if (starts("/report")) {
      response.mBody = "ok";
    } else if (starts("/portal/")) {
      response.mBody = "<html><head><title>Portal</title></head><body>Portal <iframe src=\"" + base +
                       "/game/\"></iframe></body></html>";
    } else if (starts("/game/")) {
      response.mBody = "<html><body>Game <param name=\"liburl\" value=\"" + base + "/game.lod\"><param name=\"libmd5\" value=\"" +
                       loaderDigest + "\"><param name=\"size\" value=\"10\"><param name=\"param1\" value=\"server=look\"></body></html>";
    } else if (starts("/game.lod")) {
      return HttpTestServer::ServeRange(request, packed);
    } else if (starts("/info")) {
      for (int i = 0; i < 6000 && !serveData; ++i) ::Sleep(10);
      response.mBody = "{\"status\":\"1\",\"data\":{\"user\":\"\\u73a9\\u5bb642\",\"logoff\":\"" + base +
                       "/logoff/\",\"server\":\"\\u4e00\\u533a\",\"im\":\"" + base +
                       "/im/\",\"servers\":[{\"servers\":\"\\u4e00\\u533a\",\"serverURLs\":\"" + base +
                       "/portal/?qarno_uid=42\"}]}}";
    } else if (starts("/im/")) {
      response.mBody = "<html><head><title>IM</title></head><body>IM page</body></html>";
    } else {
      response.mStatus = 404;
    }
    return response;
  }));
  Release release{serveData};
  base = "http://127.0.0.1:" + std::to_string(server.Port());
  Write(L"config.lua",
        "local site = '" + base + "'\n"
        "QarnoConfig = {\n"
        "  portal = site .. '/portal/?qarno_uid=42', forum = site .. '/forum/', news = site .. '/news/',\n"
        "  exitPage = '', newBuild = site .. '/Qarno.exe', newBuildDigest = site .. '/Qarno.md5', pluginSetup = '',\n"
        "  serverInfo = site .. '/info?u={qarno_uid}&sign={sign}', serverInfoSign = '{qarno_uid}qarno',\n"
        "  report = site .. '/report', framePages = { site .. '/login/' }, quietPages = { site .. '/portal/' },\n"
        "}\n"
        "_launcher.appName = 'QarnoLook'\n"
        "_launcher.title = 'Qarno'\n"
        "_launcher.width = 1200\n"
        "_launcher.height = 820\n"
        "_launcher.appSize = 20\n"
        "_launcher.useCurrentPath = true\n");
  std::wstring journal = mStart / L"loader.log";
  ::SetEnvironmentVariableW(L"QARNO_TEST_LOADER_LOG", journal.c_str());
  GdiplusSession gdiplus;

  LauncherProcess run;
  run.PauseAt("[MC] Local mc md5");
  ASSERT_TRUE(run.Start(LookProgram(), L"", mStart.Path(), true));

  // ---- the splash, held while the update check runs ----
  ASSERT_TRUE(run.WaitPaused(60000)) << "the update check did not run";
  std::vector<HWND> splashes = run.Windows(L"Qarno Frame Window");
  ASSERT_EQ(1u, splashes.size()) << "only the splash is on screen";
  Pixels splash = CaptureScreenOf(splashes.front());
  SaveScreenshot(splash, L"product-splash");
  {
    TextMatch label = FindText(splash, RECT{100, 70, 410, 100}, _DIM, GdiTextShape(L"正在启动…", 14));
    EXPECT_GE(label.overlap, _SAME_TEXT) << "the splash label";
  }
  run.Resume();

  // ---- the main window with the game ----
  Pixels shown = GameOnScreen(run, journal, L"product-main-window");
  ASSERT_FALSE(shown.argb.empty()) << "no game frame in one main window";
  HWND main = run.Windows(L"Qarno Main Window").front();
  Pixels captionLeft = ReadPng(SkinImage(L"caption_left.png"));
  ASSERT_GT(captionLeft.height, 0);
  const int W = shown.width, band = _BORDER + captionLeft.height;
  {
    // No menu bar below the caption band: the client area starts there.
    RECT window;
    ::GetWindowRect(main, &window);
    POINT client = {0, 0};
    ::ClientToScreen(main, &client);
    EXPECT_EQ(band, client.y - window.top) << "the client area begins right below the caption band";
    EXPECT_EQ(nullptr, ::GetMenu(main)) << "the custom caption draws its own menu row";
    Pixels game = Pixels::Make(W - 2 * _BORDER, shown.height - band - _BORDER,
                               [&](int x, int y) { return shown.At(x + _BORDER, y + band); });
    EXPECT_GT(GreenShare(game), 0.9) << "the game fills the client area";
    Pixels top = Pixels::Make(game.width, 30, [&](int x, int y) { return game.At(x, y); });
    EXPECT_GT(GreenShare(top), 0.9) << "the game begins at the client area's top";
  }
  RECT caption = {0, 0, W, band};
  {
    TextMatch title = FindText(shown, RECT{0, 0, W / 2, band}, _TEXT, GdiTextShape(L"Qarno", 0));
    EXPECT_GE(title.overlap, _SAME_TEXT) << "the title";
  }
  for (const wchar_t* text : {L"游戏", L"刷新", L"清理缓存", L"老板键", L"论坛", L"新闻", L"桌面快捷方式"}) {
    TextMatch item = FindText(shown, caption, _ITEM, GdiplusTextShape(text, _ITEM_PIXELS));
    EXPECT_GE(item.overlap, _SAME_TEXT) << "the menu text " << Narrowed(text);
  }
  {
    // The caption buttons from the right edge: close, maximise, minimise,
    // tray; restore only while maximised.
    const wchar_t* order[] = {L"cap_close.png", L"cap_max.png", L"cap_min.png", L"cap_tray.png"};
    int right = W;
    for (const wchar_t* name : order) {
      Pixels image = ReadPng(SkinImage(name));
      std::vector<POINT> places = FindImage(shown, caption, image);
      ASSERT_EQ(1u, places.size()) << Narrowed(name);
      EXPECT_LT(places.front().x + image.width, right) << Narrowed(name) << " left of the one before";
      if (right == W) {
        EXPECT_GE(places.front().x + image.width, W - _BORDER - 8) << "close at the right edge";
      }
      right = places.front().x + 1;
    }
    EXPECT_TRUE(FindImage(shown, caption, ReadPng(SkinImage(L"cap_restore.png"))).empty());
  }

  // ---- the IM window the server data opens ----
  serveData = true;
  HWND im = WaitForWindow(run, L"Qarno Web Window");
  ASSERT_NE(nullptr, im) << "the server data opened no IM window";
  ::Sleep(500);
  Pixels imShown = CaptureScreenOf(im);
  SaveScreenshot(imShown, L"product-im-window");
  {
    Pixels close = ReadPng(SkinImage(L"im_close.png"));
    std::vector<POINT> places = FindImage(imShown, RECT{0, 0, imShown.width, imShown.height}, close);
    ASSERT_EQ(1u, places.size()) << "the IM window's close button";
    EXPECT_LE(imShown.width - (places.front().x + close.width), 12) << "at the right edge";
    EXPECT_LE(places.front().y, 12) << "at the top";
    EXPECT_GT(places.front().x, imShown.width / 2);
    TextMatch title = FindText(imShown, RECT{0, 0, imShown.width, places.front().y + close.height + 8}, _TEXT,
                               GdiTextShape(L"VIP专线", 0));
    EXPECT_GE(title.overlap, _SAME_TEXT) << "the IM window's title";
  }
  {
    // The player's name from the server data in the caption; the IM
    // window is moved off the caption first, as a player would.
    RECT r;
    ::GetWindowRect(im, &r);
    ::SetWindowPos(im, nullptr, 0, 1024 - (r.bottom - r.top), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::Sleep(500);
    Pixels served = CaptureScreenOf(main);
    SaveScreenshot(served, L"product-main-window-served");
    TextMatch user = FindText(served, caption, _ITEM, GdiplusTextShape(L"玩家42", _ITEM_PIXELS));
    EXPECT_GE(user.overlap, _SAME_TEXT) << "the player's name";
    // The caption drawn again with the game running (the stand-in game
    // claims every message it is given) keeps its title.
    TextMatch title = FindText(served, RECT{0, 0, W / 2, band}, _TEXT, GdiTextShape(L"Qarno", 0));
    EXPECT_GE(title.overlap, _SAME_TEXT) << "the title with the game running";
  }

  // ---- the exit question ----
  EXPECT_TRUE(run.Windows(L"#32770").empty()) << "no message box";
  ::PostMessageW(main, WM_CLOSE, 0, 0);
  HWND prompt = WaitForWindow(run, L"Qarno Frame Window");
  ASSERT_NE(nullptr, prompt) << "no exit question";
  ::Sleep(300);
  Pixels question = CaptureScreenOf(prompt);
  SaveScreenshot(question, L"product-exit-question");
  {
    TextMatch text = FindText(question, RECT{16, 56, 324, 108}, _TEXT, GdiTextShape(L"是否确定退出Qarno？", 15));
    EXPECT_GE(text.overlap, _SAME_TEXT) << "the exit question in its box";
  }
  EXPECT_TRUE(run.Windows(L"#32770").empty()) << "the question is the prompt window, not a message box";
  POINT yes = At(prompt, 70 + 48, 124 + 15);
  MouseTo(yes.x, yes.y);
  MouseButton(true);
  MouseButton(false);
  ASSERT_TRUE(run.Wait(30000)) << "the launcher did not end on yes";
  EXPECT_EQ(0u, run.ExitCode());
  ::SetEnvironmentVariableW(L"QARNO_TEST_LOADER_LOG", nullptr);
}
