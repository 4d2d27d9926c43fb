// Qarno::Log - the engine's one log writer.
//
// Trace and Error format one line (printf-style wide formats, "%ls" for wide
// texts; at most 8191 characters, longer output is cut) and hand it to the
// trace or error sink of the engine registry. Without a sink the line goes
// to the debugger output as three strings: time prefix, text, "\r\n". With a
// sink: (prefix, context, false), then (text, context, sLineEnd).
// Every line starts with its area's bracket tag, written by the caller.
//
// Error convention: a failure is written with Failure, which writes it with
// Trace and then again with Error unless IsErrorSharedWithTrace(), so it
// lands once in each place.
//
// Threads: a line is written under one process-wide lock, which also
// guards changing a destination (SetTraceSink, SetErrorSink): a sink and
// its context are read together, and a replaced destination receives no
// more text once the setter returns, so its context (a file handle) may
// then be closed. Lines of several threads never interleave. Cost: one
// critical section per line; a sink may itself log (the lock is
// re-entrant) but must not wait for another thread that logs.
#pragma once

#include "Common/Engine.h"

namespace Qarno {
namespace Log {

// Process-wide switches, all 1 at start: write anything, write the local
// time prefix "YYYY/MM/DD-hh:mm:ss " before each line, end each line.
extern _byte sEnabled;
extern _byte sTimePrefix;
extern _byte sLineEnd;

void Trace(const wchar_t* format, ...);
void Error(const wchar_t* format, ...);
// A failure line: to the trace sink, and to the error sink unless shared.
void Failure(const wchar_t* format, ...);

// Install a destination (null: the debugger output) as one unit.
void SetTraceSink(Sink sink, _dword context);
void SetErrorSink(Sink sink, _dword context);

// True when the error sink and its context equal the trace sink and its
// context (also when neither is installed: both go to the debugger output).
bool IsErrorSharedWithTrace();

}  // namespace Log
}  // namespace Qarno
