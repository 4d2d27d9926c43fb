// Qarno::AssertFailed - where every failed invariant of the engine is told.
//
// The report is one error-log line:
//   "Build Date : <date>\r\nAssertion Failed : <expression>\r\n<file>:<line>"
// with the build date in the compiler's "Jun  8 2015" form. The caller
// passes the tested expression as written and the name and line of the
// source or header that holds the check. The report never breaks into a
// debugger, shows no dialog and does not stop the program: the caller goes
// on with a safe fallback.
#pragma once

#include "Common/Engine.h"

namespace Qarno {

void AssertFailed(const wchar_t* expression, const wchar_t* file, _dword line);

}  // namespace Qarno
