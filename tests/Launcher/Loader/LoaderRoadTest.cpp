// The whole road of the loader under Wine with a display: a host window,
// the download, the trust decision, loading a stand-in loader library,
// parameters in order, per-frame driving, the loading screen until the
// first frame, focus and mouse messages after it only, unload and reload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/MD5.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Loader/LoaderTestSupport.h"
#include "Platform/FileSystem.h"
#include "Platform/System.h"
#include "Support/TempFolder.h"
#include "Platform/Window.h"
#include "Support/HttpTestServer.h"
#include "Support/LogCapture.h"
#include "Support/WindowPixels.h"

using namespace Qarno;
using QarnoTest::CallsOf;
using QarnoTest::HttpRequest;
using QarnoTest::HttpResponse;
using QarnoTest::HttpTestServer;

namespace {

// The main-window record's hook: mouse clicks go to the game, as the
// launcher's main-window hook passes them on.
bool ForwardToGame(WindowMessage* message) {
  // Returning true tells the caller the message was taken. Every message but the left button press
  // gets false, so the game window goes on handling it itself.
  if (message->mMessage == WM_LBUTTONDOWN) {
    LoaderHost::SendMessage(message);
    return true;
  }
  return false;
}
// Has static storage because the engine keeps only a pointer to it, from SetUp until TearDown
// clears that pointer.
WindowRecord sMainRecord;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class LoaderRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because the host, its parameters and its source are static and may still hold
    // what an earlier test left.
    LoaderHost::Reset();
    mFolder.reset(new QarnoTest::TempFolder(L"road"));
    mCalls = *mFolder / L"calls.txt";
    ::SetEnvironmentVariableW(L"QARNO_TEST_LOADER_LOG", mCalls.c_str());
    ::SetEnvironmentVariableW(L"QARNO_TEST_RENDER_FRAME", L"3");
    // With the value 0 the host adds the plugin version to the zoaparam parameter; the test of
    // that parameter sets 1 to turn this off.
    Platform::SetEnvironment(L"[MICRO-CLIENT]", 0);

