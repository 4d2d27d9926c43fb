// The settings singleton's page map: one portal page (a child web window
// of the main window) per page id, created once, then hidden and shown
// again by its id; the game page parked under -1.
//
// Design note: ids need not be unique, so every operation says whether it
// acts on the first match or on all of them; entries stay in insertion
// order and a removal moves the later ones down, the scan going on at the
// entry that moved into the freed place.
#include <windows.h>

#include "Launcher/App/QarnoLauncherApp.h"

#include "Common/Log.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/Pages/WebBrowserHost.h"
#include "Launcher/Pages/WebWindow.h"

namespace Qarno {

// The focus to the deepest window of the page's first-child chain (the
// page window itself when it has no child).
static void FocusDeepestChild(HWND window) {
  if (window == _null) return;
  HWND deepest = window;
  for (HWND child = ::GetWindow(window, GW_CHILD); child != _null; child = ::GetWindow(child, GW_CHILD)) {
    deepest = child;
  }
  ::SetFocus(deepest);
}

WebWindow* QarnoLauncherApp::ShowPage(HWND parent, int id, StringPtr url, PageCallback onReady, bool create) {
  WebWindow* found = _null;
  bool matched = false;
  for (_dword i = 0; i < mPages.Length(); ++i) {
    PageEntry& entry = mPages[i];
    if (entry.mId == id) {
      Log::Trace(L"[MC] Show web page id %d", id);
      if (entry.mPage != _null) {
        entry.mPage->Show();
        FocusDeepestChild(entry.mPage->mHandle);
      }
      if (!matched) found = entry.mPage;
      matched = true;
    } else {
      Log::Trace(L"[MC] Hide web page id %d", entry.mId);
      if (entry.mPage != _null) entry.mPage->Hide();
    }
  }
  // Never a second page for an id, whatever the create flag.
  if (matched || !create) return found;

  RECT client = {0, 0, 0, 0};
  ::GetClientRect(parent, &client);
  WebWindow* page = new WebWindow(WebWindow::_KIND_CHILD, parent, 0, 0, client.right, client.bottom);
  if (url.Length() > 0) {
    Log::Trace(L"[MC] Show web page at: %ls", url.GetData());
    if (page->mHost != _null) WebBrowserHost::Navigate(page->mHost, url.GetData());
  }
  // The logo shows until the page is ready.
  if (mMainWindow != _null) mMainWindow->mShowLogo = true;
  page->Show();
  page->mOnReady = onReady;
  FocusDeepestChild(page->mHandle);
  PageEntry entry;
  entry.mId = id;
  entry.mPage = page;
  mPages.Append(entry);
  return page;
}

void QarnoLauncherApp::ResizePages(int width, int height) {
  for (_dword i = 0; i < mPages.Length(); ++i) {
    WebWindow* page = mPages[i].mPage;
    if (page != _null) ::MoveWindow(page->mHandle, 0, 0, width, height, TRUE);
  }
}

void QarnoLauncherApp::ParkPage(WebWindow* page) {
  for (_dword i = 0; i < mPages.Length(); ++i) {
    if (mPages[i].mPage == page) {
      mPages[i].mId = _PARKED_PAGE;
      return;
    }
  }
  PageEntry entry;
  entry.mId = _PARKED_PAGE;
  entry.mPage = page;
  mPages.Append(entry);
}

WebWindow* QarnoLauncherApp::FindParkedPage() const {
  for (_dword i = 0; i < mPages.Length(); ++i) {
    if (mPages[i].mId == _PARKED_PAGE) return mPages[i].mPage;
  }
  return _null;
}

void QarnoLauncherApp::ReloadVisiblePage() {
  for (_dword i = 0; i < mPages.Length(); ++i) {
    WebWindow* page = mPages[i].mPage;
    if (page == _null || !::IsWindowVisible(page->mHandle)) continue;
    page->Reload();  // Refresh, then Stop
    return;
  }
}

// Tears one entry's page down and removes the entry.
static void RemovePage(Array<PageEntry>& pages, _dword index) {
  WebWindow* page = pages[index].mPage;
  if (page != _null) {
    page->Destroy();
    delete page;
  }
  pages.RemoveAt(index);
}

void QarnoLauncherApp::DeleteAllPages() {
  while (mPages.Length() > 0) RemovePage(mPages, 0);
}

void QarnoLauncherApp::DeletePage(HWND window) {
  for (_dword i = 0; i < mPages.Length();) {
    WebWindow* page = mPages[i].mPage;
    if (page != _null && page->mHandle == window) {
      RemovePage(mPages, i);  // the next entry moved into place i
    } else {
      ++i;
    }
  }
}

}  // namespace Qarno
