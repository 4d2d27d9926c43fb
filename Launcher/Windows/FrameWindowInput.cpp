// The frame window's hit-testing and buttons.
//
// Design note. Everything but a button is caption, so Windows drags the
// window from there; a point on a button (strictly inside its rectangle) is
// client area and gets mouse messages. A button shows hover while the mouse
// is over it and pressed while the left button that went down on it is
// held over it. The press captures the mouse, so the button always sees
// the button come up: it clicks only when the button comes up over the
// same button it went down on, once, and the click goes to sButtonHook
// after all state changes and redraws are done (the hook may change the
// window).
#include "Launcher/Windows/FrameWindow.h"

namespace Qarno {

bool FrameWindow::TrackButtons(POINT p) {
  bool onButton = false;
  for (_dword i = 0; i < mButtons.Length(); ++i) {
    bool inside = mButtons[i].Contains(p);
    onButton = onButton || inside;
    _dword state = FrameButton::_NORMAL;
    if (inside) state = (int) i == mPressedButton ? FrameButton::_PRESSED : FrameButton::_HOVER;
    if (mButtons[i].mState == state) continue;
    mButtons[i].mState = state;
    RedrawButton(i);
  }
  return onButton;
}

void FrameWindow::PressButton(POINT p) {
  mPressedButton = -1;
  for (_dword i = 0; i < mButtons.Length(); ++i) {
    if (mButtons[i].Contains(p)) mPressedButton = (int) i;
  }
  if (mPressedButton >= 0) ::SetCapture(mHandle);
  TrackButtons(p);
}

void FrameWindow::ReleaseButton(POINT p) {
  int pressed = mPressedButton;
  mPressedButton = -1;
  if (::GetCapture() == mHandle) ::ReleaseCapture();
  TrackButtons(p);
  if (pressed < 0 || !mButtons.IsIndexValid((_dword) pressed) || !mButtons[pressed].Contains(p)) return;
  _dword kind = mButtons[pressed].mKind;
  _dword data = mButtons[pressed].mData;
  if (sButtonHook != _null) sButtonHook(kind, data, this);
}

void FrameWindow::CancelPress() {
  if (mPressedButton < 0) return;
  mPressedButton = -1;
  POINT p;
  ::GetCursorPos(&p);
  ::ScreenToClient(mHandle, &p);
  TrackButtons(p);
}

bool FrameWindow::SetButtonCursor(POINT p) const {
  for (_dword i = 0; i < mButtons.Length(); ++i) {
    if (!mButtons[i].Contains(p)) continue;
    ::SetCursor(::LoadCursorW(_null, mButtons[i].mHand ? IDC_HAND : IDC_ARROW));
    return true;
  }
  return false;
}

}  // namespace Qarno
