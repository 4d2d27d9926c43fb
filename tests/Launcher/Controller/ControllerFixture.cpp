/*
 * Builds and takes down what a controller test runs in, and drives the controller's blocking parts
 * from outside. A helper thread finds the process's message boxes and clicks or declines them
 * while a box holds the test's thread; atomics and a mutex connect the two. Timed steps run from a
 * thread timer inside the stage's own message loop. A test with a game page calls ServeLoader
 * before GameParams, which needs its digest and port, then queues steps and calls RunPass; EndPass
 * clears the state for the next pass.
 */
#include "ControllerFixture.h"
#include "Support/GdiplusEnvironment.h"

#include <cstdio>

#include "Common/MD5.h"
#include "Launcher/Loader/LoaderTestSupport.h"

using namespace Qarno;

namespace ControllerTest {

// Cuts each character to one byte, so it suits ASCII such as digests and loopback addresses; Utf8
// below keeps other text.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// ---- message boxes ---------------------------------------------------------

MessageBoxAnswerer::MessageBoxAnswerer() : mThread([this] { Run(); }) {}

MessageBoxAnswerer::~MessageBoxAnswerer() {
  mStop = true;
  mThread.join();
}

void MessageBoxAnswerer::Arm(int button) { mButton = button; }

std::vector<std::wstring> MessageBoxAnswerer::Answered() {
  std::lock_guard<std::mutex> guard(mMutex);
  return mAnswered;
}

std::vector<std::wstring> MessageBoxAnswerer::Captions() {
  std::lock_guard<std::mutex> guard(mMutex);
  return mCaptions;
}

namespace {

struct BoxSearch {
  int mButton = 0;  // 0: any box
  HWND mBox = nullptr;
};

// EnumWindows calls this for the top-level windows, and FALSE stops it at the first match. Message
// boxes share the class #32770 with other dialogs, which is why the armed button is asked for as
// well.
BOOL CALLBACK FindBox(HWND window, LPARAM data) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  wchar_t name[16] = {};
  ::GetClassNameW(window, name, 16);
  BoxSearch* search = reinterpret_cast<BoxSearch*>(data);
  // A box with the armed button: another dialog of the process is passed by.
  if (process == ::GetCurrentProcessId() && wcscmp(name, L"#32770") == 0 && ::IsWindowVisible(window) &&
      (search->mButton == 0 || ::GetDlgItem(window, search->mButton) != nullptr)) {
    search->mBox = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectText(HWND window, LPARAM data) {
  wchar_t name[16] = {}, text[512] = {};
  ::GetClassNameW(window, name, 16);
  // The message is in a Static control, so the class check leaves the button texts out. Longer
  // texts are cut at 511 characters.
  if (_wcsicmp(name, L"Static") == 0 && ::GetWindowTextW(window, text, 512) > 0)
    *reinterpret_cast<std::wstring*>(data) += text;
  return TRUE;
}

}  // namespace

// UTF-8 of a wide text (for the test output).
static std::string Utf8(const std::wstring& text) {
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int) text.size(), nullptr, 0, nullptr, nullptr);
  std::string bytes(size > 0 ? size : 0, '\0');
  if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int) text.size(), &bytes[0], size, nullptr, nullptr);
  return bytes;
}

// "[caption] text" of a box.
static std::wstring BoxWords(HWND box) {
  std::wstring text;
  ::EnumChildWindows(box, CollectText, (LPARAM) &text);
  wchar_t caption[256] = {};
  ::GetWindowTextW(box, caption, 256);
  return L"[" + std::wstring(caption) + L"] " + text;
}

// Posts the box its decline: no, else cancel, else OK.
static void PostDecline(HWND box) {
  int decline = ::GetDlgItem(box, IDNO) ? IDNO : ::GetDlgItem(box, IDCANCEL) ? IDCANCEL : IDOK;
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(decline, BN_CLICKED), 0);
}

void MessageBoxAnswerer::Decline(HWND box) {
  // The words are read first, as the box may be gone once the decline is posted. This runs on the
  // helper thread or, through TakeUnexpected, on the test's, hence the lock.
  std::wstring words = BoxWords(box);
  fprintf(stderr, "unexpected message box declined: %s\n", Utf8(words).c_str());
  {
    std::lock_guard<std::mutex> guard(mMutex);
    mUnexpected.push_back(words);
  }
  PostDecline(box);
}

std::vector<std::wstring> MessageBoxAnswerer::TakeUnexpected() {
  BoxSearch any;
  ::EnumWindows(FindBox, (LPARAM) &any);
  // While a button is armed the box is left to Run. The swap below empties the list, so a box is
  // reported once.
  if (any.mBox != nullptr && mButton == 0) Decline(any.mBox);
  std::lock_guard<std::mutex> guard(mMutex);
  std::vector<std::wstring> taken;
  taken.swap(mUnexpected);
  return taken;
}

