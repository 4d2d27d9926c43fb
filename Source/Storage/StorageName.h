// Resource names in the storage layer: the engine path key of a name (the
// form every lookup compares), and the check that keeps a name given to a
// disk archive inside the archive's folders.
#pragma once

#include "Common/String.h"

namespace Qarno {
namespace StorageName {

// Longest path key handled, terminator included; longer names match nothing.
const _dword _MAX_NAME = 2048;

// The engine path key (lower case, '\' separators, "." and ".." resolved).
String Normalize(StringPtr name);
// The same key written into `scratch`, without an allocation (lookups).
StringPtr Normalize(wchar_t (&scratch)[_MAX_NAME], StringPtr name);
// The part after the last '.' of the last segment (a tail of `name`),
// empty when there is none.
StringPtr ExtensionOf(StringPtr name);

// A relative name that stays below a folder: not empty, no drive letter or
// ':' anywhere, no leading '\' and no ".." segment. Otherwise false and the
// failure line "[RM] Refused resource name outside the archive : %ls".
bool IsConfined(StringPtr name);

}  // namespace StorageName
}  // namespace Qarno
