// Qarno::MenuRecord - one pending entry of the main window's menu bar, as
// the scripts add it before the window exists. The settings singleton
// keeps them in order; applying them turns every record that is not
// caption-only into a menu item (a caption-only record belongs to a caption
// item and never reaches the menu bar). Plain copyable record.
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

struct MenuRecord {
  _dword mId = 0;
  String mText;
  String mArgument;
  // Bitmap resource id of the program; 0 = a text item.
  _dword mBitmapId = 0;
  bool mRightJustify = false;
  bool mCaptionOnly = false;
};

}  // namespace Qarno
