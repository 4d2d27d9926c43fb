// Who may send a window message: the check every window procedure of the
// program makes before it acts on a message.
//
// Messages of a program's own range (WM_USER and up) may carry addresses
// or act for code inside the process (its scripts, its pages, libraries it
// loaded). Any program on the desktop can post or send them to our windows,
// and an address from another process means nothing here. The program
// gives one rule that names, for each message number, who may send it:
// anyone (a message other programs send by protocol, or one the program
// does not know, which it does not read), or only code on the window's own
// thread. Each window procedure asks AdmitMessage first and answers 0 to a
// refused message without acting on it.
//
// Costs: a call of the rule per message (and, for a posted one whose
// number the rule keeps to the thread, a look at its window's class); a
// refusal takes a lock and a search of a fixed memory of 4096 entries.
// Each kind of refusal is logged once per window and message number
// ("[WM] Refused message ..."), so no other program can flood the log;
// once the memory is full, one line says so and later refusals go
// unlogged. Nothing here is owned by a caller;
// the rule is a plain function of the program.
#pragma once

#include <windows.h>

#include "Common/Engine.h"

namespace Qarno {
namespace Platform {

enum MessageSender {
  _ANY_SENDER = 0,   // any thread or program, sent or posted
  _THIS_THREAD = 1,  // sent by code on the window's own thread only
};

typedef MessageSender (*SenderRule)(_dword message);

// Makes `rule` the program's rule (null keeps the one given before), puts
// the window class `windowClass` of the program module (registered
// already) among the guarded classes, and installs, once per thread, the
// calling thread's filter of posted messages. Every window of the program
// calls it as the window is made, on the thread that makes it, so the
// filter is in place before any message can arrive. The filter drops only
// messages posted to windows of guarded classes: other windows of the
// thread (the system's, the browser's) use numbers of the same range for
// their own posted messages. False when the class is not registered or
// there are already 16 guarded classes.
bool GuardMessages(SenderRule rule, const wchar_t* windowClass);

// True when the window procedure may act on the message: always without a
// rule or for a message anyone may send; for a message of this thread only,
// when it was sent by code on this thread (posted ones never get here, the
// filter turns them into WM_NULL). False, with the refusal logged once,
// for a send from another thread or process, or on a thread without the
// filter (a posted message would be taken for our own send there).
bool AdmitMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace Platform
}  // namespace Qarno
