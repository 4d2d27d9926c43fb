// Qarno::PageEntry - one entry of the launcher's page map: a page id and
// the web window that shows it (the game page has id -1). Plain record of
// two words; the page map owns no windows.
#pragma once

#include "Common/Engine.h"

namespace Qarno {

class WebWindow;

struct PageEntry {
  int mId = 0;
  WebWindow* mPage = _null;
};

}  // namespace Qarno
