// Qarno::FontChoice - the GDI+ font family for a face name, with the
// fallbacks the launcher's skins use: the face when it is installed, else
// the generic sans-serif family, else (a system with neither) the first
// installed family, so that text still shows. Costs one family lookup and,
// only on the last fallback, one enumeration; keep it for as long as fonts
// made from it are used. Needs a running GDI+.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Common/String.h"

namespace Qarno {

class FontChoice {
 public:
  explicit FontChoice(StringPtr face);

  // Null when no family at all could be had.
  const Gdiplus::FontFamily* GetFamily() const { return mChosen; }

 private:
  FontChoice(const FontChoice&) = delete;
  FontChoice& operator=(const FontChoice&) = delete;

  Gdiplus::FontFamily mFace;
  Gdiplus::FontFamily mFirst;
  const Gdiplus::FontFamily* mChosen;
};

}  // namespace Qarno
