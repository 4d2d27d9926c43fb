// Qarno::WebBrowserHost - the container block of one embedded WebBrowser
// control: client site, in-place site and frame, document UI handler,
// command target, the DWebBrowserEvents2 sink and the page's
// `window.external` object, with four switches (s scroll bars, a ActiveX
// controls, m script message boxes, c context menu), all set at creation
// and only ever cleared.
//
// One fixed GlobalAlloc block per web window, not reference counted: every
// AddRef and Release of its interfaces answers 1 and does nothing; the web
// window creates it and frees it with Destroy. The block owns the one
// reference to the control's IOleObject. Browser events become WM_USER +
// dispid messages to the web window; `window.external` calls become
// messages to the web window's top-level window (Launcher/App/PageMessages.h).
// UI thread only.
#pragma once

#include <windows.h>

#include "Common/Engine.h"

struct IOleInPlaceActiveObject;
struct IUnknown;

namespace Qarno {

struct WebBrowserHost {
  // Navigate's results.
  enum { _NAVIGATE_OK = 0, _NO_CONTROL = -1, _NO_BROWSER = -5, _NO_MEMORY = -6 };
  // ReadParams' and GetLocationURL's buffer sizes in characters.
  enum { _PARAMS_BUFFER = 8192, _URL_BUFFER = 1024 };
  // `window.external` dispatch ids.
  enum { _DISPID_GETNEWMSG = 8000, _DISPID_GETGSNAME = 8001, _DISPID_CONSOLEMSG = 8002, _DISPID_ISMC = 8003 };

  // Embeds a control in the client area of `window` and connects its
  // events; null (with a log line) when anything fails.
  static WebBrowserHost* Create(HWND window);
  // Closes the control without saving, releases it and frees the block.
  static void Destroy(WebBrowserHost* host);
  static int Navigate(WebBrowserHost* host, const wchar_t* url);
  static bool IsReady(WebBrowserHost* host);
  // Copies at most 1023 characters and a terminator into `url`.
  static bool GetLocationURL(WebBrowserHost* host, wchar_t* url);
  // The control's in-place active object; the caller owns the reference.
  static IOleInPlaceActiveObject* GetActiveObject(WebBrowserHost* host);
  // Name and value attributes of the elements of `tag` in the page and its
  // frames, as lines, into `out` (8192 characters; at most 8191 written).
  static void ReadParams(WebBrowserHost* host, const wchar_t* tag, wchar_t* out);
  // Clears switch 's', 'a', 'm' or 'c'; other letters do nothing.
  static void ClearSwitch(WebBrowserHost* host, wchar_t letter);

  // The block, in this order. Each site slot is one interface: a pointer
  // to its table of operations, whose address is handed to the control
  // (the objects are made in place by Create, WebBrowserHost.cpp).
  IUnknown* mControl;  // the control's IOleObject, the one owned reference
  void* mClientSite;
  void* mInPlaceSite;
  void* mInPlaceFrame;
  HWND mWindow;
  void* mUIHandler;
  void* mExternal;
  void* mEvents;
  void* mCommandTarget;
  _dword mScrollBars;
  _dword mActiveX;
  _dword mMessageBoxes;
  _dword mContextMenu;
};

}  // namespace Qarno
