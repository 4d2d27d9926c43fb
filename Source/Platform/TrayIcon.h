// The notification-area icon and the window's global hot key; both are
// bound to a window and called on the thread that owns it.
#pragma once

#include <windows.h>

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

// The callback message of the notification-area icon (WM_USER + 0x42).
const UINT WM_QARNO_TRAY = WM_USER + 0x42;

namespace Platform {

// Hot-key values (what a hot-key control gives): low byte the virtual key,
// high byte these flags; they differ from RegisterHotKey's MOD_* bits.
enum {
  _HOTKEY_SHIFT = 0x01,
  _HOTKEY_CONTROL = 0x02,
  _HOTKEY_ALT = 0x04,
};

// Icon 0 of `window`: icon resource 101 of the program, message
// WM_QARNO_TRAY, tip cut to 127 characters.
bool AddTrayIcon(HWND window, StringPtr tip);
bool RemoveTrayIcon(HWND window);

// The RegisterHotKey modifiers of a hot-key value.
UINT GetHotKeyModifiers(_word hotKey);
// Replaces hot key 0 of `window`; a value of 0 only removes it (false).
bool SetHotKey(HWND window, _word hotKey);

}  // namespace Platform
}  // namespace Qarno
