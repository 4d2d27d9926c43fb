// Test helper: installs capturing trace and error sinks in the engine
// registry for the life of the object and puts the previous ones back.
// Each destination collects its finished lines; the time prefix (the first
// part of a line, given without a line end) is kept apart. Worker threads
// may log while it lives: the sink takes a lock, and Count/Lines read under
// it (the public destinations are for single-threaded tests).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Common/Engine.h"

namespace QarnoTest {

class LogCapture {
 public:
  struct Destination {
    std::vector<std::wstring> lines;     // texts of finished lines
    std::vector<std::wstring> prefixes;  // the part given before each text
    std::vector<std::pair<std::wstring, bool>> calls;  // every sink call
    std::wstring pending;
  };

  LogCapture() : mSaved(*Qarno::GetEngine()) {
    sCurrent = this;
    Qarno::Engine* engine = Qarno::GetEngine();
    engine->mTraceSink = &LogCapture::Sink;
    engine->mTraceContext = 1;
    engine->mErrorSink = &LogCapture::Sink;
    engine->mErrorContext = 2;
  }
  ~LogCapture() {
    Qarno::Engine* engine = Qarno::GetEngine();
    engine->mTraceSink = mSaved.mTraceSink;
    engine->mTraceContext = mSaved.mTraceContext;
    engine->mErrorSink = mSaved.mErrorSink;
    engine->mErrorContext = mSaved.mErrorContext;
    sCurrent = nullptr;
  }

  // Make the error destination the same as the trace destination.
  void ShareErrorWithTrace() { Qarno::GetEngine()->mErrorContext = 1; }

  // Finished lines of the trace (1) or error (2) destination containing `part`.
  size_t Count(const std::wstring& part, Qarno::_dword context = 1) {
    std::lock_guard<std::mutex> guard(mMutex);
    size_t n = 0;
    for (auto& line : (context == 1 ? trace : error).lines)
      if (line.find(part) != std::wstring::npos) n++;
    return n;
  }
  std::vector<std::wstring> Lines(Qarno::_dword context = 1) {
    std::lock_guard<std::mutex> guard(mMutex);
    return (context == 1 ? trace : error).lines;
  }

  Destination trace, error;

 private:
  static void Sink(const wchar_t* text, Qarno::_dword context, bool endLine) {
    if (sCurrent == nullptr) return;
    std::lock_guard<std::mutex> guard(sCurrent->mMutex);
    Destination& d = context == 1 ? sCurrent->trace : sCurrent->error;
    d.calls.emplace_back(text, endLine);
    if (!endLine) {
      d.prefixes.push_back(text);
      return;
    }
    d.lines.push_back(d.pending + text);
    d.pending.clear();
  }

  Qarno::Engine mSaved;
  std::mutex mMutex;
  static inline LogCapture* sCurrent = nullptr;
};

// True when `line` is the report AssertFailed writes for one failed check:
// the build date in the compiler's "Jun  8 2015" form, then the rest exactly.
inline bool IsAssertReport(const std::wstring& line, const wchar_t* expression, const wchar_t* file, int number) {
  const std::wstring head = L"Build Date : ";
  if (line.compare(0, head.size(), head) != 0 || line.size() < head.size() + 11) return false;
  std::wstring date = line.substr(head.size(), 11);
  auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  if (!(date[0] >= L'A' && date[0] <= L'Z') || date[3] != L' ' || !(date[4] == L' ' || digit(date[4])) ||
      !digit(date[5]) || date[6] != L' ' || !digit(date[7]) || !digit(date[10]))
    return false;
  std::wstring rest = L"\r\nAssertion Failed : " + std::wstring(expression) + L"\r\n" + file + L":" +
                      std::to_wstring(number);
  return line.substr(head.size() + 11) == rest;
}

}  // namespace QarnoTest
