// The main-window record: defaults, creation, the menu bar, the images and
// the release of everything the window holds.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Windows/MainWindow.h"

#include "Common/Log.h"
#include "Launcher/Graphics/MemoryImage.h"
#include "Launcher/App/MessageSenders.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/MainThread.h"

namespace Qarno {

// Brings the main window up, fills it with a menu and images, and takes it down again. Create
// makes the window first, then publishes this record through the engine's mWindow, and only then
// runs mOnCreated. A left caption image that is already set changes the styles Create picks, so
// the caption images have to be set before it to have that effect. Images go in and out through
// ReplaceImage, so a null field means nothing is held. Teardown withdraws the engine's pointer,
// destroys the window, and frees the menu and images last.
static const wchar_t* const _MOVE_LINE = L"[MC] Move main window 0x%x at creation to %d, %d, %d, %d";
static const wchar_t* const _MOVE_DONE_LINE = L"[MC] Move main window 0x%x at creation to %d, %d, %d, %d done";

void CaptionItem::ReleaseImages() {
  for (Gdiplus::Image*& image : mImages) ReplaceImage(image, _null);
  ReplaceImage(mTextBackground, _null);
  ReplaceImage(mHoverTextBackground, _null);
}

MainWindow::MainWindow()
    : mOnCommand(_null),
      mItemFont(L"黑体"),
      mItemColor(0xC6AA66),
      mItemHoverColor(0xE8B978),
      mItemFontSize(13),
      mMinWidth(0),
      mMinHeight(0),
      mTitleColor(0),
      mBorderWidth(0),
      mBorderColor(0xFFFFFF),
      mMenuTop(0),
      mMenuLeft(0),
      mMenuRight(0),
      mItemSpacing(0),
      mCaptionExtra(0),
      mLogo(_null),
      mCaptionLeft(_null),
      mCaptionMiddle(_null),
      mCaptionRight(_null),
      mShowLogo(false),
      mResizable(true),
      mBlinkItem(0),
      mBlinkCount(0),
      mBlinkTime(0),
      mMenu(_null),
      mCaptionIcon(_null) {}

MainWindow::~MainWindow() {
  // Another record may have taken the engine's pointer since, and that one must stay.
  if (GetEngine()->mWindow == this) GetEngine()->mWindow = _null;
  // Destroying the window sends it messages at once, so the items and images must still exist
  // here.
  DestroyWindow();
  // The menu bar went with the window; one never attached is freed here.
  if (mMenu != _null && ::IsMenu(mMenu)) ::DestroyMenu(mMenu);
  // With the field null, ReleaseResources skips its menu branch and the handle is not destroyed
  // twice.
  mMenu = _null;
  ReleaseResources();
}

bool MainWindow::Create(StringPtr title, int width, int height, _dword flags, int x, int y) {
  Platform::SetMainThreadId(::GetCurrentThreadId());
  Platform::RegisterWindowClass(_MAIN_WINDOW_CLASS, WindowProc);  // ignored when the engine's came first
  GuardLauncherMessages(_MAIN_WINDOW_CLASS);

  DWORD style = 0;
  DWORD exStyle = 0;
  int outerWidth = width;
  int outerHeight = height;
  if (flags & QarnoLauncherApp::_WF_CHILD) {
    style = WS_CHILD | WS_VISIBLE;
  } else {
    style = (flags & QarnoLauncherApp::_WF_CAPTION) ? WS_CAPTION : WS_POPUP;
    if (flags & QarnoLauncherApp::_WF_TOOLWINDOW) exStyle |= WS_EX_APPWINDOW | WS_EX_TOOLWINDOW;
    if (flags & QarnoLauncherApp::_WF_TOPMOST) exStyle |= WS_EX_TOPMOST;
    // These styles would bring the system's own buttons, which a window drawing its own caption
    // band does without.
    if (!IsCustomCaption()) {
      if (flags & QarnoLauncherApp::_WF_SYSTEM_BUTTON) style |= WS_SYSMENU;
      if (flags & QarnoLauncherApp::_WF_MAX_BUTTON) style |= WS_MAXIMIZEBOX;
      if (flags & QarnoLauncherApp::_WF_MIN_BUTTON) style |= WS_MINIMIZEBOX;
    }
    if (flags & QarnoLauncherApp::_WF_FIXED_SIZE) {
      mResizable = false;
    } else {
      style |= WS_THICKFRAME;
    }
    RECT rect = {0, 0, width, height};
    if (!::AdjustWindowRectEx(&rect, style, FALSE, exStyle)) return false;
    // The adjusted rectangle starts at negative coordinates, so the size is a difference: left -8
    // and right 808 give 816 for a width of 800.
    outerWidth = rect.right - rect.left;
    outerHeight = rect.bottom - rect.top;
  }

  // Messages sent during this call arrive before mHandle and the engine's pointer are set. A
  // top-level window gets no WS_VISIBLE, so it starts hidden.
  HWND window = ::CreateWindowExW(exStyle, _MAIN_WINDOW_CLASS, title.GetData(), style, x, y, outerWidth, outerHeight,
                                  _null, _null, _null, _null);
  if (window == _null) return false;
  mHandle = window;
  GetEngine()->mWindow = this;

  // The move sets the outer size to the plain width and height, so the adjusted size lasts only
  // with _WF_MAXIMIZED.
  if (!(flags & QarnoLauncherApp::_WF_MAXIMIZED)) {
    Log::Trace(_MOVE_LINE, (_dword) (uintptr_t) window, x, y, width, height);
    ::MoveWindow(window, x, y, width, height, TRUE);
    Log::Trace(_MOVE_DONE_LINE, (_dword) (uintptr_t) window, x, y, width, height);
  }
  // A refusal leaves the window and the engine's pointer in place until the destructor runs.
  return mOnCreated != _null ? mOnCreated() : true;
}

int MainWindow::GetCaptionState() const {
  return Platform::IsMaximized(mHandle) ? _STATE_MAXIMIZED : _STATE_NORMAL;
}

void MainWindow::AddMenuItem(_dword bitmapId, _dword id, StringPtr text, StringPtr argument, bool rightJustify) {
  if (mMenu == _null) mMenu = ::CreateMenu();
  if (bitmapId != 0) {
    HBITMAP bitmap = ::LoadBitmapW(::GetModuleHandleW(_null), MAKEINTRESOURCEW(bitmapId));
    ::AppendMenuW(mMenu, MF_BITMAP, id, (LPCWSTR) bitmap);
  } else {
    ::AppendMenuW(mMenu, MF_STRING, id, text.GetData());
  }
  // The item is looked up by command id, not position, so ids should be unique within the bar.
  if (rightJustify) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE;
    if (::GetMenuItemInfoW(mMenu, id, FALSE, &info)) {
      // Kept with the item's own type, so a bitmap item stays one.
      info.fType |= MFT_RIGHTJUSTIFY;
      ::SetMenuItemInfoW(mMenu, id, FALSE, &info);
    }
  }
  ::SetMenu(mHandle, mMenu);
  // The text is recorded for a bitmap item too, although the menu itself never shows it.
  MenuCommand command;
  command.mId = id;
  command.mText.AssignText(text.GetData());
  command.mArgument.AssignText(argument.GetData());
  mCommands.Append(command);
}

