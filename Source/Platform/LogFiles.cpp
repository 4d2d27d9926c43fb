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
  if (length > 0) ::WriteFile(file, text, 2 * length, &put, _null);
  if (endLine) ::WriteFile(file, L"\r\n", 4, &put, _null);
}

String Log::GetLogFileName(StringPtr folder, StringPtr programPath, StringPtr runTag, bool error) {
  String base = StringFormatter::GetFileName(programPath, false, false);
  return StringFormatter::FormatString(error ? L"%ls\\%ls-%ls%ls[Error].log" : L"%ls\\%ls-%ls%ls[Trace].log",
                                       folder.GetData(), base.GetData(), runTag.GetData(),
                                       runTag.Length() > 0 ? L"-" : L"");
}

// Replaces one destination by a new log file; false leaves it as it was.
static void OpenOne(StringPtr name, Log::Sink& sink, _dword& context) {
  if (sink == Log::FileSink && context != 0) {
    ::CloseHandle((HANDLE)(uintptr_t)context);
    sink = _null;
    context = 0;
  }
  File file;
  if (!file.Create(name)) return;
  static const _byte sMark[2] = {0xFF, 0xFE};
  if (!file.Write(sMark, sizeof(sMark))) return;
  context = (_dword)(uintptr_t)file.Detach();
  sink = Log::FileSink;
}

void Log::OpenFiles(StringPtr runTag) {
  String folder = Platform::GetCurrentDirectory();
  String program = Platform::GetModulePath();
  Engine* engine = GetEngine();
  OpenOne(GetLogFileName(folder, program, runTag, false), engine->mTraceSink, engine->mTraceContext);
  OpenOne(GetLogFileName(folder, program, runTag, true), engine->mErrorSink, engine->mErrorContext);
  engine->mCloseSinks = CloseFiles;
}

void Log::CloseFiles() {
  Engine* engine = GetEngine();
  if (engine->mTraceSink == FileSink && engine->mTraceContext != 0) {
    ::CloseHandle((HANDLE)(uintptr_t)engine->mTraceContext);
    engine->mTraceSink = _null;
    engine->mTraceContext = 0;
  }
  if (engine->mErrorSink == FileSink && engine->mErrorContext != 0) {
    ::CloseHandle((HANDLE)(uintptr_t)engine->mErrorContext);
    engine->mErrorSink = _null;
    engine->mErrorContext = 0;
  }
}

Log::Route Log::RouteFromConfig() { return RouteFromConfig(Platform::IsDebuggerPresent()); }

Log::Route Log::RouteFromConfig(bool debuggerPresent) {
  TextReader reader;
  if (!Platform::ReadFile(L"mc.cfg", reader)) return _ROUTE_DEBUGGER;
  String line;
  reader.ReadLine(line);
  if (line.FindString(L"mclog", 1) < 0 || debuggerPresent) return _ROUTE_DEBUGGER;
  String debug;
  if (Platform::GetEnvironment(L"[QARNO-DEBUG]", debug) && debug == L"YES") {
    Engine* engine = GetEngine();
    engine->mTraceSink = ConsoleSink;
    engine->mTraceContext = 0;
    engine->mErrorSink = ConsoleSink;
    engine->mErrorContext = 0;
    return _ROUTE_CONSOLE;
  }
  OpenFiles(StringFormatter::FormatString(L"mc%d", (int)::GetCurrentProcessId()));
  return _ROUTE_FILES;
}

}  // namespace Qarno
