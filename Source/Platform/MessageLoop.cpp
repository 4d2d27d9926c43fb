/*
 * Pumps the thread's messages and fills the gaps with idle calls, each followed by a sleep that
 * shortens as the window becomes more active.
 */
#include "Platform/MessageLoop.h"

#include "Platform/Tick.h"
#include "Platform/Window.h"

namespace Qarno {

static Platform::KeyForwarder sKeyForwarder = _null;

void Platform::SetKeyForwarder(KeyForwarder forwarder) { sKeyForwarder = forwarder; }

_dword Platform::IdleSleepTime(HWND window, bool throttle) {
  if (IsMinimized(window)) return 200;
  if (::GetForegroundWindow() != window) return 20;
  return throttle ? 10 : 0;
}

void RunMessageLoop(HWND window, IdleFunction idle, bool throttle) {
  _dword last = Platform::GetTickCount();
  MSG msg = {};
  while (msg.message != WM_QUIT) {
    if (::PeekMessageW(&msg, _null, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_KEYDOWN && sKeyForwarder) sKeyForwarder(&msg);
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
      // The queue is drained before idle runs, so a steady stream of messages holds idle back.
      continue;
    }
    _dword now = Platform::GetTickCount();
    if (idle && !idle(Platform::TicksSince(last, now))) return;
    // Taken before idle ran, so its running time and the sleep count in the next elapsed value: 5
    // ms of work and a 10 ms sleep give about 15.
    last = now;
    ::SleepEx(Platform::IdleSleepTime(window, throttle), TRUE);
  }
}

}  // namespace Qarno
