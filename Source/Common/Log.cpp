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

void WriteLine(Log::Sink sink, _dword context, const wchar_t* format, va_list arguments) {
  if (!Log::sEnabled) return;
  wchar_t line[_LINE_BUFFER_LENGTH];
  StringPtr text = StringFormatter::FormatStringV(line, _LINE_BUFFER_LENGTH, format, arguments);
  if (sink == _null) {
    if (Log::sTimePrefix) ::OutputDebugStringW(FormatTimePrefix().GetData());
    ::OutputDebugStringW(text.GetData());
    if (Log::sLineEnd) ::OutputDebugStringW(L"\r\n");
    return;
  }
  if (Log::sTimePrefix) sink(FormatTimePrefix().GetData(), context, false);
  sink(text.GetData(), context, Log::sLineEnd != 0);
}

}  // namespace

void Log::Trace(const wchar_t* format, ...) {
  Engine* engine = GetEngine();
  va_list arguments;
  va_start(arguments, format);
  WriteLine(engine->mTraceSink, engine->mTraceContext, format, arguments);
  va_end(arguments);
}

void Log::Error(const wchar_t* format, ...) {
  Engine* engine = GetEngine();
  va_list arguments;
  va_start(arguments, format);
  WriteLine(engine->mErrorSink, engine->mErrorContext, format, arguments);
  va_end(arguments);
}

void Log::Failure(const wchar_t* format, ...) {
  Engine* engine = GetEngine();
  va_list arguments;
  va_start(arguments, format);
  WriteLine(engine->mTraceSink, engine->mTraceContext, format, arguments);
  va_end(arguments);
  if (IsErrorSharedWithTrace()) return;
  va_start(arguments, format);
  WriteLine(engine->mErrorSink, engine->mErrorContext, format, arguments);
  va_end(arguments);
}

bool Log::IsErrorSharedWithTrace() {
  const Engine* engine = GetEngine();
  return engine->mErrorSink == engine->mTraceSink && engine->mErrorContext == engine->mTraceContext;
}

}  // namespace Qarno
