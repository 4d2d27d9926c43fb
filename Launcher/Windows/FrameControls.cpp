// The frame window's standard child controls: combo boxes, check boxes and
// hot-key boxes, made without a control id and found again by the ids of
// their records. The setters the controller uses on the boss-key window
// act on the controls with id 0 only.
#include <windows.h>
#include <commctrl.h>

#include "Launcher/Windows/FrameWindow.h"

#include "Launcher/Graphics/FrameFont.h"

namespace Qarno {

// The rectangle is in the parent's client coordinates. No menu handle is passed, so the child id
// is 0 and notifications can be told apart by window handle, not by id.
static HWND CreateControl(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                          const RECT& rect, HWND parent) {
  return ::CreateWindowExW(exStyle, className, text, style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, _null, ::GetModuleHandleW(_null), _null);
}

// A record of a combo or hot-key box around its control, which gets the
// font of the face and height.
static FrameControl MakeControl(_dword id, const RECT& rect, StringPtr face, _dword value1, int fontHeight,
                                _dword value2, HWND parent, HWND control) {
  FrameControl record;
  record.mId = id;
  record.mRect = rect;
  record.mFace = face.GetData();
  record.mValue1 = value1;
  record.mFontHeight = fontHeight;
  record.mValue2 = value2;
  record.mParent = parent;
  record.mControl = control;
  // A failed creation still yields a record, with a null mControl. No font is made then, since the
  // destructor finds fonts through their controls.
  if (control != _null) {
    HFONT font = CreateFrameFont(face, fontHeight);
    // WM_SETFONT neither copies the font nor takes it over, so the font must outlive the control.
    // The record does not keep the handle; the destructor asks the control for it with WM_GETFONT.
    if (font != _null) ::SendMessageW(control, WM_SETFONT, (WPARAM) font, FALSE);
  }
  return record;
}

// The record is returned, not stored: it has to be put into mComboBoxes before FindComboBox can
// see it and the destructor can delete its font.
FrameControl FrameWindow::CreateComboBox(_dword id, const RECT& rect, StringPtr face, _dword value1, int fontHeight,
                                         _dword value2, HWND parent) {
  // For a drop-down list the height given here covers the opened list as well, not just the
  // selection field.
  HWND control = CreateControl(0, L"ComboBox", L"QARNOCOMBOBOX", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                               rect, parent);
  FrameControl record = MakeControl(id, rect, face, value1, fontHeight, value2, parent, control);
  if (control != _null) {
    // The selection field and the list items.
    ::SendMessageW(control, CB_SETITEMHEIGHT, (WPARAM) -1, fontHeight);
    ::SendMessageW(control, CB_SETITEMHEIGHT, 0, fontHeight);
  }
  return record;
}

// Gives the stored record itself, not a copy, so writes through the pointer change it. With
// duplicate ids the first record wins; null means no match.
FrameControl* FrameWindow::FindComboBox(_dword id) {
  for (_dword i = 0; i < mComboBoxes.Length(); ++i) {
    if (mComboBoxes[i].mId == id) return &mComboBoxes[i];
  }
  return _null;
}

void FrameWindow::AddCheckBox(_dword id, const RECT& rect, bool checked) {
  FrameCheckBox box;
  box.mId = id;
  box.mRect = rect;
  box.mChecked = checked;
  box.mParent = mHandle;
  // BS_AUTOCHECKBOX toggles itself on a click without touching the record, so mChecked stays at
  // the starting state and GetCheckBox has to ask the control.
  box.mControl = CreateControl(0, L"Button", L"QARNOCHECKBOX", WS_CHILD | WS_VISIBLE | BS_FLAT | BS_AUTOCHECKBOX,
                               rect, mHandle);
  if (box.mControl != _null) ::SendMessageW(box.mControl, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  mCheckBoxes.Append(box);
}

bool FrameWindow::SetCheckBox(bool checked) {
  for (_dword i = 0; i < mCheckBoxes.Length(); ++i) {
    if (mCheckBoxes[i].mId != 0) continue;
    ::SendMessageW(mCheckBoxes[i].mControl, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    return true;
  }
  return false;
}

bool FrameWindow::GetCheckBox(_dword id) {
  for (_dword i = 0; i < mCheckBoxes.Length(); ++i) {
    if (mCheckBoxes[i].mId == id) return ::SendMessageW(mCheckBoxes[i].mControl, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  return false;
}

FrameControl FrameWindow::CreateHotkeyBox(_dword id, const RECT& rect, _dword hotKey, StringPtr face, _dword value1,
                                          int fontHeight, _dword value2, HWND parent) {
  // The hot-key class must be registered before CreateWindowExW names it, or the creation fails.
  INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_HOTKEY_CLASS};
  ::InitCommonControlsEx(&classes);
  HWND control = CreateControl(WS_EX_CLIENTEDGE, HOTKEY_CLASSW, L"QARNOHOTKEYBOX", WS_CHILD | WS_VISIBLE, rect, parent);
  FrameControl record = MakeControl(id, rect, face, value1, fontHeight, value2, parent, control);
  if (control != _null) ::SendMessageW(control, HKM_SETHOTKEY, hotKey, 0);
  return record;
}

bool FrameWindow::SetHotKey(_dword value) {
  for (_dword i = 0; i < mHotkeyBoxes.Length(); ++i) {
    if (mHotkeyBoxes[i].mId != 0) continue;
    ::SendMessageW(mHotkeyBoxes[i].mControl, HKM_SETHOTKEY, value, 0);
    return true;
  }
  return false;
}

// The low byte is the virtual key and the next byte the HOTKEYF_ modifiers: Ctrl+Q is 0x02 and
// 0x51, so 0x0251. 0 means either an empty box or an unknown id.
_dword FrameWindow::GetHotKey(_dword id) {
  for (_dword i = 0; i < mHotkeyBoxes.Length(); ++i) {
    if (mHotkeyBoxes[i].mId == id) return (_dword) ::SendMessageW(mHotkeyBoxes[i].mControl, HKM_GETHOTKEY, 0, 0);
  }
  return 0;
}

}  // namespace Qarno
