#include "Launcher/App/MessageSenders.h"

#include "Launcher/App/MicroClientMessages.h"
#include "Launcher/App/PageMessages.h"
#include "Platform/TrayIcon.h"

namespace Qarno {

Platform::MessageSender LauncherMessageSender(_dword message) {
  switch (message) {
    // The loader library and the page's plug-ins; the loader host.
    case _WM_INVOKE:
    // The controller, to the game.
    case WM_QARNO_GAMEREFRESH:
    // The launcher script.
    case MSG_CS:
    case MSG_LOGOFF:
    case MSG_SETBOSS:
    case MSG_CONFIRM:
    case MSG_CLOSEFRM:
    case MSG_SETUPPLUGIN:
    // The page's window.external, and a caption web window to its parent.
    case WM_QARNO_NEWMSG:
    case WM_QARNO_GSNAME:
    case WM_QARNO_PAGELOG:
    case WM_QARNO_CLEARBLUR:
    // The page's browser host.
    case WM_QARNO_BEFORENAVIGATE:
    case WM_QARNO_NAVIGATECOMPLETE:
    case WM_QARNO_DOCUMENTCOMPLETE:
    case WM_QARNO_NAVIGATEERROR:
    case WM_QARNO_PAGEDONE:
    // A record of values and text addresses: only an address of this
    // process can be followed, whoever the sender is meant to be.
    case WM_QARNO_HALLMSG:
      return Platform::_THIS_THREAD;
    // Other programs, by protocol.
    case WM_QARNO_TRAY:
    case WM_QARNO_NOTIFYCLOSE:
    default:
      return Platform::_ANY_SENDER;
  }
}

void GuardLauncherMessages(const wchar_t* windowClass) { Platform::GuardMessages(&LauncherMessageSender, windowClass); }

}  // namespace Qarno
