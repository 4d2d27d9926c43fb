// The standard child controls of a frame window: a drop-down combo box
// (class "ComboBox", text "QARNOCOMBOBOX"), a check box ("Button",
// "QARNOCHECKBOX") and a hot-key box ("msctls_hotkey32", "QARNOHOTKEYBOX"),
// all children of their parent window with no control id. The records are
// kept by value in the frame window's arrays; the control windows go with
// their parent, and the fonts given to combo and hot-key boxes are deleted
// by the frame window after its window.
#pragma once

#include <windows.h>

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

// A check box and its state at creation.
struct FrameCheckBox {
  _dword mId = 0;
  RECT mRect = {0, 0, 0, 0};
  bool mChecked = false;
  HWND mParent = _null;
  HWND mControl = _null;
};

// A combo box or a hot-key box; the two values are kept for the controller.
struct FrameControl {
  _dword mId = 0;
  RECT mRect = {0, 0, 0, 0};
  String mFace;
  _dword mValue1 = 0;
  int mFontHeight = 0;
  _dword mValue2 = 0;
  HWND mParent = _null;
  HWND mControl = _null;
};

}  // namespace Qarno