void MessageBoxAnswerer::Run() {
  // A box that nothing is armed for (or that lacks the armed button) would
  // hold its test for good: once it has stayed a while it is kept as
  // unexpected and declined, the decline posted again each second while it
  // stays. The box last answered is passed by while it closes.
  HWND answered = nullptr;
  HWND unexpected = nullptr;
  DWORD since = 0;
  bool told = false;
  while (!mStop) {
    ::Sleep(20);
    int button = mButton;
    if (button != 0) {
      BoxSearch search;
      search.mButton = button;
      ::EnumWindows(FindBox, (LPARAM) &search);
      HWND control = search.mBox ? ::GetDlgItem(search.mBox, button) : nullptr;
      if (control != nullptr) {
        Answer(search.mBox, control, button);
        answered = search.mBox;
        unexpected = nullptr;
        continue;
      }
    }
    BoxSearch any;
    ::EnumWindows(FindBox, (LPARAM) &any);
    if (any.mBox != nullptr && any.mBox == answered) continue;
    // A box is given time to make its buttons, and a test to arm for it.
    DWORD grace = told ? 1000 : button != 0 ? 1500 : 500;
    // A different box, or none, starts the time again. With nothing armed a box is declined after
    // 500 ms and, if it stays, again about each 1000 ms; with a button armed that the box lacks,
    // the first decline comes after 1500 ms.
    if (any.mBox != unexpected) {
      unexpected = any.mBox;
      since = ::GetTickCount();
      told = false;
    } else if (unexpected != nullptr && ::GetTickCount() - since > grace) {
      if (told) {
        PostDecline(unexpected);
      } else {
        Decline(unexpected);
        told = true;
      }
      since = ::GetTickCount();
    }
  }
}

void MessageBoxAnswerer::Answer(HWND box, HWND control, int button) {
  ::Sleep(100);  // let the box finish showing
  std::wstring text;
  ::EnumChildWindows(box, CollectText, (LPARAM) &text);
  wchar_t caption[256] = {};
  ::GetWindowTextW(box, caption, 256);
  {
    // Kept before the click, and mButton is cleared before it too: once the box closes, the test's
    // thread goes on and may read Answered or arm the next button, which a later clearing would
    // wipe out.
    std::lock_guard<std::mutex> guard(mMutex);
    mAnswered.push_back(text);
    mCaptions.push_back(caption);
  }
  mButton = 0;
  RECT r;
  ::GetWindowRect(control, &r);
  ::SetForegroundWindow(box);
  ::SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(2, in, sizeof(INPUT));
  for (int i = 0; i < 50 && ::IsWindow(box); ++i) ::Sleep(20);
  // The click went astray: the button's own click, then its command to
  // the box, until the box is gone.
  if (::IsWindow(box)) ::PostMessageW(control, BM_CLICK, 0, 0);
  // Ten seconds at the most: 500 rounds of 20 ms, the command posted in each 25th, so twice a
  // second. mStop ends it early, since the destructor waits in join.
  for (int i = 0; i < 500 && ::IsWindow(box) && !mStop; ++i) {
    ::Sleep(20);
    if (i % 25 == 24) ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM) control);
  }
}

// ---- steps -----------------------------------------------------------------

Steps* Steps::sCurrent = nullptr;

// A timer procedure gets no pointer to its object, so sCurrent carries it and one Steps object can
// be active at a time. The timer has no window; its ticks arrive when this thread's message loop
// dispatches them, which puts the steps inside the stage's loop.
Steps::Steps(DWORD timeoutMs) : mStart(::GetTickCount()), mTimeout(timeoutMs) {
  sCurrent = this;
  mTimer = ::SetTimer(nullptr, 0, 20, &Steps::Tick);
}

Steps::~Steps() {
  ::KillTimer(nullptr, mTimer);
  sCurrent = nullptr;
  EXPECT_TRUE(Done()) << "steps left: " << mSteps.size() - mNext;
}

Steps& Steps::Then(std::function<bool()> step) {
  mSteps.push_back(std::move(step));
  return *this;
}

void CALLBACK Steps::Tick(HWND, UINT, UINT_PTR, DWORD) {
  // A WM_TIMER already queued can still be dispatched after KillTimer, when sCurrent is null.
  if (sCurrent != nullptr) sCurrent->Run();
}

void Steps::Run() {
  if (mFailed) return;
  if (::GetTickCount() - mStart > mTimeout) {
    // Also after the last step: a loop that should have ended by now.
    mFailed = true;
    ADD_FAILURE() << (Done() ? std::string("the loop did not end in time")
                             : "step " + std::to_string(mNext) + " did not finish in time");
    ::PostQuitMessage(0);
    return;
  }
  // At most one step a tick: true moves on, false has the same step called again at the next tick.
  if (!Done() && mSteps[mNext]()) ++mNext;
}

