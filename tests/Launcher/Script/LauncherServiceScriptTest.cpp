// The page and service methods of `_Launcher` that need windows or files:
// the frame page, cache cleaning through a message box or the prompt
// window, preload packs, the hall link without its library, the caption
// icon, and sendMsg.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shlobj.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "LauncherScriptSupport.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/Controller/MicroClient.h"
#include "Launcher/Pages/WebBrowserHost.h"
#include "Launcher/Pages/WebWindow.h"
#include "Platform/FileSystem.h"
#include "Support/TempFolder.h"
#include "Support/WindowPixels.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

class ServiceScript : public LauncherScriptTest {
 public:
  void SetUp() override {
    LauncherScriptTest::SetUp();
    mPrevious = Platform::PushCurrentDirectory(mFolder.Path().c_str());
  }
  void TearDown() override {
    mApp->DeleteAllPages();
    LauncherScriptTest::TearDown();
    Platform::PushCurrentDirectory(mPrevious);
  }

  GdiplusSession mGdiplus;
  TempFolder mFolder{L"services"};
  String mPrevious;
};

TEST_F(ServiceScript, TheFramePageIsParkedHiddenOverItsFrameWindow) {
  Run(L"frame_page.lua");
  // The last call (startGame) decides the mode; the page for slot 5 was
  // refused, so the frame page address is the second one.
  EXPECT_EQ(mApp->mLaunchMode, 0);
  EXPECT_TRUE(mApp->mFramePageURL == L"http://portal.example/second");
  ASSERT_EQ(mApp->mPages.Length(), 2u);
  WebWindow* popup = mApp->mPages[0].mPage;
  WebWindow* child = mApp->mPages[1].mPage;
  EXPECT_EQ(mApp->mPages[0].mId, -1);
  EXPECT_EQ(mApp->mPages[1].mId, -1);
  EXPECT_EQ(mApp->FindParkedPage(), popup);

  FrameWindow* frame = mApp->GetWindow(0);
  ASSERT_NE(popup->mHandle, nullptr);
  EXPECT_EQ(popup->mKind, 2);
  EXPECT_EQ(frame->mChild, popup->mHandle);
  EXPECT_EQ(frame->mChildX, 20);
  EXPECT_EQ(frame->mChildY, 40);
  EXPECT_EQ(frame->mChildWidth, 360);
  EXPECT_EQ(frame->mChildHeight, 240);
  EXPECT_FALSE(frame->mFollowChild);
  EXPECT_TRUE(popup->mShowOnDone);
  EXPECT_FALSE(popup->mShown);
  EXPECT_FALSE(::IsWindowVisible(popup->mHandle));
  // The controller's page callbacks.
  EXPECT_EQ(popup->mOnNavigate, &MicroClient::OnPageLoad);
  EXPECT_EQ(popup->mOnNavigated, &MicroClient::OnPageNavigated);
  EXPECT_EQ(popup->mOnReady, &MicroClient::OnPageReady);
  if (popup->mHost != nullptr) {
    EXPECT_EQ(popup->mHost->mScrollBars + popup->mHost->mActiveX + popup->mHost->mMessageBoxes +
                  popup->mHost->mContextMenu,
              0u);
  }

  // A child page: no popup page over its frame, no child rectangle.
  FrameWindow* second = mApp->GetWindow(1);
  EXPECT_EQ(child->mKind, 0);
  EXPECT_EQ(::GetParent(child->mHandle), second->mHandle);
  EXPECT_EQ(second->mChild, nullptr);
  EXPECT_EQ(second->mChildWidth, 0);
  EXPECT_FALSE(child->mShowOnDone);
  EXPECT_FALSE(::IsWindowVisible(child->mHandle));

  EXPECT_EQ(mLog.Count(L"[MC] Add page at: http://portal.example/frame"), 1u);
  EXPECT_EQ(mLog.Count(L"[MC] Add page at: http://portal.example/lost"), 0u);
  EXPECT_EQ(mLog.Count(L"[MC] Hide page 0x"), 2u);
}

