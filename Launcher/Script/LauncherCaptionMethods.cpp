// `_Launcher` main-window methods: its minimum size, logo, custom caption
// (band images, icon, item row margins), the pending menu records of its
// menu bar, the caption items and the caption buttons. They change the
// static main-window record (and the settings singleton's menu records)
// and do nothing while the singleton has no main window; the window uses
// them when it next paints or is created. Items, images and menus are the
// main window's (MainWindow.h).
#include "Launcher/Script/QarnoLauncher.h"

#include "Common/Buffer.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/App/MicroClientMessages.h"
#include "Launcher/App/QarnoLauncherApp.h"

namespace Qarno {

namespace {

// A record that belongs to a caption item names no bitmap.
const _dword _NO_BITMAP = (_dword) -1;
// Visibility masks (bit 0x01: shown while the window is maximised, 0x02:
// while it is not): always, only once the server information fills the
// item, and the maximise and restore buttons, each hidden in the state in
// which it has nothing to do.
const _byte _SHOWN = 0xFF;
const _byte _HIDDEN_UNTIL_FILLED = 0;
const _byte _MAX_BUTTON_MASK = 0xFE;
const _byte _RESTORE_BUTTON_MASK = 0xFD;

void AddMenu(_dword id, StringPtr text, StringPtr argument, _dword bitmap, bool right) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app != _null) app->AddMenuRecord(id, text, argument, bitmap, right, false);
}

// The images of one caption item; one that does not load stays empty.
struct ItemImages {
  Buffer mNormal, mHover, mPressed, mTextBg, mTextBg2;
  ItemImages(StringPtr normal, StringPtr hover, StringPtr pressed, StringPtr textBg, StringPtr textBg2) {
    QarnoLauncher::LoadResourceBytes(normal, mNormal);
    QarnoLauncher::LoadResourceBytes(hover, mHover);
    QarnoLauncher::LoadResourceBytes(pressed, mPressed);
    QarnoLauncher::LoadResourceBytes(textBg, mTextBg);
    QarnoLauncher::LoadResourceBytes(textBg2, mTextBg2);
  }
};

// A caption item with its caption-only menu record; false without a main
// window (nothing added).
bool AddItem(bool rightGroup, _word order, _dword id, StringPtr argument, StringPtr image, StringPtr hoverImage,
             StringPtr pressedImage, _byte mask, StringPtr text, _dword offset, StringPtr textBg,
             StringPtr textBg2) {
  MainWindow* main = QarnoLauncher::GetMainWindow();
  if (main == _null) return false;
  QarnoLauncherApp::sSingleton->AddMenuRecord(id, StringPtr(), argument, _NO_BITMAP, rightGroup, true);
  ItemImages images(image, hoverImage, pressedImage, textBg, textBg2);
  main->AddCaptionItem(id, argument, order, images.mNormal, images.mHover, images.mPressed, rightGroup, mask, text,
                       (int) offset, images.mTextBg, images.mTextBg2);
  return true;
}

// A caption button, only when all three images load.
void AddButton(_dword id, _byte mask, _word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
               StringPtr text) {
  MainWindow* main = QarnoLauncher::GetMainWindow();
  if (main == _null) return;
  Buffer normal, hover, pressed;
  if (!QarnoLauncher::LoadResourceBytes(image, normal) || !QarnoLauncher::LoadResourceBytes(hoverImage, hover) ||
      !QarnoLauncher::LoadResourceBytes(pressedImage, pressed))
    return;
  QarnoLauncherApp::sSingleton->AddMenuRecord(id, StringPtr(), StringPtr(), _NO_BITMAP, true, true);
  main->AddCaptionButton(id, order, normal, hover, pressed, text, mask);
}

}  // namespace

// ---- main window ------------------------------------------------------------------------------

void QarnoLauncher::SetMinSize(int width, int height) {
  MainWindow* main = GetMainWindow();
  if (main == _null) return;
  main->mMinWidth = width;
  main->mMinHeight = height;
}

