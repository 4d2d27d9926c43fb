// Qarno::WebWindow - a window of class "Qarno Web Window" that hosts one
// embedded browser (Qarno::WebBrowserHost) and shows one portal page; it is
// also the page object of the launcher's page map.
//
// Five kinds: 0 a child page, 1 a captioned tool window, 2 a popup, 3 a
// popup with a caption of its own, 4 the same following its parent (kept
// inside it, at an offset from its top-left). A new page starts hidden and
// shows once its document is complete and ready (with mOnReady) or it
// reports itself done (with mShowOnDone), while mShown is set.
//
// Ownership: made with new by its owner, who calls Destroy (browser
// released, window destroyed) and then deletes it. The object owns the
// host and the in-place active object reference; the caption images are
// the owner's (the object never deletes them). UI thread only; creating
// the first one initialises OLE and installs ForwardMessage as the message
// loop's key forwarder.
#pragma once

#include <windows.h>

#include "Common/Array.h"
#include "Common/Buffer.h"
#include "Common/Engine.h"
#include "Common/String.h"
#include "Launcher/App/PageMessages.h"

struct IOleInPlaceActiveObject;
namespace Gdiplus {
class Image;
}

namespace Qarno {

struct WebBrowserHost;

// One name and value pair read from a page.
struct PageParam {
  String mKey;
  String mValue;
};

class WebWindow {
 public:
  enum {
    _KIND_CHILD = 0,
    _KIND_TOOL = 1,
    _KIND_POPUP = 2,
    _KIND_CAPTION = 3,
    _KIND_FOLLOW = 4,
  };
  static const wchar_t* const _CLASS_NAME;  // "Qarno Web Window"

  // Makes the window and embeds the browser; the window exists when
  // mHandle is not 0 (it may lack a browser: mHost null).
  WebWindow(int kind, HWND parent, int x, int y, int width, int height);

  // Releases the browser and destroys the window (mOnDestroyed first); the
  // object stays for its owner to delete. A window the system destroyed
  // (an unhandled close, a destroyed parent) has already cleared mHandle:
  // then only the browser is released.
  void Destroy();

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The message loop's key forwarder: true when `message` is a WM_KEYDOWN
  // of a web window or of a window inside one (handed to its browser's
  // accelerator translation first).
  static bool ForwardMessage(const MSG* message);

  // Appends the name/value pairs of the page's elements of `tag`.
  void ReadFormParams(StringPtr tag, Array<PageParam>& out);
  // Appends the pairs of a collected text: its lines, trimmed of spaces and
  // tabs, taken two by two (an odd last line is ignored).
  static void PairParams(StringPtr text, Array<PageParam>& out);
  // Refresh, then Stop, on the browser.
  void Reload();
  void ResizeBrowser(int width, int height);
  bool IsDocumentReady();
  // The browser's location; empty without a browser.
  String GetURL();
  // Topmost on or off (changes the window only when the state changes).
  void SetTopmost(bool topmost);
  // Kind 4: back to (parent's top-left + mX, mY), mWidth by mHeight.
  void FollowParent();
  // The close button of the own caption: images from the encoded bytes
  // (none for an empty buffer; images set before are deleted), its top
  // offset and right margin inside the border.
  void SetCloseButton(const Buffer& normal, const Buffer& hover, int top, int right);

  // The page trace line "[MC] %ls page 0x%x in window 0x%x, pagedone %d,
  // ready %d, force %d" with `action` ("Show" or "Hide").
  void LogShow(const wchar_t* action, int force = 0);
  // Shown as usual: the owner wants it, visible once done or ready.
  void Show();
  // Hidden by the owner: mShown cleared.
  void Hide();

  HWND mHandle;
  void (*mOnDestroyed)();
  WebBrowserHost* mHost;
  IOleInPlaceActiveObject* mActiveObject;
  int mKind;
  HWND mParent;
  bool mHideOnClose;
  bool mWasVisible;
  bool mTopmost;
  int mX, mY;
  int mWidth, mHeight;
  bool mReady;
  bool mPageDone;
  bool mShown;
  bool mShowOnDone;
  void (*mOnNavigate)(WebWindow* page);
  void (*mOnNavigated)(WebWindow* page);
  void (*mOnReady)(WebWindow* page);
  int mBorderWidth;
  _dword mBorderColor;       // 0xRRGGBB
  _dword mCaptionTextColor;  // 0xRRGGBB
  String mCaptionFont;
  String mCaptionSuffix;
  Gdiplus::Image* mCaptionImage;
  int mCloseTop, mCloseRight;
  Gdiplus::Image* mCloseImage;
  Gdiplus::Image* mCloseHoverImage;
  RECT mCloseRect;

 private:
  LRESULT CaptionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The own caption of kinds 3 and 4 (WebWindowCaption.cpp).
  void PaintCaption(bool hover);
  void PaintCloseButton(HDC dc, bool hover);
  bool IsOverClose(LPARAM screenPoint) const;
  void CalcCaptionSize(NCCALCSIZE_PARAMS* sizes);
  void ClampToParent(WINDOWPOS* position);
};

}  // namespace Qarno