    // The class is never unregistered, so when several tests share a process the later
    // registrations fail. That does no harm, as the first registration still stands.
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QarnoTestTop";
    ::RegisterClassW(&wc);
    mTop = ::CreateWindowExW(0, L"QarnoTestTop", L"top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 320, nullptr,
                             nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, mTop);
    sMainRecord.mMessageHook = ForwardToGame;
    GetEngine()->mWindow = &sMainRecord;
    ASSERT_TRUE(Platform::CreateMainWindow(L"", mTop, 0, 0, 320, 240));
    // Borrowed from the window record, which also destroys it in TearDown. Tests must not destroy
    // it themselves.
    mGame = Platform::GetGameWindowRecord().mHandle;
    Pump();
  }
  void TearDown() override {
    // The order matters. The host lets go of the library and its download while the windows and
    // the server still exist, and the game window goes before the top window, whose destruction
    // would take it along behind the record's back. The folder goes last, since Windows does not
    // delete a library file that is still loaded.
    LoaderHost::Shutdown();
    Platform::GetGameWindowRecord().DestroyWindow();
    ::DestroyWindow(mTop);
    GetEngine()->mWindow = nullptr;
    // Undoes the blacklist host, support address, signer names and digests that ServeLoader and
    // the tests overwrite.
    LoaderHost::SetDefaultTrust();
    ::SetEnvironmentVariableW(L"QARNO_TEST_LOADER_LOG", nullptr);
    ::SetEnvironmentVariableW(L"QARNO_TEST_RENDER_FRAME", nullptr);
    ::SetEnvironmentVariableW(L"[MICRO-CLIENT]", nullptr);
    mServer.Stop();
    mFolder.reset();
  }
  // Empties this thread's message queue and returns at once when nothing waits, so a pass of Idle
  // never blocks here.
  void Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  // Serves `dll` as the loader (and a 404 blacklist) and points the host at it.
  void ServeLoader(const std::wstring& dll, bool trusted = true) {
    // Kept in a member because the server's handler reads these bytes for as long as the server
    // runs. The function returns void since gtest's ASSERT macros need that; a failed one leaves
    // only this function, not the calling test.
    mLoaderBytes = QarnoTest::FileBytes(dll);
    ASSERT_FALSE(mLoaderBytes.empty());
    ASSERT_TRUE(mServer.Start([this](const HttpRequest& r) {
      HttpResponse answer;
      // Compares just the first 7 characters, so a blacklist request with something after that
      // path is answered with 404 too.
      if (r.mPath.compare(0, 7, "/dev/bl") == 0) {
        answer.mStatus = 404;
      } else {
        answer.mBody = mLoaderBytes;
      }
      return answer;
    }));
    // This digest says which file the download should yield. Whether that file may be loaded is
    // decided apart from it, through the lists in sTrust below.
    String digest = MD5::Calculate(mLoaderBytes.data(), (_dword) mLoaderBytes.size()).ToText();
    LoaderHost::SetSource(mServer.Url("/game/qarno3d.lod").c_str(), digest);
    LoaderHost::sHost.mLoaderFile = (*mFolder / L"qarno3d.lod").c_str();
    // The port is known only once the server has started, so this and the URL above have to follow
    // Start.
    std::string host = "127.0.0.1:" + std::to_string(mServer.Port());
    LoaderHost::sTrust.mBlacklistHost = Wide(host).c_str();
    LoaderHost::sTrust.mSupportAddress = L"help@test.invalid";
    // With no signer names, acceptance hangs on the digest list alone. When `trusted` is false
    // that list stays empty too, and the loader is refused.
    LoaderHost::sTrust.mSignerNames = Array<String>();
    LoaderHost::sTrust.mDigests = Array<MD5Code>();
    if (trusted) LoaderHost::sTrust.mDigests.Append(MD5::Calculate(mLoaderBytes.data(), (_dword) mLoaderBytes.size()));
  }
  // One pass of the game stage's idle function.
  void Idle() {
    // Messages go first, then a finished download is loaded, then the frame is driven. A library
    // loaded in this pass therefore gets its first Tick in the same pass. Once a module is present
    // the download is no longer polled.
    Pump();
    if (LoaderHost::sHost.mModule == nullptr && LoaderHost::PollDownload()) {
      ++mWritten;
      // Load answers 1 or 0, so the sum counts the successful loads made through Idle; a test's
      // direct calls to Load are not counted.
      mLoaded += LoaderHost::Load();
    }
    LoaderHost::Tick();
  }
  template <typename F>
  bool IdleUntil(F done, int passes = 1500) {
    // Asks `done` after each pass and before sleeping, so it stops on the very pass that made the
    // condition true. 1500 passes of 5 ms give a limit of at least 7.5 seconds.
    for (int i = 0; i < passes; ++i) {
      Idle();
      if (done()) return true;
      ::Sleep(5);
    }
    return false;
  }
  // Gives `window` the keyboard focus (again, should the display move it
  // meanwhile) and runs one idle pass.
  void FocusAndIdle(HWND window) {
    // Up to 20 tries, 10 ms apart, allow the display about 200 ms to settle.
    for (int i = 0; i < 20; ++i) {
      ::SetFocus(window);
      Pump();
      if (::GetFocus() == window) break;
      ::Sleep(10);
    }
    ASSERT_EQ(window, ::GetFocus());
    // Calls Tick directly, because Idle would pump messages first and the focus could move again
    // after the check above.
    LoaderHost::Tick();
  }
  // Reads the point (40, 200), which is left of and below the middle. It lies clear of the
  // animation, and the tests expect plain background there even while an error text is shown, so
  // it tells the loading screen from the library's drawing.
  COLORREF CentrePixel() {
    HDC dc = ::GetDC(mGame);
    COLORREF c = ::GetPixel(dc, 40, 200);
    ::ReleaseDC(mGame, dc);
    return c;
  }
  COLORREF PixelAt(int x, int y) {
    HDC dc = ::GetDC(mGame);
    COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(mGame, dc);
    return c;
  }
  // Pixels of the game window's band y0..y1 that are not the screen's
  // background, read in one copy.
  int DrawnPixels(int y0, int y1) {
    // The client area starts at 0, so r.right is its full width.
    RECT r;
    ::GetClientRect(mGame, &r);
    HDC dc = ::GetDC(mGame);
    QarnoTest::Pixels band = QarnoTest::CaptureDC(dc, 0, y0, r.right, y1 - y0);
    ::ReleaseDC(mGame, dc);
    int n = 0;
    // The mask drops the alpha byte: 0xFF111111 becomes 0x111111 and is not counted. The
    // background has three equal channels, so their order does not matter.
    for (uint32_t pixel : band.argb) n += (pixel & 0xFFFFFF) != 0x111111;
    return n;
  }
  // Reads the log anew on each call. A stored result is a snapshot and does not grow with later
  // calls of the library.
  std::vector<std::string> Calls() { return QarnoTest::RecordedCalls(mCalls); }

  std::unique_ptr<QarnoTest::TempFolder> mFolder;
  std::wstring mCalls;
  HWND mTop = nullptr;
  HWND mGame = nullptr;
  HttpTestServer mServer;
  std::string mLoaderBytes;
  // Counts how often PollDownload reported a finished file, which shows that one download is
  // consumed only once.
  int mWritten = 0;
  int mLoaded = 0;
};

