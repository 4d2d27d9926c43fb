// Qarno::FrameWindow - one of the launcher's skinned top-level windows of
// class "Qarno Frame Window" (the first launcher window, the server
// drop-down, the boss-key settings, the prompt, the plug-in windows, the
// splash), built by the launcher script: a background image, image buttons,
// labels, progress bars, and combo, check and hot-key boxes.
//
// Kind 0 is a per-pixel-alpha layered popup that is composed off-screen and
// handed to UpdateLayeredWindow; kinds 1 (popup) and 2 (tool popup) paint
// normally. The whole window reports itself as caption, so it drags from
// anywhere but its buttons. Every message goes first to the shared hook
// sMessageHook, every button click to the shared sButtonHook (both set by
// the controller; null means none).
//
// Ownership: the settings singleton's window table owns the frame windows
// (QarnoLauncherApp::mWindows, deleted through QarnoLauncherApp::
// sDeleteWindow = FrameWindow::Delete); a frame window owns its window, its
// GDI+ start-up, every image of its background, buttons and bars, and the
// fonts of its controls. UI thread only.
#pragma once

#include <windows.h>

#include "Common/Array.h"
#include "Common/Buffer.h"
#include "Common/Engine.h"
#include "Common/String.h"
#include "Launcher/Windows/FrameButton.h"
#include "Launcher/Windows/FrameControl.h"
#include "Launcher/Windows/FrameLabel.h"
#include "Launcher/Windows/FrameProgressBar.h"
#include "Platform/Window.h"

namespace Gdiplus {
class Image;
}

namespace Qarno {

class FrameWindow;

// What the shared message hook receives: the message's three words and
// the frame window.
struct FrameMessage : WindowMessage {
  FrameWindow* mFrame;
};

class FrameWindow {
 public:
  // Kinds.
  enum { _LAYERED = 0, _POPUP = 1, _TOOL = 2 };

  static const wchar_t* const _CLASS_NAME;  // "Qarno Frame Window"

  // True = handled (the window procedure then answers 0).
  typedef bool (*MessageHook)(FrameMessage* message);
  // (button kind, button data, frame window) of a click.
  typedef void (*ButtonHook)(_dword kind, _dword data, FrameWindow* frame);
  static MessageHook sMessageHook;
  static ButtonHook sButtonHook;
  // Gives back what a script button's data holds (its `_LauncherButton`)
  // when the frame window goes; set by the code that makes script buttons.
  typedef void (*ButtonRelease)(_dword data);
  static ButtonRelease sReleaseButton;

  explicit FrameWindow(_dword slot);
  ~FrameWindow();
  // The window table's deleter: destroys and deletes the frame window.
  static void Delete(FrameWindow* frame);

  // Refused (false) for a slot of 7 or more, a slot already holding another
  // frame window, or when this one already has a window; false when the
  // window cannot be made or mOnCreated refuses. The object is in its
  // window-table slot once the window exists. Nothing is logged.
  bool Create(StringPtr title, int x, int y, int width, int height, int kind);

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The frame window of a window in the settings singleton's table; null
  // when none is (or there is no table).
  static FrameWindow* FromHandle(HWND window);

  // Widgets. The script side fills these; images come from encoded bytes
  // (an empty or undecodable buffer gives an image that draws nothing).
  // The adders and setters that take a frame do nothing for a null frame.
  static bool AddButton(FrameWindow* frame, _dword kind, _dword data, const Buffer& normal, const Buffer& hover,
                        const Buffer& pressed, bool hand, const RECT& rect);
  static bool AddLabel(FrameWindow* frame, _dword id, const RECT& rect, StringPtr text, StringPtr face,
                       _dword color, int fontHeight, _dword alignment);
  // The first label with the id gets the text, without a repaint.
  bool SetLabelText(_dword id, StringPtr text);
  static bool AddProgressBar(FrameWindow* frame, _dword id, const RECT& rect, StringPtr face, _dword color,
                             _dword fontSize, _dword alignment, const Buffer& filled, const Buffer& empty);
  // The first bar with id 0 gets the value and is shown at once (kind 0:
  // through the layered paint); false when there is no such bar.
  static bool SetProgress(FrameWindow* frame, float progress);

  // The standard controls (FrameControls.cpp). The creators' records are
  // appended to mComboBoxes and mHotkeyBoxes by the caller.
  FrameControl CreateComboBox(_dword id, const RECT& rect, StringPtr face, _dword value1, int fontHeight,
                              _dword value2, HWND parent);
  FrameControl* FindComboBox(_dword id);
  void AddCheckBox(_dword id, const RECT& rect, bool checked);
  // The first check box with id 0 (only); false when there is none.
  bool SetCheckBox(bool checked);
  bool GetCheckBox(_dword id);
  FrameControl CreateHotkeyBox(_dword id, const RECT& rect, _dword hotKey, StringPtr face, _dword value1,
                               int fontHeight, _dword value2, HWND parent);
  // The first hot-key box with id 0 (only); false when there is none.
  // Values: low byte the virtual key, high byte the modifier flags.
  bool SetHotKey(_dword value);
  _dword GetHotKey(_dword id);

  // Moves `window` to the frame's top-left plus (mChildX, mChildY), sized
  // mChildWidth x mChildHeight, at the top of the z-order.
  static void PlaceChild(FrameWindow* frame, HWND window);

  // Painting (FrameWindowPaint.cpp). Paint is what WM_PAINT runs; Redraw
  // shows the whole window again now (after a new background, say), the
  // other two one widget after a change.
  void Paint();
  void Redraw();
  void RedrawButton(_dword index);
  void RedrawProgressBar(_dword index);

  // 0 before Create and again once the window is gone.
  HWND mHandle;
  bool (*mOnCreated)();
  void (*mOnDestroyed)();
  int mKind;
  int mX;
  int mY;
  _dword mSlot;
  bool mFollowChild;
  ULONG_PTR mGdiplusToken;
  Gdiplus::Image* mBackground;
  HWND mChild;
  int mChildX;
  int mChildY;
  int mChildWidth;
  int mChildHeight;
  Array<FrameButton> mButtons;
  Array<FrameControl> mComboBoxes;
  Array<FrameLabel> mLabels;
  Array<FrameCheckBox> mCheckBoxes;
  Array<FrameControl> mHotkeyBoxes;
  Array<FrameProgressBar> mProgressBars;

 private:
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;

  // Input (FrameWindowInput.cpp), with p in client coordinates.
  // Hover and press looks of every button for the point; true when the
  // point is on a button.
  bool TrackButtons(POINT p);
  void PressButton(POINT p);
  void ReleaseButton(POINT p);
  void CancelPress();
  bool SetButtonCursor(POINT p) const;

  // Painting helpers.
  void PaintLayered();
  void PaintWindow(HDC dc);

  // The button that took the left button down, until it comes up; -1 none.
  int mPressedButton;
};

}  // namespace Qarno
