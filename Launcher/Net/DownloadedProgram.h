// Starting a program the launcher downloaded: the plug-in setup program,
// the hall program and a new launcher build.
//
// No downloaded program runs unchecked: each passes the loader's trust
// decision (LoaderHost::JudgeFile: an accepted signer, or an accepted
// digest); a refused file is deleted and logged, and nothing starts. A
// program starts by its full path, quoted, so that a folder with blanks
// cannot make the system start another program. Cost: one digest or
// signature check of the file. UI thread.
#pragma once

#include "Common/String.h"

namespace Qarno {

// The full path of `file` (a relative name is taken in the current folder).
String GetDownloadedProgramPath(StringPtr file);

// True when the file passes the trust decision; a refused file is deleted.
bool CheckDownloadedProgram(StringPtr file);

// CheckDownloadedProgram, then "\"<full path>\" <arguments>" is started
// (elevated: through the shell's elevation verb, window hidden). False when
// refused or not started.
bool StartDownloadedProgram(StringPtr file, StringPtr arguments, bool elevated);

}  // namespace Qarno
