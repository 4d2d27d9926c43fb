#include "Storage/StorageName.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"

namespace Qarno {

String StorageName::Normalize(StringPtr name) {
  wchar_t scratch[_MAX_NAME];
  return String(StringFormatter::NormalizeLowerPath(scratch, name).GetData());
}

String StorageName::ExtensionOf(StringPtr name) {
  int dot = name.FindLastChar(L'.');
  int separator = name.FindLastChar(L'\\');
  if (dot < 0 || dot < separator) return String();
  return String(name.GetData() + dot + 1);
}

bool StorageName::IsConfined(StringPtr name) {
  const wchar_t* t = name.GetData();
  bool ok = t[0] != 0 && t[0] != L'\\' && t[0] != L'/' && name.FindChar(L':') < 0;
  // Every segment between separators must not be "..".
  for (const wchar_t* segment = t; ok && *segment != 0;) {
    const wchar_t* end = segment;
    while (*end != 0 && *end != L'\\' && *end != L'/') end++;
    if (end - segment == 2 && segment[0] == L'.' && segment[1] == L'.') ok = false;
    segment = *end != 0 ? end + 1 : end;
  }
  if (!ok) Log::Failure(L"[RM] Refused resource name outside the archive : %ls", t);
  return ok;
}

}  // namespace Qarno
