/*
 * Routes log lines to the console or to a pair of UTF-16 files by installing a sink function and a
 * context word for the trace and error destinations. RouteFromConfig makes the choice at start-up,
 * and OpenFiles then runs OpenOne for each destination. The file handle travels as the context
 * word held in the engine, so FileSink and CloseOne need no other state. CloseFiles undoes both
 * and is also left with the engine as its closing hook.
 */
#include "Platform/LogFiles.h"

#include <windows.h>

#include <locale.h>
#include <stdio.h>

#include "Common/StringFormatter.h"
#include "Common/TextReader.h"
#include "Platform/File.h"
#include "Platform/FileSystem.h"
#include "Platform/System.h"

namespace Qarno {

void Log::ConsoleSink(const wchar_t* text, _dword, bool endLine) {
  ::setlocale(LC_CTYPE, "");
  ::wprintf(L"%ls", text != _null ? text : L"");
  if (endLine) ::wprintf(L"\n");
  ::fflush(_null);
}

void Log::FileSink(const wchar_t* text, _dword context, bool endLine) {
  HANDLE file = (HANDLE)(uintptr_t)context;
  if (file == _null || file == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  _dword length = String::LengthWide(text);
  // WriteFile counts bytes and a UTF-16 unit takes two, so "abc" is written as 6 bytes.
  if (length > 0) ::WriteFile(file, text, 2 * length, &put, _null);
  if (endLine) ::WriteFile(file, L"\r\n", 4, &put, _null);
}

// With folder "C:\d", base name "app" and tag "mc42" the trace name is
// "C:\d\app-mc42-[Trace].log"; with an empty tag it is "C:\d\app-[Trace].log".
String Log::GetLogFileName(StringPtr folder, StringPtr programPath, StringPtr runTag, bool error) {
  String base = StringFormatter::GetFileName(programPath, false, false);
  return StringFormatter::FormatString(error ? L"%ls\\%ls-%ls%ls[Error].log" : L"%ls\\%ls-%ls%ls[Trace].log",
                                       folder.GetData(), base.GetData(), runTag.GetData(),
                                       runTag.Length() > 0 ? L"-" : L"");
}

// Closes a destination's log file, if it has one: the destination goes
// back to the debugger output first, so no writer still holds the handle.
static void CloseOne(bool error) {
  const Engine* engine = GetEngine();
  Log::Sink sink = error ? engine->mErrorSink : engine->mTraceSink;
  _dword context = error ? engine->mErrorContext : engine->mTraceContext;
  // Only under FileSink is the context a file handle; under another sink there is nothing to
  // close.
  if (sink != Log::FileSink || context == 0) return;
  if (error)
    Log::SetErrorSink(_null, 0);
  else
    Log::SetTraceSink(_null, 0);
  ::CloseHandle((HANDLE)(uintptr_t)context);
}

// Replaces one destination by a new log file; one that cannot be made
// leaves the destination at the debugger output.
static void OpenOne(StringPtr name, bool error) {
  CloseOne(error);
  File file;
  if (!file.Create(name)) return;
  static const _byte sMark[2] = {0xFF, 0xFE};
  if (!file.Write(sMark, sizeof(sMark))) return;
  // Detached only after the mark is written; from here the context word carries the handle and
  // CloseOne closes it.
  _dword context = (_dword)(uintptr_t)file.Detach();
  if (error)
    Log::SetErrorSink(Log::FileSink, context);
  else
    Log::SetTraceSink(Log::FileSink, context);
}

void Log::OpenFiles(StringPtr runTag) {
  String folder = Platform::GetCurrentDirectory();
  String program = Platform::GetModulePath();
  OpenOne(GetLogFileName(folder, program, runTag, false), false);
  OpenOne(GetLogFileName(folder, program, runTag, true), true);
  // Set even if no file could be made, since CloseOne skips a destination without FileSink.
  GetEngine()->mCloseSinks = CloseFiles;
}

void Log::CloseFiles() {
  CloseOne(false);
  CloseOne(true);
}

Log::Route Log::RouteFromConfig() { return RouteFromConfig(Platform::IsDebuggerPresent()); }

Log::Route Log::RouteFromConfig(bool debuggerPresent) {
  TextReader reader;
  if (!Platform::ReadFile(L"mc.cfg", reader)) return _ROUTE_DEBUGGER;
  String line;
  reader.ReadLine(line);
  // An attached debugger wins over "mclog", so the lines stay in its output.
  if (line.FindString(L"mclog", 1) < 0 || debuggerPresent) return _ROUTE_DEBUGGER;
  String debug;
  if (Platform::GetEnvironment(L"[QARNO-DEBUG]", debug) && debug == L"YES") {
    SetTraceSink(ConsoleSink, 0);
    SetErrorSink(ConsoleSink, 0);
    return _ROUTE_CONSOLE;
  }
  OpenFiles(StringFormatter::FormatString(L"mc%d", (int)::GetCurrentProcessId()));
  return _ROUTE_FILES;
}

}  // namespace Qarno
