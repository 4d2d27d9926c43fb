// The engine log's destinations: the console, a pair of log files, and
// the start-up routing that picks one of them from "mc.cfg".
//
// Log files are UTF-16LE: a byte-order mark FF FE, then per line the time
// prefix, the text and CR LF, no terminator. They are named
// "<folder>\<program>-<tag><->[Trace].log" and "...[Error].log" ("-" only
// when the run tag is not empty). The sinks take no lock of their own (the
// log calls them under its lock); a failed write is ignored. Until a sink
// is installed, lines go to the debugger output. Opening and closing swap
// a destination through the log's setters before a handle is closed, so a
// worker thread's line never reaches a closed (or reused) handle.
#pragma once

#include "Common/Engine.h"
#include "Common/Log.h"
#include "Common/String.h"

namespace Qarno {
namespace Log {

// Prints the text to the standard output ("\n" when asked), then flushes.
void ConsoleSink(const wchar_t* text, _dword context, bool endLine);
// Writes the text (and CR LF when asked) to the file handle in `context`;
// nothing for a handle of 0 or -1.
void FileSink(const wchar_t* text, _dword context, bool endLine);

// Creates the log file pair in the current folder and installs FileSink
// for the trace and the error destination; a file that cannot be created
// leaves its destination as it was.
void OpenFiles(StringPtr runTag);
// Closes the log files and returns both destinations to the debugger output.
void CloseFiles();

// The trace and error file names for a folder, program file and run tag.
String GetLogFileName(StringPtr folder, StringPtr programPath, StringPtr runTag, bool error);

enum Route { _ROUTE_DEBUGGER = 0, _ROUTE_CONSOLE = 1, _ROUTE_FILES = 2 };
// Start-up routing, once the data folder is current: when the first line
// of "mc.cfg" contains "mclog" and no debugger is attached, the console
// (environment "[QARNO-DEBUG]" equal to "YES") or the log file pair with
// the run tag "mc<process id>"; otherwise nothing is installed.
Route RouteFromConfig();
Route RouteFromConfig(bool debuggerPresent);

}  // namespace Log
}  // namespace Qarno
