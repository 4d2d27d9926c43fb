// Shell links and starting programs: plainly (CreateProcess), elevated
// ("runas" from Windows Vista on) or through the shell. No function waits
// for the program it started, and every process handle it obtains is
// closed before it returns.
#pragma once

#include <windows.h>
#include <shellapi.h>
#undef ShellExecute

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {
namespace Platform {

// Creates the shell link file `linkPath` to `target`; the icon is set only
// when `iconPath` is not empty. False only when no link object can be had.
bool CreateShortcut(StringPtr target, StringPtr workingFolder, StringPtr linkPath, StringPtr description,
                    StringPtr arguments, StringPtr iconPath);
// Starts `commandLine` in `workingFolder` (empty: the caller's); true when
// it started. Cost: one copy of the command line.
bool StartProcess(StringPtr commandLine, StringPtr workingFolder);
// The verb used for elevation on a system of this major version.
const wchar_t* GetElevationVerb(_dword majorVersion);
// Starts `file` with `parameters` elevated, window hidden.
bool RunElevated(StringPtr file, StringPtr parameters);
// Opens the command line's first word through the shell, the further
// words (each quoted) as its parameters.
bool ShellOpen(StringPtr commandLine);
// Opens `file` through the shell with the default verb, shown normally.
bool ShellExecute(StringPtr file, StringPtr parameters);

}  // namespace Platform
}  // namespace Qarno
