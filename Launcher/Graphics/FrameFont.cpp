/*
 * Turns a face name and a size into a GDI or GDI+ font. Both creators take the face as given; an
 * empty name becomes the default only through FrameFace.
 */
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Graphics/FrameFont.h"

#include "Launcher/Graphics/FontChoice.h"

namespace Qarno {

const wchar_t* const _DEFAULT_FRAME_FACE = L"黑体";

StringPtr FrameFace(StringPtr face) { return face.GetData()[0] != 0 ? face : StringPtr(_DEFAULT_FRAME_FACE); }

HFONT CreateFrameFont(StringPtr face, int height) {
  LOGFONTW font = {};
  font.lfHeight = height;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  String::CopyWide(font.lfFaceName, face.GetData(), LF_FACESIZE - 1);
  return ::CreateFontIndirectW(&font);
}

Gdiplus::Font* CreatePixelFont(StringPtr face, float pixels) {
  FontChoice choice(face);
  if (choice.GetFamily() == _null) return _null;
  Gdiplus::Font* font = new Gdiplus::Font(choice.GetFamily(), pixels, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
  // A Font object exists even when GDI+ could not make the font, so its status decides; a failed
  // one is deleted here and the caller sees only null.
  if (font->GetLastStatus() == Gdiplus::Ok) return font;
  delete font;
  return _null;
}

}  // namespace Qarno
