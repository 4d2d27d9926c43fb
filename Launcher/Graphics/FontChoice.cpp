/*
 * Resolves a face name to a usable family once, at construction, trying each fallback only when
 * the one before it fails.
 */
#include "Launcher/Graphics/FontChoice.h"

namespace Qarno {

FontChoice::FontChoice(StringPtr face) : mFace(face.GetData()), mChosen(_null) {
  if (mFace.IsAvailable()) {
    mChosen = &mFace;
    return;
  }
  const Gdiplus::FontFamily* generic = Gdiplus::FontFamily::GenericSansSerif();
  if (generic != _null && generic->IsAvailable()) {
    mChosen = generic;
    return;
  }
  Gdiplus::InstalledFontCollection installed;
  INT found = 0;
  if (installed.GetFamilyCount() > 0 && installed.GetFamilies(1, &mFirst, &found) == Gdiplus::Ok && found == 1) {
    // Points into this object, so it must not outlive it.
    mChosen = &mFirst;
  }
}

}  // namespace Qarno
