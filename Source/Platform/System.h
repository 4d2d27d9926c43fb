// Identity of the machine and the program, timing with the performance
// counter, environment variables that carry 32-bit values, the user's
// profile folder and the start-with-Windows value. Each function stands
// alone, keeps no state, may run on any thread and reports failure only
// by its result.
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {
namespace Platform {

// "%.2X:%.2X:%.2X:%.2X:%.2X:%.2X" of the adapter that carries the host
// name's first IPv4 address; empty when there is none.
String GetMacAddress();
// Full path of the program file; empty on failure.
String GetModulePath();
// The calling thread is the one that created the main window.
bool IsMainThread();
// A debugger is attached to the process.
bool IsDebuggerPresent();

_qword GetPerformanceCounter();
// Milliseconds between two counter values (unsigned difference); 0.0 when
// the system has no counter frequency.
double GetElapsedMs(_qword begin, _qword end);

// Sets `name` in this process's environment to the "%.8x" text of `value`.
bool SetEnvironment(StringPtr name, _dword value);
// False (value untouched) when the variable is unset.
bool GetEnvironment(StringPtr name, String& value);
// The variable read as hexadecimal.
bool GetEnvironmentValue(StringPtr name, _dword& value);

// The shell's special folders this program uses (CSIDL values).
enum SpecialFolder {
  _FOLDER_DESKTOP_DIRECTORY = 0x0010,
  _FOLDER_LOCAL_APPDATA = 0x001c,
  _FOLDER_PROFILE = 0x0028,
};
// One of the current user's special folders (the profile by default);
// empty on failure.
String GetSpecialFolder(SpecialFolder folder = _FOLDER_PROFILE);
// The system folder ("...\\system32"); empty on failure.
String GetSystemFolder();

// Writes "\"<program path>\"" as the value `name` under the current user's
// "Software\Microsoft\Windows\CurrentVersion\Run".
bool SetAutoRun(StringPtr programPath, StringPtr name);

}  // namespace Platform
}  // namespace Qarno