std::string HandleText(HWND window) {
  char text[32];
  // Lower-case hex without a prefix, the form the library's log uses. The cast to 32 bits loses
  // nothing, since window handles have no more significant bits.
  snprintf(text, sizeof(text), "%lx", (unsigned long) (uintptr_t) window);
  return text;
}

}  // namespace

TEST_F(LoaderRoad, DownloadLoadDriveAndReload) {
  ServeLoader(QarnoTest::TestLoaderPath());
  LoaderHost::AddParam(L"param1", L"k1=v1");
  // Split at the first "=" into the key zoaparam and the value "a|b|". The plugin version is then
  // joined on, which gives "a|b|pluginver|0x00010003" in the log.
  LoaderHost::AddParam(L"param2", L"zoaparam=a|b|");
  LoaderHost::AddParam(L"param3", L"k3=");
  // An empty name and value end the list: param9 is added after it and must not show up among the
  // setup calls.
  LoaderHost::AddParam(L"", L"");
  LoaderHost::AddParam(L"param9", L"late=x");
  EXPECT_EQ(0, LoaderHost::Prepare(mGame));  // nothing cached: the download starts
  EXPECT_EQ(mTop, LoaderHost::sHost.mTopWindow);
  ::SetFocus(mGame);

  // Loaded; frames 1 and 2 are not rendered: the loading screen stays.
  ASSERT_TRUE(IdleUntil([] { return LoaderHost::sHost.mModule != nullptr; }));
  // IdleUntil stopped on the pass that loaded the library, so only one frame has been driven and
  // the loading screen can still be examined.
  EXPECT_EQ(1, mLoaded);
  ASSERT_FALSE(LoaderHost::sHost.mRendered);
  EXPECT_EQ(RGB(0x11, 0x11, 0x11), CentrePixel());
  // The animation's frame at ((320 - 2) / 2, (240 - 2) / 2); no message below it.
  COLORREF gif = PixelAt(161, 121);
  // Timing decides which frame of the animation is showing, so any of its three colours will do.
  EXPECT_TRUE(gif == RGB(255, 0, 0) || gif == RGB(0, 0, 255) || gif == RGB(255, 255, 0)) << std::hex << gif;
  EXPECT_EQ(0, DrawnPixels(167, 227));
  ::SendMessageW(mGame, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6));  // dropped before the first frame
  ASSERT_TRUE(IdleUntil([] { return LoaderHost::sHost.mRendered; }, 50));
  EXPECT_EQ(RGB(0, 255, 0), CentrePixel());

  FocusAndIdle(mGame);
  // Counted after the game window has the focus, so that a message caused by gaining it is not
  // taken for one caused by moving to mTop.
  size_t before = CallsOf(Calls(), "message").size();
  FocusAndIdle(mTop);  // an ancestor of the game window: no change
  EXPECT_EQ(before, CallsOf(Calls(), "message").size());
  // A separate top-level window, not an ancestor of the game window. Moving the focus here and
  // back must therefore produce a deactivation and an activation.
  HWND other = ::CreateWindowExW(0, L"QarnoTestTop", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 430, 0, 100, 100,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  FocusAndIdle(other);
  FocusAndIdle(mGame);
  ::SendMessageW(mGame, WM_LBUTTONDOWN, 0, MAKELPARAM(7, 8));
  Idle();
  ::DestroyWindow(other);

  std::vector<std::string> calls = Calls();
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ("create " + HandleText(mGame) + " [] [] [] 1", calls[0]);
  EXPECT_EQ("setup [k1] [v1]", calls[1]);
  EXPECT_EQ("setup [zoaparam] [a|b|pluginver|0x00010003]", calls[2]);
  EXPECT_EQ("setup [k3] []", calls[3]);
  EXPECT_EQ("update 1", calls[4]);  // no parameter after the empty key
  std::vector<std::string> renders = CallsOf(calls, "render");
  ASSERT_FALSE(renders.empty());
  EXPECT_EQ("render 3", renders[0]);
  // Nothing reached the message export before the first frame.
  size_t firstRender = 0, firstMessage = calls.size();
  // Runs backwards so that the last assignment is the earliest entry. The form `i-- > 0` visits
  // index 0 and still ends, though size_t cannot go below zero.
  for (size_t i = calls.size(); i-- > 0;) {
    if (calls[i].compare(0, 6, "render") == 0) firstRender = i;
    if (calls[i].compare(0, 7, "message") == 0) firstMessage = i;
  }
  EXPECT_LT(firstRender, firstMessage);
  std::vector<std::string> messages = CallsOf(calls, "message");
  // 6 is WM_ACTIVATE, with 0 for losing and 1 for gaining the focus; 513 is WM_LBUTTONDOWN.
  // MAKELPARAM(7, 8) is 8 * 65536 + 7 = 524295. The earlier click at (5, 6) must not appear.
  std::vector<std::string> expected = {"message 6 0 0", "message 6 1 0",
                                       "message 513 0 " + std::to_string(MAKELPARAM(7, 8))};
  ASSERT_GE(messages.size(), 3u);
  // Only the last three are compared, because the display may have moved the focus earlier and
  // added messages of its own.
  EXPECT_EQ(expected, std::vector<std::string>(messages.end() - 3, messages.end()));
  EXPECT_TRUE(CallsOf(calls, "progress").empty());  // looked up, never called

  // Unload: Delete, the guard emptied, the library gone; then load again.
  HMODULE module = LoaderHost::sHost.mModule;
  wchar_t guard[64];
  // The guard is an environment variable named after the module handle, so a handle of 0x10000000
  // gives "[QarnoLoader-10000000]". Its value is the loader's path. The name must be built before
  // Unload, while the handle is still known.
  swprintf(guard, 64, L"[QarnoLoader-%lx]", (unsigned long) (uintptr_t) module);
  String value;
  ASSERT_TRUE(Platform::GetEnvironment(guard, value));
  EXPECT_STREQ(LoaderHost::sHost.mLoaderFile.GetData(), value.GetData());
  LoaderHost::Unload();
  EXPECT_EQ("delete " + HandleText(mGame), Calls().back());
  EXPECT_TRUE(!Platform::GetEnvironment(guard, value) || value.Length() == 0);
  EXPECT_EQ(nullptr, ::GetModuleHandleW(LoaderHost::sHost.mLoaderFile.GetData()));
  // Loads again from the file already on disk, with no new Prepare or download, which is why
  // mWritten is still 1 below.
  EXPECT_EQ(1, LoaderHost::Load());
  EXPECT_EQ(2u, CallsOf(Calls(), "create").size());
  EXPECT_EQ(1, mWritten);
}

