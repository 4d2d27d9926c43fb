// The frame window's life (creation, teardown) and its widget records.
//
// Design note. The window table is the only map from a window to its frame
// window: Create enters the object into its slot once the window exists and
// the destructor clears the slot before the window goes, so the window
// procedure never reaches a frame window that is half torn down (messages of
// the dying window get default processing).
//
// Images: a frame window owns every image of its background, buttons and
// progress bars and deletes them all with itself.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Windows/FrameWindow.h"

#include "Common/Log.h"
#include "Launcher/Graphics/MemoryImage.h"
#include "Launcher/App/MessageSenders.h"
#include "Launcher/App/QarnoLauncherApp.h"

namespace Qarno {

const wchar_t* const FrameWindow::_CLASS_NAME = L"Qarno Frame Window";
FrameWindow::MessageHook FrameWindow::sMessageHook = _null;
FrameWindow::ButtonHook FrameWindow::sButtonHook = _null;
FrameWindow::ButtonRelease FrameWindow::sReleaseButton = _null;

FrameWindow::FrameWindow(_dword slot)
    : mHandle(_null),
      mOnCreated(_null),
      mOnDestroyed(_null),
      mKind(_POPUP),
      mX(0),
      mY(0),
      mSlot(slot),
      mFollowChild(true),
      mGdiplusToken(0),
      mBackground(_null),
      mChild(_null),
      mChildX(0),
      mChildY(0),
      mChildWidth(0),
      mChildHeight(0),
      mPressedButton(-1) {
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::Status status = Gdiplus::GdiplusStartup(&mGdiplusToken, &input, _null);
  if (status != Gdiplus::Ok) {
    mGdiplusToken = 0;
    Log::Failure(L"[MC] Frame window %u: GDI+ start-up failed (%d)", mSlot, (int) status);
  }
}

FrameWindow::~FrameWindow() {
  delete mBackground;
  mBackground = _null;
  for (_dword i = 0; i < mButtons.Length(); ++i) {
    delete mButtons[i].mNormal;
    delete mButtons[i].mHover;
    delete mButtons[i].mPressed;
  }
  for (_dword i = 0; i < mProgressBars.Length(); ++i) {
    delete mProgressBars[i].mFilled;
    delete mProgressBars[i].mEmpty;
  }
  if (mGdiplusToken != 0) Gdiplus::GdiplusShutdown(mGdiplusToken);
  mGdiplusToken = 0;

  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app != _null && app->GetWindow(mSlot) == this) app->SetWindow(mSlot, _null);

  // The controls do not own the fonts they were given.
  Array<HGDIOBJ> fonts;
  const Array<FrameControl>* lists[] = {&mComboBoxes, &mHotkeyBoxes};
  for (const Array<FrameControl>* list : lists) {
    for (_dword i = 0; i < list->Length(); ++i) {
      HWND control = (*list)[i].mControl;
      HGDIOBJ font = control != _null ? (HGDIOBJ) ::SendMessageW(control, WM_GETFONT, 0, 0) : _null;
      if (font != _null) fonts.Append(font);
    }
  }
  if (mHandle != _null && ::IsWindow(mHandle)) {
    if (mOnDestroyed != _null) mOnDestroyed();
    ::DestroyWindow(mHandle);
  }
  mHandle = _null;
  for (_dword i = 0; i < fonts.Length(); ++i) ::DeleteObject(fonts[i]);
  // Script buttons last: the window is gone, nothing can click them now.
  for (_dword i = 0; i < mButtons.Length(); ++i) {
    if (mButtons[i].mKind > FrameButton::_MINIMIZE && sReleaseButton != _null) sReleaseButton(mButtons[i].mData);
  }
}

void FrameWindow::Delete(FrameWindow* frame) { delete frame; }

// The settings singleton owns the top-level frame windows and deletes them
// through this pointer; it is set here so that the singleton needs no part
// of the window code.
QarnoLauncherApp::WindowDeleter QarnoLauncherApp::sDeleteWindow = &FrameWindow::Delete;

FrameWindow* FrameWindow::FromHandle(HWND window) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null || window == _null) return _null;
  for (_dword slot = 0; slot < QarnoLauncherApp::_WINDOW_SLOTS; ++slot) {
    FrameWindow* frame = app->GetWindow(slot);
    if (frame != _null && frame->mHandle == window) return frame;
  }
  return _null;
}

