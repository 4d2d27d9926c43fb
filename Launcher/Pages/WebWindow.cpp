// Qarno::WebWindow - creation, teardown, the window procedure and the page
// operations. The own caption of kinds 3 and 4 (painting, layout,
// hit-testing, the clamp to the parent) is in WebWindowCaption.cpp.
//
// Message order matters: the sender check comes first, so the browser
// events and the page's texts are taken only from code on this thread
// (Launcher/App/MessageSenders.h), in every kind, the caption kinds' page
// log and server name included; then the browser's event messages are
// handled before the kind decides anything, so every kind gets the ready
// and done states; only then do the caption kinds take their own road
// (CaptionProc).
#include "Launcher/Pages/WebWindow.h"

#include <ole2.h>
#include <exdisp.h>

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Launcher/App/MessageSenders.h"
#include "Launcher/Pages/WebBrowserHost.h"
#include "Platform/MessageLoop.h"

namespace Qarno {

// Also the test by which ForwardMessage recognises a web window before it reads GWLP_USERDATA as a
// WebWindow pointer, so no window of another make may use this class name.
const wchar_t* const WebWindow::_CLASS_NAME = L"Qarno Web Window";

namespace {

bool sOleStarted = false;

// Null until the constructor stores the object, its step after embedding the browser. Messages
// that arrive during creation therefore find no page, and WindowProc leaves them to
// DefWindowProcW.
WebWindow* PageOf(HWND window) { return (WebWindow*) GetWindowLongPtrW(window, GWLP_USERDATA); }

// Keeps the low 32 bits, enough to tell pages apart in the log's %x fields.
_dword Word(const void* pointer) { return (_dword)(uintptr_t) pointer; }

// The successful query adds a reference, so every caller must Release the result. Null covers a
// missing host, a missing control and a refused query alike.
IWebBrowser2* BrowserOf(WebBrowserHost* host) {
  IWebBrowser2* browser = _null;
  if (!host || !host->mControl || FAILED(host->mControl->QueryInterface(IID_IWebBrowser2, (void**) &browser)))
    return _null;
  return browser;
}

}  // namespace

WebWindow::WebWindow(int kind, HWND parent, int x, int y, int width, int height)
    : mHandle(_null),
      mOnDestroyed(_null),
      mHost(_null),
      mActiveObject(_null),
      mKind(kind),
      mParent(parent),
      mHideOnClose(false),
      mWasVisible(false),
      mTopmost(false),
      mX(x),
      mY(y),
      mWidth(width),
      mHeight(height),
      mReady(false),
      mPageDone(false),
      mShown(true),
      mShowOnDone(false),
      mOnNavigate(_null),
      mOnNavigated(_null),
      mOnReady(_null),
      mBorderWidth(GetSystemMetrics(SM_CXFIXEDFRAME)),
      mBorderColor(0xA9D6DB),
      mCaptionTextColor(0xFFFFFF),
      mCaptionFont(L"\u5E7C\u5706"),
      mCaptionImage(_null),
      mCloseTop(0),
      mCloseRight(0),
      mCloseImage(_null),
      mCloseHoverImage(_null),
      mCloseRect() {
  // OLE has to be running on this thread before WebBrowserHost::Create can embed a control.
  // Destroy does not clear the flag, so later pages skip this block.
  if (!sOleStarted) {
    OleInitialize(_null);
    Platform::SetKeyForwarder(&WebWindow::ForwardMessage);
    sOleStarted = true;
  }
  WNDCLASSW windowClass = {};
  windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = &WebWindow::WindowProc;
  windowClass.hInstance = GetModuleHandleW(_null);
  windowClass.hIcon = LoadIconW(_null, IDI_WINLOGO);
  windowClass.hCursor = LoadCursorW(_null, IDC_ARROW);
  windowClass.lpszClassName = _CLASS_NAME;
  RegisterClassW(&windowClass);  // already registered after the first page
  GuardLauncherMessages(_CLASS_NAME);

  // The tool window style keeps these kinds off the taskbar. WS_VISIBLE on kinds 0 and 2 does not
  // last: the Show call at the end hides the window, since neither mPageDone nor mReady is set
  // yet.
  DWORD exStyle = (kind == _KIND_TOOL || kind == _KIND_POPUP || kind == _KIND_FOLLOW) ? WS_EX_TOOLWINDOW : 0;
  DWORD style = WS_OVERLAPPED;
  if (kind == _KIND_CHILD)
    style = WS_CHILD | WS_VISIBLE;
  else if (kind == _KIND_TOOL)
    style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  else if (kind == _KIND_POPUP)
    style = WS_POPUP | WS_VISIBLE;
  int left = x, top = y;
  // For these two kinds x and y are offsets from the parent's top-left: a parent at (100, 50) with
  // x 10 and y 20 gives (110, 70). Without a parent rectangle they are taken as screen
  // coordinates.
  if ((kind == _KIND_POPUP || kind == _KIND_FOLLOW) && parent) {
    RECT parentRect;
    if (GetWindowRect(parent, &parentRect)) {
      left += parentRect.left;
      top += parentRect.top;
    }
  }
  // Kinds 0 and 1 are tied to the parent and destroyed along with it. The others get no owner
  // window and know their parent only through mParent, so they outlive it unless their owner calls
  // Destroy.
  HWND owner = (kind == _KIND_CHILD || kind == _KIND_TOOL) ? parent : _null;
  mHandle = CreateWindowExW(exStyle, _CLASS_NAME, L"", style, left, top, width, height, owner, _null, _null, _null);
  if (!mHandle) {
    Log::Failure(L"[MC] No web window of kind %d (error %u)", kind, (_dword) GetLastError());
    return;
  }
  mHost = WebBrowserHost::Create(mHandle);
  if (mHost) mActiveObject = WebBrowserHost::GetActiveObject(mHost);
  // Comes after the host is made, so WindowProc does not act on a half-built page; browser events
  // sent before this point go to DefWindowProcW.
  SetWindowLongPtrW(mHandle, GWLP_USERDATA, (LONG_PTR) this);
  // Kind 3 is left as created, not visible, but mShown is already true, so the page events can
  // still show it.
  if (kind != _KIND_CAPTION) Show();
  mCloseRect = RECT();
  mBorderWidth = GetSystemMetrics(SM_CXFIXEDFRAME);
}

void WebWindow::LogShow(const wchar_t* action, int force) {
  Log::Trace(L"[MC] %ls page 0x%x in window 0x%x, pagedone %d, ready %d, force %d", action, Word(mHost),
             Word(mHandle), (int) mPageDone, (int) mReady, force);
}

// The owner wants the page: shown as soon as it is done or ready.
void WebWindow::Show() {
  LogShow(L"Show");
  // The wish is kept even when the window has to stay hidden for now; the document-complete and
  // page-done cases test it and call Show again.
  mShown = true;
  ShowWindow(mHandle, (mPageDone || mReady) ? SW_SHOW : SW_HIDE);
}

void WebWindow::Hide() {
  LogShow(L"Hide");
  // Keeps a later document-complete or page-done event from bringing the window back.
  mShown = false;
  ShowWindow(mHandle, SW_HIDE);
}

// The browser goes first, while its window still exists. With mHost null, WindowProc hands the
// messages of DestroyWindow to DefWindowProcW. mOnDestroyed still sees a valid mHandle, and is not
// called when the system has already destroyed the window. A second call finds only nulls and does
// nothing.
void WebWindow::Destroy() {
  if (mActiveObject) {
    mActiveObject->Release();
    mActiveObject = _null;
  }
  if (mHost) {
    WebBrowserHost::Destroy(mHost);
    mHost = _null;
  }
  if (mHandle) {
    if (mOnDestroyed) mOnDestroyed();
    DestroyWindow(mHandle);
    mHandle = _null;
  }
}

LRESULT CALLBACK WebWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Platform::AdmitMessage(window, message, wParam, lParam)) return 0;
  WebWindow* page = PageOf(window);
  if (message == WM_NCDESTROY && page && page->mHandle == window) {
    // Gone without Destroy (closed, or with its parent): the page forgets
    // the window, so that its owner does nothing to a dead handle.
    page->mHandle = _null;
  }
  // A page without a browser behaves as a plain window: even WM_CLOSE takes the default road and
  // destroys it instead of being passed to the parent.
  if (!page || !page->mHost) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      // The empty paint marks the area as drawn; otherwise WM_PAINT would keep coming.
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_SIZE:
      // lParam packs the client size: 0x02580320 is width 800 (0x0320) and height 600 (0x0258).
      page->ResizeBrowser(LOWORD(lParam), HIWORD(lParam));
      return DefWindowProcW(window, message, wParam, lParam);
    // Ends here so that DefWindowProcW does not pass the wheel on to the parent window.
    case WM_MOUSEWHEEL:
    case WM_ERASEBKGND:
      return 0;
    case WM_MOUSEACTIVATE:
      // A click in a popup leaves the keyboard with its visible parent.
      if (page->mKind == _KIND_POPUP && page->mParent && IsWindowVisible(page->mParent))
        SetFocus(page->mParent);
      else
        SetFocus(window);
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_QARNO_BEFORENAVIGATE:
      // Only the first navigation after a ready page counts. Clearing mReady makes further events,
      // such as those of frames, skip mOnNavigate, and the very first load does not call it
      // either.
      if (page->mReady) {
        page->mReady = false;
        page->mPageDone = false;
        if (page->mOnNavigate) page->mOnNavigate(page);
      }
      return 0;
    case WM_QARNO_NAVIGATECOMPLETE:
      if (page->mOnNavigated) page->mOnNavigated(page);
      return 0;
    case WM_QARNO_DOCUMENTCOMPLETE:
      // Without mOnReady the page never becomes ready, and Show then depends on mPageDone alone.
      // The callback runs while mReady is still false, so a Show from inside it does not reveal
      // the window by readiness; the test below does that.
      if (!page->mReady && page->mOnReady) {
        if (page->IsDocumentReady()) page->mOnReady(page);
        page->mReady = true;
      }
      if (page->mShown && !IsWindowVisible(window)) {
        Log::Trace(L"[MC] Page 0x%x ready in window 0x%x, doc ready %d", Word(page->mHost), Word(window),
                   page->IsDocumentReady() ? 1 : 0);
        page->Show();
        // SW_SHOW activates the popup, so the focus is handed back.
        if (page->mKind == _KIND_POPUP && page->mParent && IsWindowVisible(page->mParent)) SetFocus(page->mParent);
      }
      return 0;
    case WM_QARNO_NAVIGATEERROR:
      Log::Trace(L"[MC] Page 0x%x visit error, pagedone %d, ready %d", Word(page->mHost), (int) page->mPageDone,
                 (int) page->mReady);
      return 0;
    case WM_QARNO_PAGEDONE:
      // Pages not set to show on done drop the report, and mPageDone stays false.
      if (!page->mShowOnDone) {
        Log::Trace(L"[MC] Start to load page, but not shown");
        return 0;
      }
      page->mPageDone = true;
      if (page->mShown && !IsWindowVisible(window)) {
        Log::Trace(L"[MC] Page 0x%x done in window 0x%x, show is %d", Word(page->mHost), Word(window),
                   (int) page->mShown);
        page->Show();
        if (page->mKind == _KIND_POPUP && page->mParent && IsWindowVisible(page->mParent)) SetFocus(page->mParent);
      }
      return 0;
    default:
      break;
  }
  // Only messages without a case above get here, so CaptionProc never sees WM_SIZE or WM_PAINT,
  // for example.
  if (page->mKind == _KIND_CAPTION || page->mKind == _KIND_FOLLOW)
    return page->CaptionProc(window, message, wParam, lParam);
  // The parent decides: this window stays open unless the parent's handling closes it. Without a
  // parent, DefWindowProcW destroys it and WM_NCDESTROY clears mHandle.
  if (message == WM_CLOSE && page->mParent) {
    SendMessageW(page->mParent, WM_CLOSE, wParam, lParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool WebWindow::ForwardMessage(const MSG* message) {
  if (!message || message->message != WM_KEYDOWN) return false;
  // The key usually belongs to a window inside the browser, so the search climbs until the nearest
  // web window. Its result is true whatever TranslateAccelerator answers.
  for (HWND window = message->hwnd; window; window = GetParent(window)) {
    wchar_t className[1024];
    if (!GetClassNameW(window, className, 1024) || StringPtr(className) != StringPtr(_CLASS_NAME)) continue;
    WebWindow* page = PageOf(window);
    if (page && page->mActiveObject) page->mActiveObject->TranslateAccelerator(const_cast<MSG*>(message));
    return true;
  }
  return false;
}

void WebWindow::ReadFormParams(StringPtr tag, Array<PageParam>& out) {
  wchar_t text[WebBrowserHost::_PARAMS_BUFFER];
  // Without a host the text stays empty and no pair is appended.
  text[0] = 0;
  if (mHost) WebBrowserHost::ReadParams(mHost, tag.GetData(), text);
  PairParams(text, out);
}

void WebWindow::PairParams(StringPtr text, Array<PageParam>& out) {
  Array<String> items;
  StringFormatter::SplitString(text, items, L"\n", L" \t");
  // Starts at the second item, so zero or one item ends the loop at once. Lines "user", "bob",
  // "age" give the pair user/bob at i = 1; i = 3 then stops and "age" is dropped.
  for (_dword i = 1; i < items.Length(); i += 2) {
    PageParam pair;
    pair.mKey = items[i - 1];
    pair.mValue = items[i];
    out.Append(pair);
  }
}

void WebWindow::Reload() {
  IWebBrowser2* browser = BrowserOf(mHost);
  if (!browser) return;
  browser->Refresh();
  browser->Stop();
  browser->Release();
}

void WebWindow::ResizeBrowser(int width, int height) {
  IWebBrowser2* browser = BrowserOf(mHost);
  if (!browser) return;
  browser->put_Width(width);
  browser->put_Height(height);
  browser->Release();
}

bool WebWindow::IsDocumentReady() { return mHost && WebBrowserHost::IsReady(mHost); }

String WebWindow::GetURL() {
  wchar_t url[WebBrowserHost::_URL_BUFFER];
  if (!mHost || !WebBrowserHost::GetLocationURL(mHost, url)) return String();
  return String(url);
}

void WebWindow::SetTopmost(bool topmost) {
  // Compares with the remembered state, not the window's real one, so a topmost change made
  // elsewhere goes unnoticed here.
  if (topmost == mTopmost) return;
  SetWindowPos(mHandle, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  mTopmost = topmost;
}

void WebWindow::FollowParent() {
  if (mKind != _KIND_FOLLOW) return;
  RECT parent;
  if (!GetWindowRect(mParent, &parent)) return;
  // Size is restored too. A parent at (200, 100) with mX 8 and mY 30 puts the window at (208,
  // 130).
  MoveWindow(mHandle, parent.left + mX, parent.top + mY, mWidth, mHeight, TRUE);
}

}  // namespace Qarno
