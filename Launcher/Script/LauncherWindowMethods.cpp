// `_Launcher` frame-window methods: making a frame window in a slot of the
// settings singleton's window table, moving it, its background and region,
// and its widgets (buttons, labels, progress bars, combo, check and hot-key
// boxes, script buttons). The slot comes last; a slot of 7 or more or one
// without a window makes a call do nothing. The widget records and their
// drawing are the frame window's (FrameWindow.h).
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Script/QarnoLauncher.h"

#include "Common/Buffer.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/Graphics/MemoryImage.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Script/QarnoLauncherButton.h"

namespace Qarno {

namespace {

// The kind of the frame buttons that hold a `_LauncherButton`.
const _dword _USER_BUTTON = 2;

// Script positions and sizes as widget rectangles.
RECT Rect(int x, int y, int width, int height) {
  RECT rect = {x, y, x + width, y + height};
  return rect;
}

// The three images of a button; a resource that does not load gives an
// empty buffer (an image that draws nothing).
struct ButtonImages {
  Buffer mNormal, mHover, mPressed;
  ButtonImages(StringPtr normal, StringPtr hover, StringPtr pressed) {
    QarnoLauncher::LoadResourceBytes(normal, mNormal);
    QarnoLauncher::LoadResourceBytes(hover, mHover);
    QarnoLauncher::LoadResourceBytes(pressed, mPressed);
  }
};

void AddImageButton(_dword slot, _dword kind, _dword data, int x, int y, int width, int height,
                    StringPtr image, StringPtr hoverImage, StringPtr pressedImage, bool hand) {
  FrameWindow* frame = QarnoLauncher::SlotWindow(slot);
  if (frame == _null) return;
  ButtonImages images(image, hoverImage, pressedImage);
  FrameWindow::AddButton(frame, kind, data, images.mNormal, images.mHover, images.mPressed, hand,
                         Rect(x, y, width, height));
}

void Repaint(HWND window) {
  if (window != _null) ::RedrawWindow(window, _null, _null, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Region data: a header and the rectangles it counts, all within the bytes.
bool IsRegionData(const Buffer& bytes) {
  if (bytes.GetSize() < sizeof(RGNDATAHEADER)) return false;
  const RGNDATAHEADER* header = (const RGNDATAHEADER*) bytes.GetBuffer();
  if (header->dwSize < sizeof(RGNDATAHEADER) || header->dwSize > bytes.GetSize()) return false;
  return header->nCount <= (bytes.GetSize() - header->dwSize) / sizeof(RECT);
}

}  // namespace

void QarnoLauncher::NewFrameWin(_dword slot, StringPtr title, int x, int y, int width, int height, _dword kind) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null || slot >= QarnoLauncherApp::_WINDOW_SLOTS || app->GetWindow(slot) != _null) return;
  FrameWindow* frame = new FrameWindow(slot);
  frame->Create(title, x, y, width, height, (int) kind);
  // Kept also without a window: the slot is taken either way.
  app->SetWindow(slot, frame);
}

void QarnoLauncher::Resize(int x, int y, int width, int height, _dword slot) {
  FrameWindow* frame = SlotWindow(slot);
  if (frame != _null && frame->mHandle != _null) ::MoveWindow(frame->mHandle, x, y, width, height, TRUE);
}

void QarnoLauncher::SetBackground(StringPtr image, _dword slot) {
  FrameWindow* frame = SlotWindow(slot);
  Buffer bytes;
  if (frame == _null || !LoadResourceBytes(image, bytes)) return;
  Gdiplus::Image* background = LoadImageFromMemory(bytes, true);
  if (background == _null) return;
  delete frame->mBackground;
  frame->mBackground = background;
  Repaint(frame->mHandle);
}

void QarnoLauncher::SetupRegion(StringPtr region, _dword slot) {
  FrameWindow* frame = SlotWindow(slot);
  Buffer bytes;
  if (frame == _null || frame->mHandle == _null || !LoadResourceBytes(region, bytes) || !IsRegionData(bytes)) return;
  HRGN shape = ::ExtCreateRegion(_null, bytes.GetSize(), (const RGNDATA*) bytes.GetBuffer());
  if (shape == _null) return;
  // The window owns the region from here on.
  if (::SetWindowRgn(frame->mHandle, shape, TRUE) == 0) {
    ::DeleteObject(shape);
    return;
  }
  // A shaped window paints normally: a layered window's picture would
  // ignore the region's edges.
  frame->mKind = FrameWindow::_POPUP;
  LONG_PTR style = ::GetWindowLongPtrW(frame->mHandle, GWL_EXSTYLE);
  if (style & WS_EX_LAYERED) ::SetWindowLongPtrW(frame->mHandle, GWL_EXSTYLE, style & ~WS_EX_LAYERED);
  Repaint(frame->mHandle);
}

// The main window while it is visible, else the first frame window.
void QarnoLauncher::SendMsg(_dword message, _word wParam, _dword lParam) {
  MainWindow* main = GetMainWindow();
  HWND target = _null;
  if (main != _null && main->mHandle != _null && ::IsWindowVisible(main->mHandle)) {
    target = main->mHandle;
  } else if (FrameWindow* frame = SlotWindow(QarnoLauncherApp::_FRAME_WIN)) {
    target = frame->mHandle;
  }
  if (target != _null) ::SendMessageW(target, message, wParam, (LPARAM) lParam);
}

// ---- widgets -----------------------------------------------------------------------------------

void QarnoLauncher::AddCloseButton(int x, int y, int width, int height, StringPtr image, StringPtr hoverImage,
                                   StringPtr pressedImage, _dword slot) {
  AddImageButton(slot, FrameButton::_CLOSE, 0, x, y, width, height, image, hoverImage, pressedImage, false);
}

void QarnoLauncher::AddMinimizeButton(int x, int y, int width, int height, StringPtr image, StringPtr hoverImage,
                                      StringPtr pressedImage, _dword slot) {
  AddImageButton(slot, FrameButton::_MINIMIZE, 0, x, y, width, height, image, hoverImage, pressedImage, false);
}

void QarnoLauncher::AddComboBox(_dword id, int x, int y, int width, int height, StringPtr font, _dword value1,
                                _dword fontHeight, _dword value2, _dword slot) {
  FrameWindow* frame = SlotWindow(slot);
  if (frame == _null) return;
  frame->mComboBoxes.Append(frame->CreateComboBox(id, Rect(x, y, width, height), font, value1, (int) fontHeight,
                                                  value2, frame->mHandle));
}

void QarnoLauncher::AddLabel(_dword id, int x, int y, int width, int height, StringPtr text, StringPtr font,
                             _dword color, _dword fontHeight, _dword alignment, _dword slot) {
  FrameWindow::AddLabel(SlotWindow(slot), id, Rect(x, y, width, height), text, font, color, (int) fontHeight,
                        alignment);
}

void QarnoLauncher::AddCheckBox(_dword id, int x, int y, int width, int height, _dword slot) {
  FrameWindow* frame = SlotWindow(slot);
  if (frame == _null) return;
  frame->AddCheckBox(id, Rect(x, y, width, height), QarnoLauncherApp::sSingleton->mBossKeyEnabled);
}

void QarnoLauncher::AddHotkeyBox(_dword id, int x, int y, int width, int height, StringPtr font, _dword value1,
                                 _dword fontHeight, _dword value2, _dword slot) {
  FrameWindow* frame = SlotWindow(slot);
  if (frame == _null) return;
  frame->mHotkeyBoxes.Append(frame->CreateHotkeyBox(id, Rect(x, y, width, height),
                                                    QarnoLauncherApp::sSingleton->mBossKey, font, value1,
                                                    (int) fontHeight, value2, frame->mHandle));
}

void QarnoLauncher::AddProgressBar(_dword id, int x, int y, int width, int height, StringPtr font, _dword color,
                                   _dword fontSize, _dword alignment, StringPtr filledImage, StringPtr emptyImage,
                                   _dword slot) {
  FrameWindow* frame = SlotWindow(slot);
  if (frame == _null) return;
  Buffer filled, empty;
  LoadResourceBytes(filledImage, filled);
  LoadResourceBytes(emptyImage, empty);
  FrameWindow::AddProgressBar(frame, id, Rect(x, y, width, height), font, color, fontSize, alignment, filled, empty);
}

ScriptObject* QarnoLauncher::AddUserButton(int x, int y, int width, int height, StringPtr image,
                                           StringPtr hoverImage, StringPtr pressedImage, _dword hand, _dword slot) {
  if (SlotWindow(slot) == _null) return _null;
  QarnoLauncherButton* button = new QarnoLauncherButton();
  // The frame button holds the object for as long as the frame window
  // lives, whatever the script does with it.
  QarnoLauncherButton::Hold(button);
  FrameWindow::sReleaseButton = &QarnoLauncherButton::Release;
  AddImageButton(slot, _USER_BUTTON, (_dword) (uintptr_t) button, x, y, width, height, image, hoverImage,
                 pressedImage, hand != 0);
  return button;
}

}  // namespace Qarno
