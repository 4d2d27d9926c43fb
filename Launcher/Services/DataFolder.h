// The file-system services of the settings singleton, as the walks and
// enumerations see them: where the data folder is named, and the two
// callbacks of cache cleaning and the preload-pack merge. The operations
// themselves are members of Qarno::QarnoLauncherApp (DataFolder.cpp).
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

// The folder named by `folder` + "\\install.inf" (text, encoding from its
// byte-order mark, the whole content), when that names an existing folder.
bool ReadInstallInfo(StringPtr folder, String& named);

// Cache cleaning's folder walk: deletes `name` (relative to the String at
// `folder`) when it begins with the String at `appName` and ends in ".lod"
// or ".zod", ignoring case.
void DeleteCachedPackFile(const wchar_t* name, _dword folder, _dword appName);

// The preload merge's enumeration of the source pack: copies one resource
// of the IDataArchive at `source` into the IDataArchive at `destination`,
// with the source's digest, logging a resource it cannot read or write;
// true (go on) in every case.
bool CopyPackResource(const wchar_t* name, _dword source, _dword destination);

}  // namespace Qarno
