// The controller's two extra web windows over the main window, the IM
// window (the portal's chat page, kind 3, hidden instead of closed) and the
// video window (kind 4, follows the main window, topmost), and the display
// of the server data: caption items, the server combo box of the drop-down
// window, and the IM window when the data asks for it. The controller owns
// both windows and their caption images.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Controller/MicroClient.h"

#include "Common/Log.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/Net/McState.h"
#include "Launcher/Graphics/MemoryImage.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Pages/WebBrowserHost.h"
#include "Launcher/Pages/WebWindow.h"
#include "Platform/Resource.h"

namespace Qarno {

// Replaces both images, freeing the old ones first, so it can be called again on the same window.
// Empty bytes leave that image null. The offsets come as top, then right: ApplyCaptionLook passes
// mIMCloseY before mIMCloseX.
void WebWindow::SetCloseButton(const Buffer& normal, const Buffer& hover, int top, int right) {
  delete mCloseImage;
  delete mCloseHoverImage;
  mCloseImage = normal.GetSize() > 0 ? LoadImageFromMemory(normal) : _null;
  mCloseHoverImage = hover.GetSize() > 0 ? LoadImageFromMemory(hover) : _null;
  mCloseTop = top;
  mCloseRight = right;
}

namespace MicroClient {

// The embedded resource `name`; empty when it is missing.
static void LoadSkin(StringPtr name, Buffer& bytes) {
  // An empty name is not looked up at all. Either failure releases the buffer, because the callers
  // take a size of 0 to mean "no image".
  if (name.Length() == 0 || !Platform::LoadResource(_null, name, bytes)) bytes.Release();
}

// Serves both the IM and the video window from the same IM settings; only the suffix differs
// between them. The window owns its caption image, so the old one is deleted before the new one is
// stored.
static void ApplyCaptionLook(WebWindow* window, StringPtr suffix) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  window->mBorderColor = app->mIMCaptionColor;
  window->mCaptionTextColor = app->mIMCaptionTextColor;
  window->mCaptionFont = app->mIMCaptionFont;
  window->mCaptionSuffix = suffix.GetData();
  Buffer image;
  LoadSkin(app->mIMTitleBg, image);
  delete window->mCaptionImage;
  window->mCaptionImage = image.GetSize() > 0 ? LoadImageFromMemory(image) : _null;
  Buffer normal, hover;
  LoadSkin(app->mIMCloseImage, normal);
  LoadSkin(app->mIMCloseHoverImage, hover);
  window->SetCloseButton(normal, hover, app->mIMCloseY, app->mIMCloseX);
  for (const wchar_t* letter = L"msc"; *letter != 0; ++letter) WebBrowserHost::ClearSwitch(window->mHost, *letter);
  // The window was laid out when it was made, before it had its caption
  // image: lay its caption band and border out again for this look.
  if (window->mHandle != _null) {
    ::SetWindowPos(window->mHandle, _null, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
}

// The controller's windows show once their page is ready.
static void OnWindowReady(WebWindow*) {}

// SW_RESTORE comes first so that a minimized window is opened again before it is made the
// foreground window.
static void BringBack(WebWindow* window) {
  ::ShowWindow(window->mHandle, SW_RESTORE);
  ::SetForegroundWindow(window->mHandle);
}

// Null passes straight through. Otherwise the window is destroyed while its images still exist,
// then the images and the object are freed. No pointer of the caller is cleared: OpenIMWindow sets
// sIMWindow to null itself, and OpenVideoWindow assigns a new window to sVideoWindow.
WebWindow* DeleteWebWindow(WebWindow* window) {
  if (window == _null) return window;
  window->Destroy();
  delete window->mCaptionImage;
  delete window->mCloseImage;
  delete window->mCloseHoverImage;
  delete window;
  return window;
}

// Works as a toggle on an existing window: a visible one is hidden, a hidden or minimized one is
// moved into place and shown. Only when there is none is a window made and sent to the address.
void OpenIMWindow(StringPtr address, StringPtr title, bool recreate) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  MainWindow* record = app->mMainWindow;
  HWND main = GetMainWindow();
  // An existing window is reused without reading the address or title, so a new address takes
  // effect only through `recreate`, as the server data code asks for.
  if (recreate && sIMWindow != _null) {
    DeleteWebWindow(sIMWindow);
    sIMWindow = _null;
  }
  int x = app->mIMX, y = app->mIMY, w = app->mIMWidth, h = app->mIMHeight;
  // Only (0, 0) asks for automatic placement; one non-zero coordinate is enough to use both as
  // they are.
  if (x == 0 && y == 0) {
    RECT item;
    // The window hangs below the IM caption item. A rectangle with a negative left or a bottom of
    // 0 or less is no anchor, and the screen's upper right is used instead.
    if (record != _null && record->GetCaptionItemRect(IDM_QARNO_IM, item) && item.left >= 0 && item.bottom > 0) {
      x = item.left;
      y = item.bottom;
      RECT outer = {0, 0, 0, 0};
      ::GetWindowRect(main, &outer);
      // Keeps 6 pixels free at the main window's right edge: with outer.right 1210, w 400 and x
      // 900, the end at 1300 passes 1204, so x becomes 804.
      if (x + w > outer.right - 6) x = outer.right - w - 6;
    } else {
      // On a screen 1920 wide, a window of width 400 starts at x 1490, leaving 30 pixels to its
      // right.
      x = ::GetSystemMetrics(SM_CXSCREEN) - w - 30;
      y = 60;
    }
  }
  if (sIMWindow != _null && ::IsWindow(sIMWindow->mHandle)) {
    // Windows counts a minimized window as visible, so IsIconic is needed to bring it back instead
    // of hiding it.
    if (::IsWindowVisible(sIMWindow->mHandle) && !::IsIconic(sIMWindow->mHandle)) {
      sIMWindow->Hide();
      return;
    }
    if (record != _null) record->SetBlinkItem(0);
    ::MoveWindow(sIMWindow->mHandle, x, y, w, h, TRUE);
    sIMWindow->Show();
    BringBack(sIMWindow);
    return;
  }
  // An address is needed only to make a window; the reuse above works without one. After
  // `recreate`, an empty address leaves no IM window.
  if (address.Length() == 0) return;
  String target = address.GetData();
  Log::Trace(L"[MC] Open IM window: %ls, %ls, xy(%d, %d), wh(%d, %d)", target.GetData(), title.GetData(), x, y, w, h);
  sIMWindow = new WebWindow(WebWindow::_KIND_CAPTION, main, x, y, w, h);
  ApplyCaptionLook(sIMWindow, app->mIMCaptionSuffix);
  sIMWindow->mHideOnClose = true;
  sIMWindow->mOnReady = OnWindowReady;
  ::SetWindowTextW(sIMWindow->mHandle, title.GetData());
  if (sIMWindow->mHost != _null) WebBrowserHost::Navigate(sIMWindow->mHost, target.GetData());
  ::ShowWindow(sIMWindow->mHandle, SW_HIDE);
  // Making the window may have moved the keyboard focus, so it is given back to the main window.
  if (main != _null) ::SetFocus(main);
}

// While the video window lives, a further call only shows it and brings it forward: the new
// position, size, title and address are not applied, yet the result is true. An empty address
// gives false even then.
bool OpenVideoWindow(int x, int y, int width, int height, StringPtr title, StringPtr address) {
  if (address.Length() == 0) return false;
  if (sVideoWindow != _null && ::IsWindow(sVideoWindow->mHandle)) {
    sVideoWindow->LogShow(L"Show", 1);
    sVideoWindow->mShown = true;
    ::ShowWindow(sVideoWindow->mHandle, SW_SHOW);
    BringBack(sVideoWindow);
    return true;
  }
  HWND main = GetMainWindow();
  // The native window is gone but its object and images are still held; they are freed before the
  // pointer is overwritten.
  if (sVideoWindow != _null) DeleteWebWindow(sVideoWindow);
  sVideoWindow = new WebWindow(WebWindow::_KIND_FOLLOW, main, x, y, width, height);
  ApplyCaptionLook(sVideoWindow, L"");
  sVideoWindow->mOnReady = OnWindowReady;
  ::SetWindowTextW(sVideoWindow->mHandle, title.GetData());
  if (sVideoWindow->mHost != _null) WebBrowserHost::Navigate(sVideoWindow->mHost, address.GetData());
  sVideoWindow->SetTopmost(true);
  sVideoWindow->LogShow(L"Show", 1);
  // Set before ShowWindow, which has messages handled before it returns.
  sVideoWindow->mShown = true;
  ::ShowWindow(sVideoWindow->mHandle, SW_SHOW);
  if (main != _null) ::SetFocus(main);
  return true;
}

// Meant to be called repeatedly: it returns at once until PollDownload reports the data.
void PollServerData() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  McState& state = McState::sState;
  if (!McState::PollDownload()) return;
  Log::Trace(L"[MC] Server data done");
  MainWindow* record = app->mMainWindow;
  // The short form is parsed only with a sign set and no user menu label; with both empty, the
  // full form is used.
  if (app->mInfoSign.Length() == 0 || app->mUserMenuLabel.Length() > 0) {
    McState::ParseServerData(app->mInfoStatusLabel, app->mInfoStatusValue, app->mIMMenuLabel, app->mIMMenuArgLabel,
                             app->mUserMenuLabel, app->mDropDownLabel1, app->mUserMenuArgLabel, sFoundGameURL,
                             app->mInfoKey, app->mInfoAltKey, app->mDropDownLabel2, app->mDropDownLabel3);
    if (state.mStatus == app->mInfoStatusValue) {
      ApplyServerData();
    } else {
      if (state.mServerNames.Length() > 0 && record != _null) {
        record->SetCaptionItem(IDM_QARNO_USER, L"", L"", 0xFF);
        record->SetCaptionItem(IDM_QARNO_DROPDOWN, L"", L"", 0xFF);
      }
      // This path returns before the common end, so it starts the plug-in download itself.
      McState::DownloadPluginSetup(app->mPluginURL, L"qarnosetup.exe");
      return;
    }
  } else {
    McState::ParseServerDataShort(app->mInfoStatusLabel, app->mInfoStatusValue, app->mIMMenuLabel);
    // Here an address alone opens the IM window; ApplyServerData also wants mIMFlag to be "1".
    if (state.mIMURL.Length() > 0) {
      if (record != _null) record->SetCaptionItem(IDM_QARNO_IM, state.mIMURL, L"", 0);
      OpenIMWindow(state.mIMURL, app->mVipLineText, true);
    }
  }
  ::SendMessageW(GetMainWindow(), WM_NCACTIVATE, 1, 0);
  McState::DownloadPluginSetup(app->mPluginURL, L"qarnosetup.exe");
}

// Does nothing without a main window, not even for the drop-down window. The caption items are set
// first, so they are updated even if the combo box does not exist yet.
void ApplyServerData() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  McState& state = McState::sState;
  MainWindow* record = app->mMainWindow;
  if (record == _null) return;
  if (state.mIMFlag == L"1" && state.mIMURL.Length() > 0) {
    record->SetCaptionItem(IDM_QARNO_IM, state.mIMURL, L"", 0);
    OpenIMWindow(state.mIMURL, app->mVipLineText, true);
  }
  record->SetCaptionItem(IDM_QARNO_USER, L"", state.mUserText, 0xFF);
  FrameWindow* dropDown = app->GetWindow(QarnoLauncherApp::_SERVER_WIN);
  if (dropDown != _null) dropDown->SetLabelText(0, state.mServerName);
  record->SetCaptionItem(IDM_QARNO_DROPDOWN, L"", L"", 0xFF);
  if (state.mServerName.Length() > 0) record->SetCaptionItem(IDM_QARNO_SERVER, L"", state.mServerName, 0xFF);
  FrameControl* combo = dropDown != _null ? dropDown->FindComboBox(0) : _null;
  if (combo == _null || combo->mControl == _null) return;
  ::SendMessageW(combo->mControl, CB_RESETCONTENT, 0, 0);
  bool selected = false;
  // The shorter list sets the count: 5 addresses and 4 names give 4 entries. The selection below
  // uses i as the entry's position, which holds while the combo box does not sort. Of equal names,
  // the last one stays selected.
  for (_dword i = 0; i < state.mServerURLs.Length() && i < state.mServerNames.Length(); ++i) {
    ::SendMessageW(combo->mControl, CB_ADDSTRING, 0, (LPARAM) state.mServerNames[i].GetData());
    if (state.mServerNames[i] == state.mServerName) {
      ::SendMessageW(combo->mControl, CB_SETCURSEL, i, 0);
      selected = true;
    }
  }
  // An unknown current server selects the first entry; an empty list stays without a selection.
  if (!selected) ::SendMessageW(combo->mControl, CB_SETCURSEL, 0, 0);
}

}  // namespace MicroClient
}  // namespace Qarno
