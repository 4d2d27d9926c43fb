/*
 * Builds the lower-case path keys used for lookups, extracts extensions and refuses names that
 * could lead out of a folder, all without shared state.
 */
#include "Storage/StorageName.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"

namespace Qarno {

String StorageName::Normalize(StringPtr name) {
  wchar_t scratch[_MAX_NAME];
  return String(Normalize(scratch, name).GetData());
}

StringPtr StorageName::Normalize(wchar_t (&scratch)[_MAX_NAME], StringPtr name) {
  return StringFormatter::NormalizeLowerPath(scratch, name);
}

StringPtr StorageName::ExtensionOf(StringPtr name) {
  const wchar_t* dot = _null;
  // A backslash forgets earlier dots, so a dot in a folder name does not count: "a.b\c" gives an
  // empty result, "a\b.tar.gz" gives "gz".
  for (const wchar_t* p = name.GetData(); *p != 0; p++) {
    if (*p == L'.') dot = p;
    else if (*p == L'\\') dot = _null;
  }
  return dot != _null ? StringPtr(dot + 1) : StringPtr();
}

bool StorageName::IsConfined(StringPtr name) {
  const wchar_t* t = name.GetData();
  bool ok = t[0] != 0 && t[0] != L'\\' && t[0] != L'/' && name.FindChar(L':') < 0;
  // Every segment between separators must not be "..".
  for (const wchar_t* segment = t; ok && *segment != 0;) {
    const wchar_t* end = segment;
    while (*end != 0 && *end != L'\\' && *end != L'/') end++;
    // Only a segment of exactly two dots is refused: "a\..\b" fails, while "a\..b" passes.
    if (end - segment == 2 && segment[0] == L'.' && segment[1] == L'.') ok = false;
    segment = *end != 0 ? end + 1 : end;
  }
  if (!ok) Log::Failure(L"[RM] Refused resource name outside the archive : %ls", t);
  return ok;
}

}  // namespace Qarno