// ---- fixture ---------------------------------------------------------------

void ControllerFixture::SetUp() {
  mLog.reset(new QarnoTest::LogCapture);
  mFolder.reset(new QarnoTest::TempFolder(L"controller"));
  wchar_t current[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, current);
  mSavedFolder = current;
  ::SetCurrentDirectoryW(mFolder->Path().c_str());
  mEngine.reset(new QarnoTest::PageEngineScope);
  ASSERT_TRUE(mEngine->registered);
  mSite.reset(new QarnoTest::PageSite);
  mBoxes.reset(new MessageBoxAnswerer);

  mApp = new QarnoLauncherApp;
  mMain = new MainWindow;
  mApp->mMainWindow = mMain;
  mApp->mTitle = L"Qarno Test";
  mApp->mWidth = 800;
  mApp->mHeight = 600;
  mApp->mUseCurrentPath = true;
  mApp->mAppTimeout = 3000;
  mFrame = new FrameWindow(QarnoLauncherApp::_FRAME_WIN);
  ASSERT_TRUE(mFrame->Create(L"Qarno Test", 40, 40, 640, 480, FrameWindow::_POPUP));
  ResetController();
  MicroClient::sFrameWindow = mFrame;
  MicroClient::InstallCallbacks();
  ::SetEnvironmentVariableW(L"QARNO_TEST_RENDER_FRAME", L"1");
  ::SetEnvironmentVariableW(L"QARNO_TEST_LOADER_LOG", (*mFolder / L"calls.txt").c_str());
}

// The controller's state lives in statics that outlast a test, so the next one would start with
// what was left. The window pointers are just dropped here; EndPass is what deletes the windows.
void ControllerFixture::ResetController() {
  using namespace MicroClient;
  sCurrentPage = nullptr;
  sIMWindow = sVideoWindow = nullptr;
  sLoginDone = sResizing = sGamePageFound = sFrameShown = false;
  sRefreshCount = 0;
  sExitCode = _EXIT_NONE;
  sGameStage = _STAGE_NONE;
  sParamWaitTick = 0;
  sFoundGameURL = L"";
}

void ControllerFixture::TearDown() {
  // A message box the test did not arm an answer for is its failure.
  for (const std::wstring& box : mBoxes->TakeUnexpected()) ADD_FAILURE() << "unexpected message box " << Utf8(box);
  EndPass();
  if (mApp != nullptr) {
    mApp->DeleteAllPages();
    mMain->DestroyWindow();
    delete mApp;  // and the frame windows of its table
    delete mMain;
  }
  MicroClient::sFrameWindow = nullptr;
  McState::DeleteThread();
  LoaderHost::SetDefaultTrust();
  ::SetEnvironmentVariableW(L"QARNO_TEST_RENDER_FRAME", nullptr);
  ::SetEnvironmentVariableW(L"QARNO_TEST_LOADER_LOG", nullptr);
  mLoaderServer.Stop();
  mBoxes.reset();
  mSite.reset();
  QarnoTest::Pump(20);
  mEngine.reset();
  ::SetCurrentDirectoryW(mSavedFolder.c_str());
  // Comes after the saved folder is current again, because Windows does not remove a folder that
  // is a process's current one.
  mFolder.reset();
  mLog.reset();
}

// Puts the drive in front and turns the slashes: folder "/build/loader" with "x.dll" gives
// "Z:\build\loader\x.dll".
std::wstring ControllerFixture::BuildFile(const std::string& relative) {
  std::wstring path = L"Z:";
  for (char c : std::string(QARNO_TEST_LOADER_DIR "/") + relative) path += c == '/' ? L'\\' : (wchar_t) c;
  return path;
}

void ControllerFixture::ServeLoader() {
  mLoaderBytes = QarnoTest::FileBytes(BuildFile("QarnoTestLoader.dll"));
  ASSERT_FALSE(mLoaderBytes.empty());
  // The bytes are loaded before the server starts, since the handler answers with them. Paths that
  // begin with the seven characters /dev/bl get 404; other paths get the library, whatever their
  // name.
  ASSERT_TRUE(mLoaderServer.Start([this](const QarnoTest::HttpRequest& r) {
    QarnoTest::HttpResponse answer;
    if (r.mPath.compare(0, 7, "/dev/bl") == 0)
      answer.mStatus = 404;
    else
      answer.mBody = mLoaderBytes;
    return answer;
  }));
  MD5Code digest = MD5::Calculate(mLoaderBytes.data(), (_dword) mLoaderBytes.size());
  mLoaderDigest = Narrow(digest.ToText().GetData());
  LoaderHost::sTrust.mBlacklistHost = Wide("127.0.0.1:" + std::to_string(mLoaderServer.Port())).c_str();
  LoaderHost::sTrust.mSupportAddress = L"help@test.invalid";
  LoaderHost::sTrust.mSignerNames = Array<String>();
  LoaderHost::sTrust.mDigests = Array<MD5Code>();
  LoaderHost::sTrust.mDigests.Append(digest);
}

