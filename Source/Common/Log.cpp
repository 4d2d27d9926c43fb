/*
 * Turns a printf-style call into one text line and passes it, after an optional time prefix, to
 * the destination held in the engine registry, or to the debugger output when none is set. Trace,
 * Error and Failure all go through WriteLine, which enters the lock through SinkGuard before it
 * reads the destination. The two setters hold the same lock, so a sink is not paired with the
 * context of another.
 */
#include "Common/Log.h"

#include <stdarg.h>
#include <windows.h>

#include "Common/String.h"
#include "Common/StringFormatter.h"

namespace Qarno {

_byte Log::sEnabled = 1;
_byte Log::sTimePrefix = 1;
_byte Log::sLineEnd = 1;

namespace {

const _dword _LINE_BUFFER_LENGTH = 8192;

String FormatTimePrefix() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return StringFormatter::FormatString(L"%.4d/%.2d/%.2d-%.2d:%.2d:%.2d ", now.wYear, now.wMonth, now.wDay,
                                       now.wHour, now.wMinute, now.wSecond);
}

// The writers' lock: taken around every sink call and every change of a
// destination.
CRITICAL_SECTION sLock;

BOOL CALLBACK InitLock(PINIT_ONCE, PVOID, PVOID*) {
  ::InitializeCriticalSection(&sLock);
  // TRUE marks the lock as made; FALSE would let a later caller run this again.
  return TRUE;
}

class SinkGuard {
 public:
  SinkGuard() {
    // Needs no constructor, so the first line logged makes the lock, even during static start-up;
    // threads arriving meanwhile wait until it exists.
    static INIT_ONCE sOnce = INIT_ONCE_STATIC_INIT;
    ::InitOnceExecuteOnce(&sOnce, InitLock, _null, _null);
    ::EnterCriticalSection(&sLock);
  }
  ~SinkGuard() { ::LeaveCriticalSection(&sLock); }
  // A copy would leave the critical section a second time for one entry.
  SinkGuard(const SinkGuard&) = delete;
  SinkGuard& operator=(const SinkGuard&) = delete;
};

// Writes one formatted line to the trace (or error) destination as it is
// while the lock is held.
void WriteLine(bool error, const wchar_t* format, va_list arguments) {
  if (!Log::sEnabled) return;
  wchar_t line[_LINE_BUFFER_LENGTH];
  StringPtr text = StringFormatter::FormatStringV(line, _LINE_BUFFER_LENGTH, format, arguments);
  String prefix;
  if (Log::sTimePrefix) prefix = FormatTimePrefix();
  // Entered after formatting, so Trace and Error hold up other threads only while the text is
  // written out.
  SinkGuard guard;
  const Engine* engine = GetEngine();
  Log::Sink sink = error ? engine->mErrorSink : engine->mTraceSink;
  _dword context = error ? engine->mErrorContext : engine->mTraceContext;
  if (sink == _null) {
    if (Log::sTimePrefix) ::OutputDebugStringW(prefix.GetData());
    ::OutputDebugStringW(text.GetData());
    if (Log::sLineEnd) ::OutputDebugStringW(L"\r\n");
    return;
  }
  if (Log::sTimePrefix) sink(prefix.GetData(), context, false);
  sink(text.GetData(), context, Log::sLineEnd != 0);
}

}  // namespace

void Log::Trace(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteLine(false, format, arguments);
  va_end(arguments);
}

void Log::Error(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteLine(true, format, arguments);
  va_end(arguments);
}

void Log::Failure(const wchar_t* format, ...) {
  // One decision for both lines: the destinations cannot change between them.
  SinkGuard guard;
  va_list arguments;
  va_start(arguments, format);
  WriteLine(false, format, arguments);
  va_end(arguments);
  if (IsErrorSharedWithTrace()) return;
  // The first WriteLine has used up the argument list, so it is started afresh for the second
  // pass.
  va_start(arguments, format);
  WriteLine(true, format, arguments);
  va_end(arguments);
}

void Log::SetTraceSink(Sink sink, _dword context) {
  SinkGuard guard;
  Engine* engine = GetEngine();
  engine->mTraceSink = sink;
  engine->mTraceContext = context;
}

void Log::SetErrorSink(Sink sink, _dword context) {
  SinkGuard guard;
  Engine* engine = GetEngine();
  engine->mErrorSink = sink;
  engine->mErrorContext = context;
}

bool Log::IsErrorSharedWithTrace() {
  const Engine* engine = GetEngine();
  // The context counts too: one sink function with two file handles is two destinations.
  return engine->mErrorSink == engine->mTraceSink && engine->mErrorContext == engine->mTraceContext;
}

}  // namespace Qarno
