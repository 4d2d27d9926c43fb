// Qarno::MainWindow - the launcher's main window and its one static record.
//
// The large top-level window in which the portal's pages and the game are
// shown. With a left caption image set, the window draws its own caption
// band (three images, an icon, the title and three groups of caption
// items) and border instead of the system caption; without one it is a
// plain captioned window with an optional menu bar. The record begins with
// the engine's WindowRecord: once the window exists, Engine::mWindow points
// at it and the window procedure serves it (the class "Qarno Main Window"
// is shared with the engine's game window: whichever registers it first
// fixes the procedure of both, and a game window made after the main
// window reaches the main window's hook).
//
// Ownership: the record owns its GDI+ images (made by LoadImageFromMemory,
// deleted when replaced and at release), its items' images, the menu bar
// and the window. GDI+ must be running (the frame windows start it). The
// caption band is composed off-screen and copied in one blit; hover and
// blink redraw single items. UI thread only (the thread that made it).
//
// Files: MainWindow.cpp (record, creation, menus, images, release),
// MainWindowProc.cpp (message handling), MainWindowLayout.cpp (hit-testing,
// non-client size, maximise, double-click), MainWindowPaint.cpp (border,
// caption band, logo), CaptionItems.cpp (the caption items).
#pragma once

#include <windows.h>

#include "Common/Array.h"
#include "Common/Buffer.h"
#include "Common/Engine.h"
#include "Common/String.h"
#include "Launcher/App/CaptionItem.h"
#include "Platform/Window.h"

namespace Gdiplus {
class Graphics;
class Image;
}

namespace Qarno {

class OffscreenBitmap;

// One command of the menu bar.
struct MenuCommand {
  _dword mId = 0;
  String mText;
  String mArgument;
};

class MainWindow : public WindowRecord {
 public:
  // Menu commands and caption-item clicks: (id, text, argument text).
  typedef void (*CommandCallback)(_dword id, StringPtr text, StringPtr argument);

  // Caption state of layout and tracking (an item's mask bit).
  enum { _STATE_MAXIMIZED = 1, _STATE_NORMAL = 2 };
  // Text pad after an item's text, and the blink interval.
  enum { _TEXT_PAD = 15, _BLINK_INTERVAL = 500 };

  MainWindow();
  // Clears Engine::mWindow when it names this record, destroys a still
  // existing window after mOnDestroyed, and frees menus, items and images.
  // (mHandle is cleared when the window goes by itself, on WM_NCDESTROY.)
  ~MainWindow();