TEST_F(LoaderRoad, BrokenLibrariesAreUnloadedWithoutUpdateOrDelete) {
  // NoRender is turned down before its create export is called; FailCreate gets that call and
  // fails in it. Hence 0 and 1 expected create entries.
  struct {
    const wchar_t* mVariant;
    size_t mCreates;
  } cases[] = {{L"NoRender", 0}, {L"FailCreate", 1}};
  for (auto& c : cases) {
    std::wstring file = *mFolder / (std::wstring(c.mVariant) + L".lod");
    ASSERT_TRUE(Platform::CopyFile(QarnoTest::TestLoaderPath(c.mVariant).c_str(), file.c_str()));
    ::DeleteFileW(mCalls.c_str());
    LoaderHost::sHost.mLoaderFile = file.c_str();
    // Each variant's own digest is accepted, so a result of 0 cannot come from the trust check.
    LoaderHost::sTrust.mDigests = Array<MD5Code>();
    LoaderHost::sTrust.mDigests.Append(Platform::GetFileMD5(file.c_str()));
    LoaderHost::Prepare(mGame);
    EXPECT_EQ(0, LoaderHost::Load());
    EXPECT_EQ(nullptr, LoaderHost::sHost.mModule);
    EXPECT_EQ(nullptr, LoaderHost::sHost.mUpdate);
    // Driving the host after a failed load must do nothing: with no module and no update pointer,
    // neither update nor delete may reach the log.
    for (int i = 0; i < 5; ++i) Idle();
    std::vector<std::string> calls = Calls();
    EXPECT_EQ(c.mCreates, CallsOf(calls, "create").size());
    EXPECT_TRUE(CallsOf(calls, "update").empty());
    EXPECT_TRUE(CallsOf(calls, "delete").empty());
    EXPECT_EQ(nullptr, ::GetModuleHandleW(file.c_str()));
  }
}

