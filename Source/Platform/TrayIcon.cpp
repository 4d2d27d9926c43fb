/*
 * Adds and removes a window's notification icon and registers its global hot key. Both icon calls
 * build their record through FillRecord, so window and id match and RemoveTrayIcon finds what
 * AddTrayIcon added.
 */
#include "Platform/TrayIcon.h"

#include <shellapi.h>

namespace Qarno {

// The Windows 2000 form of the record, without the item GUID.
static const DWORD _TRAY_RECORD_SIZE = 936;

static void FillRecord(NOTIFYICONDATAW& data, HWND window) {
  ::ZeroMemory(&data, sizeof(data));
  data.cbSize = _TRAY_RECORD_SIZE;
  data.hWnd = window;
  data.uID = 0;
}

bool Platform::AddTrayIcon(HWND window, StringPtr tip) {
  // cbSize claims this many bytes, so the structure must really hold them.
  static_assert(sizeof(NOTIFYICONDATAW) >= _TRAY_RECORD_SIZE, "tray record");
  NOTIFYICONDATAW data;
  FillRecord(data, window);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = WM_QARNO_TRAY;
  data.hIcon = ::LoadIconW(::GetModuleHandleW(_null), MAKEINTRESOURCEW(101));
  lstrcpynW(data.szTip, tip.GetData(), 128);
  return ::Shell_NotifyIconW(NIM_ADD, &data) != 0;
}

bool Platform::RemoveTrayIcon(HWND window) {
  NOTIFYICONDATAW data;
  FillRecord(data, window);
  return ::Shell_NotifyIconW(NIM_DELETE, &data) != 0;
}

UINT Platform::GetHotKeyModifiers(_word hotKey) {
  // For 0x0341 the flags are 3, giving MOD_CONTROL and MOD_SHIFT, with 0x41 as the key.
  _byte flags = (_byte)(hotKey >> 8);
  UINT modifiers = 0;
  if (flags & _HOTKEY_ALT) modifiers |= MOD_ALT;
  if (flags & _HOTKEY_CONTROL) modifiers |= MOD_CONTROL;
  if (flags & _HOTKEY_SHIFT) modifiers |= MOD_SHIFT;
  return modifiers;
}

bool Platform::SetHotKey(HWND window, _word hotKey) {
  ::UnregisterHotKey(window, 0);
  if (hotKey == 0) return false;
  // The old key is already gone here, so a failed registration leaves the window without one.
  return ::RegisterHotKey(window, 0, GetHotKeyModifiers(hotKey), hotKey & 0xFF) != 0;
}

}  // namespace Qarno