bool FrameWindow::Create(StringPtr title, int x, int y, int width, int height, int kind) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null || mSlot >= QarnoLauncherApp::_WINDOW_SLOTS) return false;
  FrameWindow* holder = app->GetWindow(mSlot);
  if ((holder != _null && holder != this) || mHandle != _null) return false;

  HINSTANCE module = ::GetModuleHandleW(_null);
  WNDCLASSW windowClass = {};
  windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = module;
  windowClass.hIcon = ::LoadIconW(_null, IDI_WINLOGO);
  windowClass.hCursor = ::LoadCursorW(_null, IDC_ARROW);
  windowClass.lpszClassName = _CLASS_NAME;
  ::RegisterClassW(&windowClass);  // already registered: the first one stands
  GuardLauncherMessages(_CLASS_NAME);

  DWORD style = 0, exStyle = 0;
  if (kind == _LAYERED || kind == _POPUP) {
    style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
  } else if (kind == _TOOL) {
    style = WS_POPUP;
    exStyle = WS_EX_TOOLWINDOW;
  }
  mKind = kind;
  mX = x;
  mY = y;
  HWND window = ::CreateWindowExW(exStyle, _CLASS_NAME, title.GetData(), style, x, y, width, height, _null, _null,
                                  _null, _null);
  if (window == _null) return false;
  mHandle = window;
  app->SetWindow(mSlot, this);
  if (mOnCreated != _null && !mOnCreated()) return false;
  return true;
}

bool FrameWindow::AddButton(FrameWindow* frame, _dword kind, _dword data, const Buffer& normal,
                            const Buffer& hover, const Buffer& pressed, bool hand, const RECT& rect) {
  if (frame == _null) return false;
  FrameButton button;
  button.mKind = kind;
  button.mData = data;
  button.mRect = rect;
  button.mNormal = LoadImageFromMemory(normal, true);
  button.mHover = LoadImageFromMemory(hover, true);
  button.mPressed = LoadImageFromMemory(pressed, true);
  button.mHand = hand;
  frame->mButtons.Append(button);
  return true;
}

bool FrameWindow::AddLabel(FrameWindow* frame, _dword id, const RECT& rect, StringPtr text, StringPtr face,
                           _dword color, int fontHeight, _dword alignment) {
  if (frame == _null) return false;
  FrameLabel label;
  label.mId = id;
  label.mRect = rect;
  label.mText = text.GetData();
  label.mFace = face.GetData();
  label.mColor = color;
  label.mFontHeight = fontHeight;
  label.mAlignment = alignment;
  frame->mLabels.Append(label);
  return true;
}

bool FrameWindow::SetLabelText(_dword id, StringPtr text) {
  for (_dword i = 0; i < mLabels.Length(); ++i) {
    if (mLabels[i].mId != id) continue;
    mLabels[i].mText = text.GetData();
    return true;
  }
  return false;
}

bool FrameWindow::AddProgressBar(FrameWindow* frame, _dword id, const RECT& rect, StringPtr face, _dword color,
                                 _dword fontSize, _dword alignment, const Buffer& filled, const Buffer& empty) {
  if (frame == _null) return false;
  FrameProgressBar bar;
  bar.mId = id;
  bar.mRect = rect;
  bar.mFace = face.GetData();
  bar.mColor = color;
  bar.mFontSize = fontSize;
  bar.mAlignment = alignment;
  bar.mFilled = LoadImageFromMemory(filled, true);
  bar.mEmpty = LoadImageFromMemory(empty, true);
  bar.mProgress = 0.0f;
  frame->mProgressBars.Append(bar);
  return true;
}

bool FrameWindow::SetProgress(FrameWindow* frame, float progress) {
  if (frame == _null) return false;
  for (_dword i = 0; i < frame->mProgressBars.Length(); ++i) {
    if (frame->mProgressBars[i].mId != 0) continue;
    frame->mProgressBars[i].mProgress = progress;
    frame->RedrawProgressBar(i);
    return true;
  }
  return false;
}

void FrameWindow::PlaceChild(FrameWindow* frame, HWND window) {
  if (frame == _null) return;
  RECT place = {0, 0, 0, 0};
  if (frame->mChild != _null) ::GetWindowRect(frame->mHandle, &place);
  ::SetWindowPos(window, HWND_TOP, place.left + frame->mChildX, place.top + frame->mChildY, frame->mChildWidth,
                 frame->mChildHeight, SWP_NOSENDCHANGING);
}

}  // namespace Qarno
