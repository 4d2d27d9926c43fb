// The UI thread's id: written by whoever creates the main window (the
// engine's game window, the launcher's main window), read to tell whether
// code runs on the UI thread. 0 until a window has been made.
#pragma once

#include "Common/Engine.h"

namespace Qarno {
namespace Platform {
_dword GetMainThreadId();
void SetMainThreadId(_dword id);
}  // namespace Platform
}  // namespace Qarno