bool IsBox(HWND window) {
  wchar_t name[16] = {};
  ::GetClassNameW(window, name, 16);
  return wcscmp(name, L"#32770") == 0 && ::IsWindowVisible(window);
}
BOOL CALLBACK CountBox(HWND window, LPARAM count) {
  if (IsBox(window)) ++*(int*) count;
  return TRUE;
}
BOOL CALLBACK FirstBox(HWND window, LPARAM out) {
  if (!IsBox(window)) return TRUE;
  *(HWND*) out = window;
  return FALSE;
}

// The message boxes of this thread on screen.
int CountBoxes(DWORD thread) {
  int n = 0;
  ::EnumThreadWindows(thread, &CountBox, (LPARAM) &n);
  return n;
}

// Answers the first message box of `thread` with `button`; answers how
// many boxes were open at the moment.
int Answer(DWORD thread, int button) {
  for (int i = 0; i < 500; ++i) {
    HWND box = nullptr;
    ::EnumThreadWindows(thread, &FirstBox, (LPARAM) &box);
    if (box != nullptr) {
      int open = CountBoxes(thread);
      ::PostMessageW(box, WM_COMMAND, button, 0);
      return open;
    }
    ::Sleep(10);
  }
  return 0;
}

ServiceScript* sRunning = nullptr;
int sPendingSeen = -1;
void CALLBACK AskAgain(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  sRunning->Run(L"clean_again.lua");
  sPendingSeen = sRunning->mApp->mPendingPrompt;
}

TEST_F(ServiceScript, CleanCacheAsksOnceWithAMessageBoxAndCleansOnYes) {
  const wchar_t* files[] = {L"qarno3d.lod", L"qarno3d.zob", L"qarnotest.zoc", L"qarnotest.zod", L"qarnotest2.lod"};
  for (const wchar_t* name : files) TempFolder::WriteBytes(mFolder / name, "cached");
  TempFolder::WriteBytes(mFolder / L"keep.txt", "kept");
  SetGlobal("appName", L"qarnotest");

  // While the question is up, the script asks again (from a timer the
  // box's loop runs): nothing happens; then the player answers yes.
  sRunning = this;
  sPendingSeen = -1;
  ::SetTimer(nullptr, 0, 50, &AskAgain);
  DWORD ui = ::GetCurrentThreadId();
  int open = 0;
  std::thread player([&] {
    for (int i = 0; i < 300 && sPendingSeen < 0; ++i) ::Sleep(10);
    open = Answer(ui, IDYES);
  });
  Run(L"clean_cache.lua");
  player.join();
  EXPECT_EQ(sPendingSeen, 2);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(mApp->mPendingPrompt, 0);
  for (const wchar_t* name : files) EXPECT_FALSE(TempFolder::Exists(mFolder / name)) << std::wstring(name).size();
  EXPECT_TRUE(TempFolder::Exists(mFolder / L"keep.txt"));

  // No: nothing is removed.
  TempFolder::WriteBytes(mFolder / L"qarno3d.zob", "cached");
  std::thread refuse([&] { Answer(ui, IDNO); });
  Run(L"clean_cache.lua");
  refuse.join();
  EXPECT_TRUE(TempFolder::Exists(mFolder / L"qarno3d.zob"));
  EXPECT_EQ(mApp->mPendingPrompt, 0);
}