  // ---- window (MainWindow.cpp) ----
  // Window flags are QarnoLauncherApp's _WF_* bits. False, with no log
  // line, when the size cannot be adjusted, no window is made (flag 0x02
  // asks for a child, and the main window has no parent) or mOnCreated
  // refuses. Records the calling thread as the UI thread.
  bool Create(StringPtr title, int width, int height, _dword flags, int x, int y);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Appends a bitmap item (resource `bitmapId` of the program; 0 = the
  // text) to the menu bar, made on first use, and {id, text, argument} to
  // mCommands.
  void AddMenuItem(_dword bitmapId, _dword id, StringPtr text, StringPtr argument, bool rightJustify);

  // Replace the images (an empty buffer clears) and repaint the client area.
  void SetLogo(const Buffer& bytes);
  void SetCaptionImages(const Buffer& left, const Buffer& middle, const Buffer& right);
  // Replaces the caption icon (no repaint; the next non-client paint shows it).
  void SetCaptionIcon(const Buffer& bytes);

  // The custom caption is on exactly while the left caption image is set.
  bool IsCustomCaption() const { return mCaptionLeft != _null; }
  // 1 maximised, 2 otherwise.
  int GetCaptionState() const;
  // The menu bar, the items of the three groups with their images, the
  // commands, the icon, logo and caption images.
  void ReleaseResources();

  // ---- caption items (CaptionItems.cpp) ----
  // Images come from the buffers (none for an empty one); the group is
  // sorted by the order key afterwards (equal keys in no set order).
  void AddCaptionItem(_dword id, StringPtr argument, _word order, const Buffer& normal, const Buffer& hover,
                      const Buffer& pressed, bool rightGroup, _byte mask, StringPtr text, int textOffset,
                      const Buffer& textBackground, const Buffer& hoverTextBackground);
  void AddCaptionButton(_dword id, _word order, const Buffer& normal, const Buffer& hover, const Buffer& pressed,
                        StringPtr text, _byte mask);
  // Every left and right item with the id: a non-empty text and argument
  // replace theirs, the mask always. No repaint.
  void SetCaptionItem(_dword id, StringPtr argument, StringPtr text, _byte mask);
  // The first left, else right, item with the id, in screen coordinates;
  // false (rect untouched) when none has it.
  bool GetCaptionItemRect(_dword id, RECT& rect) const;

  // Lay out and draw a group onto the non-client paint's band surface.
  static void DrawLeftItems(Gdiplus::Graphics& graphics, Array<CaptionItem>& group, int top, int left, int gap, int state, StringPtr face,
                            int fontSize, _dword color);
  static void DrawRightItems(Gdiplus::Graphics& graphics, Array<CaptionItem>& group, int top, int right, int gap, int state, StringPtr face,
                             int fontSize, _dword color);
  // Width and height of a text's outline at (0, 0) in the item font.
  static SIZE MeasureText(StringPtr text, StringPtr face, int fontSize);
  // Mouse tracking of one group on the window DC; `point` (window
  // coordinates) becomes (-200, -200) once an item took it. True when a
  // click was handled (sent through mOnCommand).
  static bool TrackItems(HDC dc, MainWindow& record, Array<CaptionItem>& group, UINT message, POINT& point,
                         int state);
  // One blink step of the right-group item mBlinkItem when due (at least
  // _BLINK_INTERVAL ms after the previous one); called from idle functions.
  void BlinkTick();
  // Starts (id) or stops (0) the blinking, finishing a hidden step first.
  void SetBlinkItem(_dword id);
  void DrawBlinkItem(HDC dc, CaptionItem& item);

  // ---- painting (MainWindowPaint.cpp) ----
  // The whole non-client area: border, then the caption band composed
  // off-screen and copied in one blit.
  void PaintNonClient();
  static void DrawBorder(HDC dc, int width, int height, int border, _dword color);
  // Caption images, icon and title into the band.
  void DrawCaption(OffscreenBitmap& band, int width, int top, StringPtr title);
  // The logo centred on a white client area (WM_PAINT while mShowLogo).
  void PaintLogo(HWND window);

  // ---- layout (MainWindowLayout.cpp) ----
  LRESULT HitTest(HWND window, WPARAM wParam, LPARAM lParam);
  // Adjusts the proposed client rectangle before the default processing.
  void AdjustNonClientSize(NCCALCSIZE_PARAMS* params);
  // A maximised window covers its monitor's work area plus the frame.
  void FitToWorkArea();
  // True when the double click was taken (the result is then 0).
  bool OnCaptionDoubleClick(LPARAM lParam);

  CommandCallback mOnCommand;
  String mItemFont;
  _dword mItemColor;
  _dword mItemHoverColor;
  int mItemFontSize;
  int mMinWidth;
  int mMinHeight;
  String mTitleFont;
  _dword mTitleColor;
  int mBorderWidth;
  _dword mBorderColor;
  int mMenuTop;
  int mMenuLeft;
  int mMenuRight;
  int mItemSpacing;
  int mCaptionExtra;
  Gdiplus::Image* mLogo;
  Gdiplus::Image* mCaptionLeft;
  Gdiplus::Image* mCaptionMiddle;
  Gdiplus::Image* mCaptionRight;
  bool mShowLogo;
  bool mResizable;
  _dword mBlinkItem;
  _dword mBlinkCount;
  _dword mBlinkTime;
  HMENU mMenu;
  Gdiplus::Image* mCaptionIcon;
  Array<MenuCommand> mCommands;
  Array<CaptionItem> mLeftItems;
  Array<CaptionItem> mRightItems;
  Array<CaptionItem> mButtons;

 private:
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void DrawItemLook(HDC dc, CaptionItem& item, Gdiplus::Image* image, Gdiplus::Image* background,
                    int heightWithoutImage, _dword color);
};

}  // namespace Qarno
