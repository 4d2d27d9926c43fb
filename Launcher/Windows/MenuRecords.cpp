// The settings singleton's pending menu records and their move onto the
// main window's menu bar.
#include "Launcher/App/QarnoLauncherApp.h"

#include "Launcher/Windows/MainWindow.h"

namespace Qarno {

void QarnoLauncherApp::AddMenuRecord(_dword id, StringPtr text, StringPtr argument, _dword bitmapId, bool rightJustify,
                                     bool captionOnly) {
  MenuRecord record;
  record.mId = id;
  record.mText.AssignText(text.GetData());
  record.mArgument.AssignText(argument.GetData());
  record.mBitmapId = bitmapId;
  record.mRightJustify = rightJustify;
  record.mCaptionOnly = captionOnly;
  mMenuRecords.Append(record);
}

void QarnoLauncherApp::ApplyMenuRecords() {
  for (_dword i = 0; i < mMenuRecords.Length() && mMainWindow != _null; ++i) {
    const MenuRecord& record = mMenuRecords[i];
    // Caption-only records belong to caption items.
    if (record.mCaptionOnly) continue;
    mMainWindow->AddMenuItem(record.mBitmapId, record.mId, record.mText, record.mArgument, record.mRightJustify);
  }
  mMenuRecords = Array<MenuRecord>();
}

}  // namespace Qarno