TEST_F(LoaderRoad, RefusedOrForeignLoaderIsConsumedOnce) {
  // Refused: its digest is not an accepted one (and it carries no signature).
  ServeLoader(QarnoTest::TestLoaderPath(), false);
  LoaderHost::Prepare(mGame);
  for (int i = 0; i < 200 && mWritten == 0; ++i) {
    Idle();
    ::Sleep(5);
  }
  // Thirty more passes after the refusal show that the same file is not picked up, checked or
  // fetched again.
  for (int i = 0; i < 30; ++i) Idle();
  EXPECT_EQ(1, mWritten);
  EXPECT_EQ(0, mLoaded);
  EXPECT_STREQ(L"Invalid loader, contact help@test.invalid", LoaderHost::sHost.mErrorText.GetData());
  EXPECT_EQ(1u, mServer.Requests().size());
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(RGB(0x11, 0x11, 0x11), CentrePixel());  // the loading screen stays, with the message
  EXPECT_GT(DrawnPixels(167, 227), 20);
  LoaderHost::Shutdown();

  // Already set up by someone else in this process: left alone.
  LoaderHost::sHost.mLoaderFile = (*mFolder / L"qarno3d.lod").c_str();
  // The digest is accepted now, so only the guard set below can make Load answer 0.
  LoaderHost::sTrust.mDigests.Append(MD5::Calculate(mLoaderBytes.data(), (_dword) mLoaderBytes.size()));
  HMODULE other = ::LoadLibraryW(LoaderHost::sHost.mLoaderFile.GetData());
  ASSERT_NE(nullptr, other);
  wchar_t guard[64];
  // Loading the same path twice in a process yields the same handle, so the host will look for a
  // guard of exactly this name and find a value it did not set.
  swprintf(guard, 64, L"[QarnoLoader-%lx]", (unsigned long) (uintptr_t) other);
  ::SetEnvironmentVariableW(guard, L"elsewhere");
  EXPECT_EQ(0, LoaderHost::Load());
  EXPECT_EQ(nullptr, LoaderHost::sHost.mModule);
  EXPECT_TRUE(Calls().empty());
  ::SetEnvironmentVariableW(guard, nullptr);
  ::FreeLibrary(other);
  ::FreeLibrary(other);  // the reference the host left
}

