// The deleted-name list "qarno3d.deleted" in a disk archive's root folder:
// the base-folder names the archive hides, one per line, each followed by
// one LF, as UTF-8 without byte-order mark, in the order they were added.
// The file exists only while the set is not empty.
//
// Read decodes the file as UTF-8 (a leading UTF-8 mark is skipped), and a
// file that is no valid UTF-8 as the ANSI code page, so lists written by
// earlier builds read back as they were written. Names are kept in their
// lower-case path form. The parser works on outside bytes.
#pragma once

#include "Common/Hash.h"
#include "Common/String.h"

namespace Qarno {
namespace DeletedNameList {

typedef Hash<String, _byte> NameSet;

// The file name beside the root folder's contents.
const wchar_t* const _FILE_NAME = L"qarno3d.deleted";

// Adds every line of the text to `names` (empty lines are skipped).
void Parse(const void* bytes, _dword size, NameSet& names);
// Reads the file; a missing file adds nothing. False when it cannot be read.
bool Read(StringPtr path, NameSet& names);
// Replaces the file by the set, or deletes it for an empty set.
bool Write(StringPtr path, const NameSet& names);

}  // namespace DeletedNameList
}  // namespace Qarno
