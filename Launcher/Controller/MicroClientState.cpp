// The controller's statics and the sender check of the messages that carry
// pointers.
//
// Design note. _WM_INVOKE (a call record in lParam), WM_QARNO_HALLMSG (a
// record in wParam) and WM_QARNO_GSNAME (a text in wParam) carry raw
// addresses. Any program on the desktop can
// post or send them to our windows, and an address from another process
// means nothing here, so one is followed only when the message was sent by
// code running on this thread: the loader library, the page's plug-ins and
// the hall helper all do. Sends from other threads (possibly other
// processes) are told apart by InSendMessageEx; posted ones never reach a
// window procedure: a thread-local WH_GETMESSAGE filter turns them into
// WM_NULL in every message loop of the thread, modal loops included.
#include "Launcher/Controller/MicroClient.h"

#include "Common/Log.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/Pages/PageMessages.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/App/StaticOrder.h"

namespace Qarno {
namespace MicroClient {

FrameWindow* sFrameWindow = _null;
WebWindow* sCurrentPage = _null;
WebWindow* sIMWindow = _null;
WebWindow* sVideoWindow = _null;
bool sLoginDone = false;
bool sResizing = false;
bool sGamePageFound = false;
bool sFrameShown = false;
_dword sRefreshCount = 0;
int sExitCode = _EXIT_NONE;
int sGameStage = _STAGE_NONE;
_dword sParamWaitTick = 0;
String sFoundGameURL QARNO_STATIC_ORDER(5);

HWND GetMainWindow() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  return app != _null && app->mMainWindow != _null ? app->mMainWindow->mHandle : _null;
}

HWND GetGameWindow() { return Platform::GetGameWindowRecord().mHandle; }

bool StartsWithAny(StringPtr address, const Array<String>& prefixes) {
  for (_dword i = 0; i < prefixes.Length(); ++i)
    if (prefixes[i].Length() > 0 && address.StartsWith(prefixes[i], 1)) return true;
  return false;
}

void HideFrameWindows(_dword first, _dword last) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  for (_dword slot = first; app != _null && slot <= last; ++slot) {
    FrameWindow* frame = app->GetWindow(slot);
    if (frame != _null && frame->mHandle != _null) ::ShowWindow(frame->mHandle, SW_HIDE);
  }
}

static bool CarriesPointers(_dword message) {
  return message == _WM_INVOKE || message == WM_QARNO_HALLMSG || message == WM_QARNO_GSNAME;
}

static HHOOK sQueueFilter = _null;

bool IsFromThisProcess(const WindowMessage* message) {
  // Without the queue filter a posted message would look like our own send.
  if (sQueueFilter != _null && ::InSendMessageEx(_null) == ISMEX_NOSEND) return true;
  Log::Trace(L"[MC] Refused message 0x%x(0x%x,0x%x) %ls", message->mMessage, message->mWParam, message->mLParam,
             sQueueFilter != _null ? L"sent from another thread" : L"without the message filter");
  return false;
}

static LRESULT CALLBACK QueueFilter(int code, WPARAM removed, LPARAM data) {
  MSG* msg = reinterpret_cast<MSG*>(data);
  if (code == HC_ACTION && removed == PM_REMOVE && msg != _null && CarriesPointers(msg->message)) {
    Log::Trace(L"[MC] Refused posted message 0x%x(0x%x,0x%x) to window 0x%x", msg->message, (_dword) msg->wParam,
               (_dword) msg->lParam, (_dword) (UINT_PTR) msg->hwnd);
    msg->message = WM_NULL;
    msg->wParam = 0;
    msg->lParam = 0;
  }
  return ::CallNextHookEx(sQueueFilter, code, removed, data);
}

void InstallMessageFilter() {
  if (sQueueFilter != _null) return;
  sQueueFilter = ::SetWindowsHookExW(WH_GETMESSAGE, QueueFilter, _null, ::GetCurrentThreadId());
  if (sQueueFilter == _null) Log::Failure(L"[MC] Message filter not installed, error %d", (int) ::GetLastError());
}

}  // namespace MicroClient
}  // namespace Qarno