TEST_F(LoaderRoad, BlacklistedLoaderIsStoppedWithItsMessage) {
  ServeLoader(QarnoTest::TestLoaderPath());
  // The blacklist names this loader with a text of its own.
  MD5Code digest = MD5::Calculate(mLoaderBytes.data(), (_dword) mLoaderBytes.size());
  // One blacklist entry is the 16 digest bytes, a 4-byte length in characters and the text in
  // UTF-16. This text has 24 characters, so the entry takes 16 + 4 + 48 = 68 bytes.
  std::wstring text = L"This loader is withdrawn";
  uint32_t length = (uint32_t) text.size();
  std::string list((const char*) digest.mCode, 16);
  list.append((const char*) &length, 4);
  list.append((const char*) text.data(), text.size() * 2);
  mServer.Stop();
  ASSERT_TRUE(mServer.Start([&](const HttpRequest& r) {
    HttpResponse answer;
    answer.mBody = r.mPath == "/dev/bl" ? list : mLoaderBytes;
    return answer;
  }));
  // The restarted server may have another port, so both the blacklist host and the download URL
  // are set again.
  std::string host = "127.0.0.1:" + std::to_string(mServer.Port());
  LoaderHost::sTrust.mBlacklistHost = Wide(host).c_str();
  LoaderHost::SetSource(mServer.Url("/game/qarno3d.lod").c_str(), digest.ToText());
  ::SetEnvironmentVariableW(L"QARNO_TEST_RENDER_FRAME", L"1");
  LoaderHost::Prepare(mGame);
  ASSERT_TRUE(IdleUntil([] { return LoaderHost::sHost.mBlocked; }));
  EXPECT_EQ(nullptr, LoaderHost::sHost.mModule);
  EXPECT_STREQ(text.c_str(), LoaderHost::sHost.mErrorText.GetData());
  // The log ends with a delete, so the library had been created and running before the blacklist
  // stopped it.
  EXPECT_EQ("delete " + HandleText(mGame), Calls().back());
  // One more pass lets the loading screen be drawn over what the library had rendered.
  Idle();
  EXPECT_EQ(RGB(0x11, 0x11, 0x11), CentrePixel());  // the loading screen is back, with the text
  EXPECT_GT(DrawnPixels(167, 227), 20);
}

TEST_F(LoaderRoad, PrepareUsesACachedOrLocalLoaderAtOnce) {
  const std::string bytes = QarnoTest::FileBytes(QarnoTest::TestLoaderPath());
  std::wstring cached = *mFolder / L"qarno3d.lod";
  // Taken from the unpacked bytes for every case, so the compressed file matches only after
  // unpacking.
  String digest = MD5::Calculate(bytes.data(), (_dword) bytes.size()).ToText();
  struct {
    const char* mName;
    std::wstring mUrl;
    std::string mFile;  // what the cached file holds
    int mAnswer;
  } cases[] = {
      {"cached", L"http://127.0.0.1:1/l", bytes, 1},
      {"cached as a compressed block", L"http://127.0.0.1:1/l", std::string(), 1},
      {"cached but different", L"http://127.0.0.1:1/l", "old", 0},
      {"local", L"LOCAL:\\\\" + QarnoTest::TestLoaderPath(), "old", 1},
      {"local file missing", L"local://" + (*mFolder / L"none.dll"), "old", 0},
  };
  {
    // Fills in the second case, left empty in the table because its contents have to be compressed
    // first.
    Buffer packed;
    packed.Assign(bytes.data(), (_dword) bytes.size(), true);
    Compression::Compress(packed, true);
    cases[1].mFile.assign((const char*) packed.GetBuffer(), packed.GetSize());
  }
  for (auto& c : cases) {
    // Ends the previous case's download thread; otherwise the check on mDownloadThread could see
    // an old one. The URL prefix for local files is accepted in upper or lower case and with
    // either kind of slash.
    LoaderHost::Shutdown();
    QarnoTest::TempFolder::WriteBytes(cached, c.mFile);
    LoaderHost::SetSource(c.mUrl.c_str(), digest);
    LoaderHost::sHost.mLoaderFile = cached.c_str();
    EXPECT_EQ(c.mAnswer, LoaderHost::Prepare(mGame)) << c.mName;
    EXPECT_EQ(c.mAnswer == 1 ? 1.0f : 0.0f, LoaderHost::sHost.mDownloadProgress) << c.mName;
    // An answer of 0 means a download thread was started, even for the local file that does not
    // exist.
    EXPECT_EQ(c.mAnswer == 0, LoaderHost::sHost.mDownloadThread != nullptr) << c.mName;
  }
  EXPECT_STREQ(L"old", Wide(QarnoTest::FileBytes(cached)).c_str());
  LoaderHost::Shutdown();
  // The later cases overwrote the cached file, so the compressed one is written again to see what
  // Prepare leaves on disk.
  QarnoTest::TempFolder::WriteBytes(cached, cases[1].mFile);
  LoaderHost::SetSource(L"http://127.0.0.1:1/l", digest);
  LoaderHost::sHost.mLoaderFile = cached.c_str();
  EXPECT_EQ(1, LoaderHost::Prepare(mGame));
  EXPECT_EQ(bytes, QarnoTest::FileBytes(cached));  // unpacked in place
}