void QarnoLauncher::SetBackgroundLogo(StringPtr image) {
  MainWindow* main = GetMainWindow();
  Buffer bytes;
  if (main != _null && LoadResourceBytes(image, bytes)) main->SetLogo(bytes);
}

void QarnoLauncher::SetCustomTitleBarBackground(StringPtr left, StringPtr middle, StringPtr right) {
  MainWindow* main = GetMainWindow();
  if (main == _null) return;
  Buffer l, m, r;
  if (LoadResourceBytes(left, l) && LoadResourceBytes(middle, m) && LoadResourceBytes(right, r))
    main->SetCaptionImages(l, m, r);
}

void QarnoLauncher::SetCustomTitleBarIcon(StringPtr image) {
  MainWindow* main = GetMainWindow();
  if (main == _null) return;
  // An empty resource loads as no bytes, and clears the icon.
  Buffer bytes;
  if (LoadResourceBytes(image, bytes) || HasResource(image)) main->SetCaptionIcon(bytes);
}

void QarnoLauncher::SetCustomMenuBarMargins(int top, int left, int right, int spacing) {
  MainWindow* main = GetMainWindow();
  if (main == _null) return;
  main->mMenuTop = top;
  main->mMenuLeft = left;
  main->mMenuRight = right;
  main->mItemSpacing = spacing;
}

// ---- menu records ------------------------------------------------------------------------------

void QarnoLauncher::AddGameMenu(StringPtr text, _dword bitmap, bool right) {
  AddMenu(IDM_QARNO_GAME, text, StringPtr(), bitmap, right);
}

// Ids above the game command's are the launcher's own: refused.
void QarnoLauncher::AddURLMenu(_dword id, StringPtr text, String url, _dword bitmap, bool right) {
  if (id > IDM_QARNO_GAME) return;
  AddMenu(id, text, url, bitmap, right);
}

void QarnoLauncher::AddRefreshMenu(StringPtr text, _dword bitmap, bool right) {
  AddMenu(IDM_QARNO_REFRESH, text, StringPtr(), bitmap, right);
}

void QarnoLauncher::AddClearMenu(StringPtr text, _dword bitmap, bool right) {
  AddMenu(IDM_QARNO_CLEAN, text, StringPtr(), bitmap, right);
}

void QarnoLauncher::AddShortcutMenu(StringPtr text, StringPtr arg, _dword bitmap, bool right) {
  AddMenu(IDM_QARNO_SHORTCUT, text, arg, bitmap, right);
}

// ---- caption items -----------------------------------------------------------------------------

void QarnoLauncher::AddCustomURLMenu(bool group, _word order, _dword id, StringPtr url, StringPtr image,
                                     StringPtr hoverImage, StringPtr pressedImage, StringPtr text, _dword offset,
                                     StringPtr textBg) {
  AddItem(group, order, id, url, image, hoverImage, pressedImage, _SHOWN, text, offset, textBg, StringPtr());
}

void QarnoLauncher::AddCustomGameMenu(bool group, _word order, StringPtr image, StringPtr hoverImage,
                                      StringPtr pressedImage, StringPtr text, _dword offset) {
  AddItem(group, order, IDM_QARNO_GAME, StringPtr(), image, hoverImage, pressedImage, _SHOWN, text, offset, StringPtr(),
          StringPtr());
}

void QarnoLauncher::AddCustomUserMenu(bool group, _word order, StringPtr image, StringPtr hoverImage,
                                      StringPtr pressedImage, StringPtr text, StringPtr label, StringPtr argLabel,
                                      _dword offset, StringPtr textBg) {
  if (!AddItem(group, order, IDM_QARNO_USER, StringPtr(), image, hoverImage, pressedImage, _HIDDEN_UNTIL_FILLED, text,
               offset, textBg, StringPtr()))
    return;
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  app->mUserMenuLabel = label.GetData();
  app->mUserMenuArgLabel = argLabel.GetData();
}

