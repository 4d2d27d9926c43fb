// The controller tests' fixture: the settings singleton with a main-window
// record and the first frame window, the controller's callbacks installed,
// OLE with the stand-in page engine, a loopback portal (PageSite) and a
// loopback loader server with the stand-in loader library, a log capture,
// message boxes answered by a helper thread that finds and clicks them, and
// a small runner of timed steps for the stages' blocking message loops.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Launcher/Pages/PageTestSupport.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/Net/McState.h"
#include "Launcher/Controller/MicroClient.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Pages/WebWindow.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/WindowPixels.h"

namespace ControllerTest {

std::string Narrow(const std::wstring& text);
std::wstring Wide(const std::string& text);

// Answers this process's message boxes: the next one that shows gets a
// real mouse click on the armed button (IDYES, IDNO, IDOK, IDCANCEL). A box
// that shows while nothing is armed is declined (no, cancel or OK) and
// kept as unexpected; the fixture fails the running test with it. (The
// test that raised a box is still running while it is up: the box holds
// that test's thread.)
class MessageBoxAnswerer {
 public:
  MessageBoxAnswerer();
  ~MessageBoxAnswerer();
  void Arm(int button);
  // Texts of the boxes answered so far.
  std::vector<std::wstring> Answered();
  // Their captions, in the same order.
  std::vector<std::wstring> Captions();
  // "[caption] text" of each unexpected box since the last call, and of a
  // box still on screen now (declined too).
  std::vector<std::wstring> TakeUnexpected();

 private:
  void Run();
  // Clicks the button of the box and waits until the box is gone.
  void Answer(HWND box, HWND control, int button);
  // Keeps the box as unexpected and posts it its decline.
  void Decline(HWND box);
  std::atomic<bool> mStop{false};
  std::atomic<int> mButton{0};
  std::mutex mMutex;
  std::vector<std::wstring> mAnswered;
  std::vector<std::wstring> mCaptions;
  std::vector<std::wstring> mUnexpected;
  // Last: the thread starts once everything it reads is initialised.
  std::thread mThread;
};

// Steps run one after another from a thread timer while a stage's message
// loop runs: each is called every 20 ms until it answers true. Steps that
// do not finish, or a loop that has not ended, within the time post
// WM_QUIT and fail the test.
class Steps {
 public:
  explicit Steps(DWORD timeoutMs = 30000);
  ~Steps();
  Steps& Then(std::function<bool()> step);
  bool Done() const { return mNext >= mSteps.size(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void Run();
  std::vector<std::function<bool()>> mSteps;
  size_t mNext = 0;
  DWORD mStart;
  DWORD mTimeout;
  UINT_PTR mTimer;
  bool mFailed = false;
  static Steps* sCurrent;
};

class ControllerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Qarno::QarnoLauncherApp& App() { return *mApp; }
  HWND Main() const { return Qarno::MicroClient::GetMainWindow(); }
  HWND Game() const { return Qarno::MicroClient::GetGameWindow(); }
  // The stand-in loader served at /game/qarno3d.lod (with a 404 blacklist),
  // trusted by its digest.
  void ServeLoader();
  // A file of the launcher tests' build folder (the stand-in loaders, the
  // sender program), as a Windows path.
  static std::wstring BuildFile(const std::string& relative);
  std::wstring LoaderURL() const;
  std::string LoaderDigest() const { return mLoaderDigest; }
  // A page of the portal with params (name, value pairs).
  static std::string Page(const std::string& body);
  static std::string Param(const std::string& name, const std::string& value);
  std::string GameParams(const std::string& extra = "") const;
  // Clears the controller's statics.
  void ResetController();
  // What the stage loop does after a pass: state back, loader and game
  // window gone, the windows hidden.
  void EndPass();
  // One pass of the stage loop: the stage of the launch mode, then the
  // game stage, then EndPass.
  void RunPass();
  // The game window shows the stand-in loader's green frame.
  bool GameShowsFrame();
  size_t LogCount(const std::wstring& part) { return mLog->Count(part); }

  std::unique_ptr<QarnoTest::LogCapture> mLog;
  std::unique_ptr<QarnoTest::TempFolder> mFolder;
  std::wstring mSavedFolder;
  std::unique_ptr<QarnoTest::PageEngineScope> mEngine;
  std::unique_ptr<QarnoTest::PageSite> mSite;
  QarnoTest::HttpTestServer mLoaderServer;
  std::string mLoaderBytes;
  std::string mLoaderDigest;
  Qarno::QarnoLauncherApp* mApp = nullptr;
  Qarno::MainWindow* mMain = nullptr;
  Qarno::FrameWindow* mFrame = nullptr;
  std::unique_ptr<MessageBoxAnswerer> mBoxes;
};

}  // namespace ControllerTest