TEST_F(LoaderRoad, PluginVersionJoinsZoaparamOutsideTheMicroClientOnly) {
  // Bars at both ends of the value are trimmed before joining: "||a||" becomes "a", then
  // "a|pluginver|0x00010003". An empty value gets no leading bar. For the micro client the value
  // is passed on untouched, trailing bar included.
  struct {
    const char* mName;
    _dword mMicro;
    const wchar_t* mValue;
    const char* mSetup;
  } cases[] = {
      {"trailing bar", 0, L"a|b|", "setup [zoaparam] [a|b|pluginver|0x00010003]"},
      {"bars on both ends", 0, L"||a||", "setup [zoaparam] [a|pluginver|0x00010003]"},
      {"empty", 0, L"", "setup [zoaparam] [pluginver|0x00010003]"},
      {"micro client", 1, L"a|b|", "setup [zoaparam] [a|b|]"},
  };
  std::wstring file = *mFolder / L"local.dll";
  ASSERT_TRUE(Platform::CopyFile(QarnoTest::TestLoaderPath().c_str(), file.c_str()));
  for (auto& c : cases) {
    // Unloads the previous case's library and clears its parameters; without this the count of two
    // setup calls would not hold. The log is deleted for the same reason.
    LoaderHost::Shutdown();
    ::DeleteFileW(mCalls.c_str());
    Platform::SetEnvironment(L"[MICRO-CLIENT]", c.mMicro);
    LoaderHost::SetSource((L"local://" + file).c_str(), L"");
    LoaderHost::sHost.mLoaderFile = (*mFolder / L"qarno3d.lod").c_str();
    LoaderHost::AddParam(L"param1", (std::wstring(L"zoaparam=") + c.mValue).c_str());
    LoaderHost::AddParam(L"param2", L"zoaparam=second");  // joined once only
    LoaderHost::sTrust.mDigests = Array<MD5Code>();
    LoaderHost::sTrust.mDigests.Append(Platform::GetFileMD5(file.c_str()));
    ASSERT_EQ(1, LoaderHost::Prepare(mGame)) << c.mName;
    ASSERT_EQ(1, LoaderHost::Load()) << c.mName;
    std::vector<std::string> setups = CallsOf(Calls(), "setup");
    ASSERT_EQ(2u, setups.size()) << c.mName;
    EXPECT_EQ(c.mSetup, setups[0]) << c.mName;
    EXPECT_EQ("setup [zoaparam] [second]", setups[1]) << c.mName;
  }
}