std::wstring ControllerFixture::LoaderURL() const { return mLoaderServer.Url("/game/qarno3d.lod"); }

std::string ControllerFixture::Page(const std::string& body) {
  return "<html><head><title>Portal</title></head><body>" + body + "</body></html>";
}

std::string ControllerFixture::Param(const std::string& name, const std::string& value) {
  return "<param name=\"" + name + "\" value=\"" + value + "\">";
}

// The extra pairs come last, so one of them overrides an earlier pair of the same key.
std::string ControllerFixture::GameParams(const std::string& extra) const {
  // A later pair of the same key wins: the first address leads nowhere.
  return Param("liburl", "http://127.0.0.1:1/nowhere.lod") + Param("libmd5", mLoaderDigest) +
         Param("liburl", Narrow(LoaderURL())) + Param("size", "1") + Param("param1", "k1=v1") +
         Param("other", "x") + Param("param2", "k2=v2") + extra;
}

// Runs after a pass and again in TearDown, so it has to cope with finding nothing left: window
// pointers are checked first and cleared once their windows are deleted.
void ControllerFixture::EndPass() {
  using namespace MicroClient;
  sGameStage = _STAGE_NONE;
  sGamePageFound = false;
  sLoginDone = false;
  sFoundGameURL = L"";
  McState::DeleteThread();
  if (sIMWindow != nullptr) DeleteWebWindow(sIMWindow);
  if (sVideoWindow != nullptr) DeleteWebWindow(sVideoWindow);
  sIMWindow = sVideoWindow = nullptr;
  LoaderHost::Shutdown();
  if (Platform::GetGameWindowRecord().mHandle != nullptr) {
    sParamWaitTick = 0;
    Platform::GetGameWindowRecord().DestroyWindow();
  }
  if (mApp == nullptr) return;
  for (_dword slot = 0; slot < QarnoLauncherApp::_WINDOW_SLOTS; ++slot) {
    FrameWindow* frame = mApp->GetWindow(slot);
    if (frame != nullptr && frame->mHandle != nullptr) ::ShowWindow(frame->mHandle, SW_HIDE);
  }
  if (mApp->mLaunchMode == QarnoLauncherApp::_LAUNCH_FRAME && Main() != nullptr) ::ShowWindow(Main(), SW_HIDE);
  // The page goes back into the first frame window. Its child style is set before SetParent, as
  // Windows asks for when a window becomes a child; SetParent does not change the style itself.
  WebWindow* parked = mApp->FindParkedPage();
  if (parked != nullptr && mApp->mLaunchMode == QarnoLauncherApp::_LAUNCH_FRAME) {
    parked->Hide();
    ::SetWindowLongW(parked->mHandle, GWL_STYLE, WS_CHILD | WS_VISIBLE);
    ::SetParent(parked->mHandle, mFrame->mHandle);
    mFrame->mChild = nullptr;
  }
  QarnoTest::Pump(10);
}

// The stages block in their message loops, so Steps that are to act on them must be set up before
// this call. A mode outside the three goes straight to the game stage.
void ControllerFixture::RunPass() {
  switch (mApp->mLaunchMode) {
    case QarnoLauncherApp::_LAUNCH_FRAME:
      MicroClient::RunFrameStage();
      break;
    case QarnoLauncherApp::_LAUNCH_WEB:
      MicroClient::RunWebStage();
      break;
    case QarnoLauncherApp::_LAUNCH_LOCAL:
      MicroClient::SetupLocalLoader();
      break;
  }
  MicroClient::RunGameStage();
  EndPass();
}

// False while there is no game window or nothing was rendered. One pixel stands for the picture:
// the centre, (320, 240) in a 640 by 480 client area, must be pure green.
bool ControllerFixture::GameShowsFrame() {
  HWND game = Game();
  if (game == nullptr || !LoaderHost::sHost.mRendered) return false;
  RECT r;
  ::GetClientRect(game, &r);
  HDC dc = ::GetDC(game);
  COLORREF centre = ::GetPixel(dc, r.right / 2, r.bottom / 2);
  ::ReleaseDC(game, dc);
  return centre == RGB(0, 255, 0);
}

// GDI+ for the whole program.
static ::testing::Environment* const sGdiplus =
    ::testing::AddGlobalTestEnvironment(new QarnoTest::GdiplusEnvironment);

}  // namespace ControllerTest
