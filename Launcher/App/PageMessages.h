// The window messages of the page road: what a page's browser host sends to
// its web window (browser events, WM_USER + the event's dispatch id) and to
// the top-level window (`window.external` calls), and what a caption web
// window sends to its parent. Numbers only; no code.
#pragma once

#include <windows.h>

namespace Qarno {

enum {
  // WM_USER + DWebBrowserEvents2 dispatch id, to the host's web window.
  WM_QARNO_BROWSER = WM_USER,
  WM_QARNO_BEFORENAVIGATE = WM_USER + 250,    // 0x4FA BeforeNavigate2
  WM_QARNO_NAVIGATECOMPLETE = WM_USER + 252,  // 0x4FC NavigateComplete2
  WM_QARNO_DOCUMENTCOMPLETE = WM_USER + 259,  // 0x503 DocumentComplete
  WM_QARNO_NAVIGATEERROR = WM_USER + 271,     // 0x50F NavigateError
  WM_QARNO_PAGEDONE = WM_USER + 290,          // 0x522 the page's scripts started
  // From `window.external`, to the top-level window.
  WM_QARNO_NEWMSG = 0x4C8,    // getNewMsg(): wParam 0, lParam 0
  WM_QARNO_GSNAME = 0x4C9,    // getGsName(name): wParam the name text, lParam 1
  WM_QARNO_PAGELOG = 0x4CA,   // consoleMsg(text): wParam the text, lParam 0
  // A caption web window to its parent: drop the blur.
  WM_QARNO_CLEARBLUR = 0x4CB,
};

}  // namespace Qarno
