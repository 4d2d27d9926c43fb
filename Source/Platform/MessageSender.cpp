// The sender check of window messages.
//
// Design note. A window procedure cannot tell a posted message from a send
// of its own thread: for both, InSendMessageEx answers ISMEX_NOSEND. So the
// posted ones never reach a procedure: a WH_GETMESSAGE hook of the thread
// sees every message as it leaves the queue (in every message loop of the
// thread, modal loops of message boxes and menus included) and turns each
// message the rule keeps to this thread into WM_NULL when its window is of
// a guarded class (a window of ours; the others keep their own posted
// messages, e.g. the URL moniker's notification window posts WM_USER + 101
// and 102 to itself). What then arrives with ISMEX_NOSEND was sent by code
// on this thread; anything else came from another thread, possibly
// another program. The hook is per thread (thread_local); the rule and the
// guarded classes (their atoms) are process-wide. The memory of logged
// refusals uses a slim lock, which needs neither a constructor nor a
// teardown, so refusals logged while the exit handlers destroy windows are
// still safe.
#include "Platform/MessageSender.h"

#include "Common/Log.h"

namespace Qarno {

namespace {

Platform::SenderRule sRule = _null;
thread_local HHOOK sFilter = _null;

const _dword _CLASSES = 16;
volatile LONG sClasses[_CLASSES];  // class atoms; 0 = free

enum Refusal { _POSTED, _OTHER_THREAD, _NO_FILTER };
const wchar_t* const sRefusalText[] = {L"posted", L"sent from another thread", L"no message filter on this thread"};

struct Logged {
  HWND mWindow;
  _dword mMessage;
  _dword mKind;
};
const _dword _MEMORY = 4096;
Logged sLogged[_MEMORY];
_dword sLoggedCount = 0;
SRWLOCK sLoggedLock = SRWLOCK_INIT;

// Logs a refusal unless one of its kind was logged for that window and
// message before.
void Refuse(HWND window, _dword message, Refusal kind, WPARAM wParam, LPARAM lParam) {
  bool log = true, full = false;
  ::AcquireSRWLockExclusive(&sLoggedLock);
  for (_dword i = 0; i < sLoggedCount && log; ++i) {
    const Logged& seen = sLogged[i];
    if (seen.mWindow == window && seen.mMessage == message && seen.mKind == (_dword) kind) log = false;
  }
  if (log && sLoggedCount < _MEMORY) {
    sLogged[sLoggedCount++] = {window, message, (_dword) kind};
    full = sLoggedCount == _MEMORY;
  } else if (log) {
    log = false;  // said once, when the memory filled up
  }
  ::ReleaseSRWLockExclusive(&sLoggedLock);
  if (log)
    Log::Failure(L"[WM] Refused message 0x%x to window 0x%x, %ls (wParam 0x%x, lParam 0x%x)", message,
                 (_dword) (UINT_PTR) window, sRefusalText[kind], (_dword) wParam, (_dword) lParam);
  if (full) Log::Failure(L"[WM] Further refused messages are not logged");
}

bool ThisThreadOnly(_dword message) { return sRule != _null && sRule(message) == Platform::_THIS_THREAD; }

bool IsGuardedWindow(HWND window) {
  ATOM atom = window != _null ? (ATOM) ::GetClassWord(window, GCW_ATOM) : 0;
  for (_dword i = 0; atom != 0 && i < _CLASSES && sClasses[i] != 0; ++i)
    if (sClasses[i] == atom) return true;
  return false;
}

// Adds the atom once; false when all places are taken.
bool AddGuardedClass(ATOM atom) {
  for (_dword i = 0; i < _CLASSES; ++i) {
    LONG was = ::InterlockedCompareExchange(&sClasses[i], atom, 0);
    if (was == 0 || was == atom) return true;
  }
  return false;
}

LRESULT CALLBACK PostedFilter(int code, WPARAM removed, LPARAM data) {
  MSG* msg = reinterpret_cast<MSG*>(data);
  if (code == HC_ACTION && removed == PM_REMOVE && msg != _null && ThisThreadOnly(msg->message) &&
      IsGuardedWindow(msg->hwnd)) {
    Refuse(msg->hwnd, msg->message, _POSTED, msg->wParam, msg->lParam);
    msg->message = WM_NULL;
    msg->wParam = 0;
    msg->lParam = 0;
  }
  return ::CallNextHookEx(sFilter, code, removed, data);
}

}  // namespace

bool Platform::GuardMessages(SenderRule rule, const wchar_t* windowClass) {
  if (rule != _null) sRule = rule;
  if (sFilter == _null) {
    sFilter = ::SetWindowsHookExW(WH_GETMESSAGE, PostedFilter, _null, ::GetCurrentThreadId());
    if (sFilter == _null) Log::Failure(L"[WM] Message filter not installed, error %d", (int) ::GetLastError());
  }
  WNDCLASSEXW info = {};
  info.cbSize = sizeof(info);
  ATOM atom = (ATOM) ::GetClassInfoExW(::GetModuleHandleW(_null), windowClass, &info);
  if (atom == 0 || !AddGuardedClass(atom)) {
    Log::Failure(L"[WM] Window class %ls not guarded", windowClass);
    return false;
  }
  return true;
}

bool Platform::AdmitMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!ThisThreadOnly(message)) return true;
  DWORD sent = ::InSendMessageEx(_null);
  if (sent == ISMEX_NOSEND && sFilter != _null) return true;
  Refuse(window, message, sent == ISMEX_NOSEND ? _NO_FILTER : _OTHER_THREAD, wParam, lParam);
  return false;
}

}  // namespace Qarno
