// The window messages that cross the launcher and the command ids of the
// main window's menu entries and caption items. Numbers only; no code.
//
// Beside them: WM_QARNO_TRAY (0x442, Platform/TrayIcon.h) and the page
// road's messages (PageMessages.h: the browser events 0x4FA to 0x522,
// WM_QARNO_NEWMSG, WM_QARNO_GSNAME, WM_QARNO_PAGELOG and
// WM_QARNO_CLEARBLUR, 0x4C8 to 0x4CB). Who may send each one:
// MessageSenders.h.
#pragma once

#include <windows.h>

namespace Qarno {

// From the game loader or the page's plug-ins, and the loader host's
// "pluginok": a wide command text (wParam) to the launcher or the loader
// host window, and a call record or null (lParam).
const UINT _WM_INVOKE = WM_USER + 0x3e;

enum {
  // To the game through the loader: a logged-in game refreshes (wParam 1).
  WM_QARNO_GAMEREFRESH = 0x443,
  // From outside: end the launcher.
  WM_QARNO_NOTIFYCLOSE = 0x444,
  // From the launcher script (sendMsg): wParam a window-table slot, lParam
  // a control id where one is named.
  MSG_CS = 0x464,           // change of server: the combo box lParam of slot wParam
  MSG_LOGOFF = 0x465,       // log off to the server data's log-off address
  MSG_SETBOSS = 0x466,      // boss key from the hot-key and check box lParam of slot wParam
  MSG_CONFIRM = 0x467,      // the prompt window of slot wParam answered yes
  MSG_CLOSEFRM = 0x468,     // hide the frame window of slot wParam
  MSG_SETUPPLUGIN = 0x469,  // run the plug-in setup (to a frame window)
  // To be passed on to the hall: wParam points at a HallRequest.
  WM_QARNO_HALLMSG = 0x501,
};

// Command ids (MicroClient::OnCommand).
enum {
  IDM_QARNO_GAME = 1000,
  IDM_QARNO_REFRESH = 1001,
  IDM_QARNO_SHORTCUT = 1002,
  IDM_QARNO_CLEAN = 1003,
  IDM_QARNO_CLOSE = 1007,
  IDM_QARNO_MAX = 1008,
  IDM_QARNO_RESTORE = 1009,
  IDM_QARNO_MIN = 1010,
  IDM_QARNO_TRAY = 1011,
  IDM_QARNO_IM = 1012,
  IDM_QARNO_SERVER = 1013,
  IDM_QARNO_DROPDOWN = 1014,
  IDM_QARNO_USER = 1015,
  IDM_QARNO_BOSS = 1017,
};

}  // namespace Qarno