namespace {
// Inside Load, after the real trust check: what a rewrite of the checked
// file manages while the host holds it.
struct WindowProbe {
  std::wstring mFile;
  int mChecks = 0;
  bool mWritten = false, mDeleted = false, mRenamed = false;
};
// The trust check is a plain function without an argument, so it reaches its probe through this
// pointer. It points at a local of the test, which must put the real check back before it ends.
WindowProbe* sProbe;
bool CheckThenTamper() {
  // The real verdict is taken first and returned unchanged, so the attempts below cannot alter
  // whether Load goes on.
  bool trusted = LoaderHost::IsTrusted();
  WindowProbe& p = *sProbe;
  ++p.mChecks;
  // Shares everything, so the open can fail only because of the way another handle holds the file.
  // Opening is enough to prove the point; no byte is written.
  HANDLE w = ::CreateFileW(p.mFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (w != INVALID_HANDLE_VALUE) {
    p.mWritten = true;
    ::CloseHandle(w);
  }
  std::wstring moved = p.mFile + L".moved";
  // A rename that succeeds is undone at once, so Load still finds the file and the test fails on
  // the flag, not on a lost file.
  if (::MoveFileW(p.mFile.c_str(), moved.c_str())) {
    p.mRenamed = true;
    ::MoveFileW(moved.c_str(), p.mFile.c_str());
  }
  // Last: a file deleted here would leave nothing to load.
  if (::DeleteFileW(p.mFile.c_str())) {
    p.mDeleted = true;
    ::CopyFileW(QarnoTest::TestLoaderPath().c_str(), p.mFile.c_str(), FALSE);
  }
  return trusted;
}
}  // namespace

TEST_F(LoaderRoad, TheCheckedFileCannotBeRewrittenBeforeItLoads) {
  std::wstring file = *mFolder / L"qarno3d.lod";
  ASSERT_TRUE(Platform::CopyFile(QarnoTest::TestLoaderPath().c_str(), file.c_str()));
  LoaderHost::sHost.mLoaderFile = file.c_str();
  LoaderHost::sTrust.mDigests = Array<MD5Code>();
  LoaderHost::sTrust.mDigests.Append(Platform::GetFileMD5(file.c_str()));
  WindowProbe probe;
  probe.mFile = file;
  sProbe = &probe;
  LoaderHost::sTrustCheck = CheckThenTamper;
  LoaderHost::Prepare(mGame);
  // Success shows that holding the file against writers does not keep Windows from loading it.
  EXPECT_EQ(1, LoaderHost::Load());
  LoaderHost::sTrustCheck = LoaderHost::IsTrusted;
  EXPECT_EQ(1, probe.mChecks);
  EXPECT_FALSE(probe.mWritten) << "opened for writing between the check and the load";
  EXPECT_FALSE(probe.mRenamed) << "renamed between the check and the load";
  EXPECT_FALSE(probe.mDeleted) << "deleted between the check and the load";
  // Held only for that window: once unloaded the file is the user's again.
  LoaderHost::Unload();
  EXPECT_TRUE(Platform::DeleteFile(file.c_str()));

  // A file that cannot be held is neither checked nor loaded.
  ASSERT_TRUE(Platform::CopyFile(QarnoTest::TestLoaderPath().c_str(), file.c_str()));
  // This handle already has write access, so the host's attempt to hold the file while denying
  // writers meets a sharing violation.
  HANDLE writer = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, writer);
  QarnoTest::LogCapture log;
  // Set back to 0 so that the check below shows whether this second Load reached the trust check
  // at all.
  probe.mChecks = 0;
  LoaderHost::sTrustCheck = CheckThenTamper;
  EXPECT_EQ(0, LoaderHost::Load());
  LoaderHost::sTrustCheck = LoaderHost::IsTrusted;
  ::CloseHandle(writer);
  EXPECT_EQ(0, probe.mChecks);
  EXPECT_EQ(nullptr, LoaderHost::sHost.mModule);
  EXPECT_EQ(1u, log.Count(L"[DL] Cannot hold loader", 2));
}
