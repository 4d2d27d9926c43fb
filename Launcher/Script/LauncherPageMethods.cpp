// `_Launcher` page method: the frame page, a web window on a frame window
// that shows the portal in the frame launch mode. It is made hidden, with
// the controller's page callbacks and no scroll bars, ActiveX, script
// message boxes or context menu, and parked in the page map; the start-up
// code navigates it. The page map owns it from then on.
#include "Launcher/Script/QarnoLauncher.h"

#include "Common/Log.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Controller/MicroClient.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Pages/WebBrowserHost.h"
#include "Launcher/Pages/WebWindow.h"

namespace Qarno {

void QarnoLauncher::AddWebWindow(int x, int y, int width, int height, StringPtr url, _dword style, bool flag,
                                 _dword slot) {
  FrameWindow* frame = SlotWindow(slot);
  if (frame == _null) return;
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  app->mLaunchMode = QarnoLauncherApp::_LAUNCH_FRAME;

  WebWindow* page = new WebWindow((int) style, frame->mHandle, x, y, width, height);
  // A popup page is kept placed over the frame window.
  frame->mChild = style == WebWindow::_KIND_POPUP ? page->mHandle : _null;
  if (x != 0 || y != 0) {
    frame->mChildX = x;
    frame->mChildY = y;
  }
  if (width != 0 || height != 0) {
    frame->mChildWidth = width;
    frame->mChildHeight = height;
  }

  page->mOnNavigate = &MicroClient::OnPageLoad;
  page->mOnNavigated = &MicroClient::OnPageNavigated;
  page->mOnReady = &MicroClient::OnPageReady;
  if (page->mHost != _null) {
    const wchar_t switches[] = {L's', L'a', L'm', L'c'};
    for (wchar_t letter : switches) WebBrowserHost::ClearSwitch(page->mHost, letter);
  }

  Log::Trace(L"[MC] Add page at: %ls", url.GetData());
  page->Hide();
  frame->mFollowChild = false;
  page->mShowOnDone = flag;
  app->mFramePageURL = url.GetData();
  app->ParkPage(page);
}

}  // namespace Qarno