static void RepaintClient(HWND window) {
  // InvalidateRect with a null window would repaint every window on the desktop; the check also
  // lets images be set before Create.
  if (window == _null) return;
  ::InvalidateRect(window, _null, TRUE);
  ::UpdateWindow(window);
}

void MainWindow::SetLogo(const Buffer& bytes) {
  ReplaceImage(mLogo, LoadImageFromMemory(bytes));
  RepaintClient(mHandle);
}

void MainWindow::SetCaptionImages(const Buffer& left, const Buffer& middle, const Buffer& right) {
  // This image alone switches the custom caption, so an empty left buffer turns it off whatever
  // the other two hold.
  ReplaceImage(mCaptionLeft, LoadImageFromMemory(left));
  ReplaceImage(mCaptionMiddle, LoadImageFromMemory(middle));
  ReplaceImage(mCaptionRight, LoadImageFromMemory(right));
  RepaintClient(mHandle);
}

void MainWindow::SetCaptionIcon(const Buffer& bytes) { ReplaceImage(mCaptionIcon, LoadImageFromMemory(bytes)); }

static void ReleaseGroup(Array<CaptionItem>& group) {
  // The images go first, because replacing the array drops the pointers to them.
  for (_dword i = 0; i < group.Length(); ++i) group[i].ReleaseImages();
  group = Array<CaptionItem>();
}

void MainWindow::ReleaseResources() {
  if (mMenu != _null) {
    // The menu is detached first so that a live window is not left with a destroyed handle.
    if (mHandle != _null) ::SetMenu(mHandle, _null);
    ::DestroyMenu(mMenu);
    mMenu = _null;
  }
  ReleaseGroup(mLeftItems);
  ReleaseGroup(mRightItems);
  ReleaseGroup(mButtons);
  mCommands = Array<MenuCommand>();
  ReplaceImage(mCaptionIcon, _null);
  ReplaceImage(mLogo, _null);
  ReplaceImage(mCaptionLeft, _null);
  ReplaceImage(mCaptionMiddle, _null);
  ReplaceImage(mCaptionRight, _null);
}

}  // namespace Qarno
