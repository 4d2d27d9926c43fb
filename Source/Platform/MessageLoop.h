// RunMessageLoop - the program's one message pump.
//
// Polls (never blocks in GetMessage): removes and dispatches every message
// of the thread; whenever the queue is empty it calls `idle` with the
// milliseconds since its previous call (since entry for the first), and
// returns when that answers false or once WM_QUIT has been dispatched.
// After each idle call it sleeps alertably: 200 ms while `window` is
// minimised, 20 ms while it is not the foreground window, 10 ms when
// `throttle` is set, else 0 ms. Key-down messages are first offered to the
// key forwarder (the web windows' accelerator translation), when one is set.
#pragma once

#include <windows.h>

#include "Common/Engine.h"

namespace Qarno {

typedef bool (*IdleFunction)(_dword elapsed);
void RunMessageLoop(HWND window, IdleFunction idle, bool throttle);

namespace Platform {
// The milliseconds RunMessageLoop sleeps after an idle call.
_dword IdleSleepTime(HWND window, bool throttle);

// Receives each WM_KEYDOWN before it is translated and dispatched; its
// answer is ignored (the message is dispatched in every case).
typedef bool (*KeyForwarder)(const MSG* message);
void SetKeyForwarder(KeyForwarder forwarder);
}  // namespace Platform

}  // namespace Qarno