TEST_F(ServiceScript, CleanCacheAsksThroughThePromptWindowWhenThereIsOne) {
  MainWindow main;
  mApp->mMainWindow = &main;
  ASSERT_TRUE(main.Create(L"Main", 600, 400, 0x71, 100, 100));
  // A message box here would be a fault: the watcher answers it and says so.
  DWORD ui = ::GetCurrentThreadId();
  bool done = false;
  int boxes = 0;
  std::thread watcher([&] {
    while (!done) {
      if (CountBoxes(ui) > 0) boxes += Answer(ui, IDNO);
      ::Sleep(10);
    }
  });
  Run(L"prompt_window.lua");
  done = true;
  watcher.join();
  EXPECT_EQ(boxes, 0);
  FrameWindow* prompt = mApp->GetWindow(3);
  ASSERT_NE(prompt, nullptr);
  EXPECT_TRUE(::IsWindowVisible(prompt->mHandle));
  EXPECT_EQ(mApp->mPendingPrompt, 2);
  EXPECT_EQ(prompt->mLabels[0].mText.Length(), 0u);
  EXPECT_TRUE(prompt->mLabels[1].mText == L"Clean the cache?");
  // Centred over the main window.
  RECT m, p;
  ::GetWindowRect(main.mHandle, &m);
  ::GetWindowRect(prompt->mHandle, &p);
  EXPECT_EQ(p.left, (m.left + m.right - 300) / 2);
  EXPECT_EQ(p.top, (m.top + m.bottom - 150) / 2);
  mApp->mMainWindow = nullptr;
}

std::vector<WindowMessage> sFrameMessages;
bool RecordFrameMessage(FrameMessage* message) {
  if (message->mMessage >= WM_USER) sFrameMessages.push_back(*message);
  return false;
}

TEST_F(ServiceScript, PacksHallIconAndMessages) {
  MainWindow main;
  mApp->mMainWindow = &main;
  ::CreateDirectoryW((mFolder / L"pack").c_str(), nullptr);
  TempFolder::WriteBytes(mFolder / L"pack\\qarno3d.lod", "loader");
  TempFolder::WriteBytes(mFolder / L"pack\\pack.zob", "engine pack");
  SetGlobal("pack", L"pack");
  sFrameMessages.clear();
  FrameWindow::sMessageHook = &RecordFrameMessage;
  Variable r = Run(L"services_more.lua");
  FrameWindow::sMessageHook = nullptr;
  // The pack's files reach the data folder (here the current folder).
  EXPECT_EQ(Field(r, L"installed"), L"true");
  EXPECT_EQ(FileBytes(mFolder / L"qarno3d.lod"), "loader");
  EXPECT_EQ(FileBytes(mFolder / L"pack.zob"), "engine pack");
  // No hall library: false, and the reason in the log.
  EXPECT_EQ(Field(r, L"hall"), L"false");
  EXPECT_EQ(mLog.Count(L"[MC] Load HallProcMsgHelper library failed!"), 1u);
  // A missing icon resource keeps the icon; an empty one clears it.
  EXPECT_NE(main.mCaptionIcon, nullptr);
  Run(L"clear_icon.lua");
  EXPECT_EQ(main.mCaptionIcon, nullptr);
  // No main window on screen: the message goes to the first frame window,
  // its wParam cut to 16 bits.
  ASSERT_EQ(sFrameMessages.size(), 1u);
  EXPECT_EQ(sFrameMessages[0].mMessage, 0x467u);
  EXPECT_EQ(sFrameMessages[0].mWParam, 0x2345u);
  EXPECT_EQ(sFrameMessages[0].mLParam, 0x9876);
  mApp->mMainWindow = nullptr;
}

TEST_F(ServiceScript, ShortcutsAndBrowsingStartWhatTheScriptNames) {
  wchar_t desktop[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop)));
  std::wstring link = std::wstring(desktop) + L"\\Qarno Script Link.lnk";
  ::DeleteFileW(link.c_str());
  Run(L"shortcut.lua");
  EXPECT_TRUE(mApp->mShortcutWanted);
  EXPECT_TRUE(TempFolder::Exists(link));
  ::DeleteFileW(link.c_str());

  // The address is opened through the shell: here a program that records
  // how it was started.
  std::wstring recorder = ProgramFolder() + L"\\..\\..\\Platform\\QarnoRecorder.exe";
  std::wstring record = mFolder / L"browsed.txt";
  SetGlobal("address", (L"\"" + recorder + L"\" \"" + record + L"\"").c_str());
  Run(L"browse.lua");
  for (int i = 0; i < 300 && !TempFolder::Exists(record); ++i) ::Sleep(10);
  ASSERT_TRUE(TempFolder::Exists(record));
}

}  // namespace
