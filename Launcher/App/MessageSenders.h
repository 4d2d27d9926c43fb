// Who may send each of the launcher's window messages: the rule that every
// window of the launcher gives the engine's sender check
// (Platform/MessageSender.h) as it is made.
//
// Taken only when sent by code on the launcher's own thread: every message
// whose sender is inside this process: the launcher script (sendMsg), a
// page (window.external) and its browser host (the browser events), a
// caption web window (the clear-blur request), the game loader library and
// the page's plug-ins (_WM_INVOKE, and the hall request, whose wParam is an
// address), the controller itself (the game refresh). From anyone: what
// other programs send by protocol, the notification area's icon callback
// (WM_QARNO_TRAY) and the request to end the launcher
// (WM_QARNO_NOTIFYCLOSE), and every number the launcher does not know (it
// reads nothing from them; the main window passes them on to the game).
// No state; a function of the message number only.
#pragma once

#include "Platform/MessageSender.h"

namespace Qarno {

Platform::MessageSender LauncherMessageSender(_dword message);

// What each window of the launcher calls as it is made, on its thread,
// with its registered class.
void GuardLauncherMessages(const wchar_t* windowClass);

}  // namespace Qarno