void QarnoLauncher::AddCustomDropDownMenu(bool group, _word order, StringPtr image, StringPtr hoverImage,
                                          StringPtr pressedImage, StringPtr label1, StringPtr label2,
                                          StringPtr label3) {
  if (!AddItem(group, order, IDM_QARNO_DROPDOWN, StringPtr(), image, hoverImage, pressedImage, _HIDDEN_UNTIL_FILLED,
               StringPtr(), 0, StringPtr(), StringPtr()))
    return;
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  app->mDropDownLabel1 = label1.GetData();
  app->mDropDownLabel2 = label2.GetData();
  app->mDropDownLabel3 = label3.GetData();
}

void QarnoLauncher::AddCustomIMMenu(bool group, _word order, StringPtr image, StringPtr hoverImage,
                                    StringPtr pressedImage, StringPtr text, StringPtr label, StringPtr argLabel,
                                    _dword offset, StringPtr textBg, StringPtr textBg2) {
  if (!AddItem(group, order, IDM_QARNO_IM, StringPtr(), image, hoverImage, pressedImage, _HIDDEN_UNTIL_FILLED, text,
               offset, textBg, textBg2))
    return;
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  app->mIMMenuLabel = label.GetData();
  app->mIMMenuArgLabel = argLabel.GetData();
}

void QarnoLauncher::AddCustomBossMenu(bool group, _word order, StringPtr image, StringPtr hoverImage,
                                      StringPtr pressedImage, StringPtr text, _dword offset, StringPtr textBg) {
  AddItem(group, order, IDM_QARNO_BOSS, StringPtr(), image, hoverImage, pressedImage, _SHOWN, text, offset, textBg,
          StringPtr());
}

void QarnoLauncher::AddCustomRefreshMenu(bool group, _word order, StringPtr image, StringPtr hoverImage,
                                         StringPtr pressedImage, StringPtr text, _dword offset, StringPtr textBg) {
  AddItem(group, order, IDM_QARNO_REFRESH, StringPtr(), image, hoverImage, pressedImage, _SHOWN, text, offset, textBg,
          StringPtr());
}

void QarnoLauncher::AddCustomCleanMenu(bool group, _word order, StringPtr image, StringPtr hoverImage,
                                       StringPtr pressedImage, StringPtr text) {
  AddItem(group, order, IDM_QARNO_CLEAN, StringPtr(), image, hoverImage, pressedImage, _SHOWN, text, 0, StringPtr(),
          StringPtr());
}

// ---- caption buttons ---------------------------------------------------------------------------

void QarnoLauncher::AddCustomCloseButton(_word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                                         StringPtr text) {
  AddButton(IDM_QARNO_CLOSE, _SHOWN, order, image, hoverImage, pressedImage, text);
}

void QarnoLauncher::AddCustomMaxButton(_word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                                       StringPtr text) {
  AddButton(IDM_QARNO_MAX, _MAX_BUTTON_MASK, order, image, hoverImage, pressedImage, text);
}

void QarnoLauncher::AddCustomRestoreButton(_word order, StringPtr image, StringPtr hoverImage,
                                           StringPtr pressedImage, StringPtr text) {
  AddButton(IDM_QARNO_RESTORE, _RESTORE_BUTTON_MASK, order, image, hoverImage, pressedImage, text);
}

void QarnoLauncher::AddCustomMinButton(_word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                                       StringPtr text) {
  AddButton(IDM_QARNO_MIN, _SHOWN, order, image, hoverImage, pressedImage, text);
}

void QarnoLauncher::AddCustomTrayButton(_word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                                        StringPtr text) {
  AddButton(IDM_QARNO_TRAY, _SHOWN, order, image, hoverImage, pressedImage, text);
}

}  // namespace Qarno
