// Catches the engine log's trace and error lines while it lives (test code).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Common/Engine.h"

namespace QarnoTest {

// Points both engine sinks at one static function, which tells trace from error by the context
// value and joins the pieces it gets into whole lines. Count and Lines read those lines under the
// mutex that the sink takes, so other threads may log meanwhile. The sink finds its object through
// a static pointer, so only one capture may live at a time. The destructor puts back the four sink
// fields.
class LogCapture {
 public:
  LogCapture() {
    Qarno::Engine* engine = Qarno::GetEngine();
    mSaved = *engine;
    sActive = this;
    engine->mTraceSink = Sink;
    engine->mTraceContext = 1;
    engine->mErrorSink = Sink;
    engine->mErrorContext = 2;
  }
  ~LogCapture() {
    Qarno::Engine* engine = Qarno::GetEngine();
    engine->mTraceSink = mSaved.mTraceSink;
    engine->mTraceContext = mSaved.mTraceContext;
    engine->mErrorSink = mSaved.mErrorSink;
    engine->mErrorContext = mSaved.mErrorContext;
    sActive = nullptr;
  }
  // Lines of the trace (1) or error (2) destination containing `part`.
  size_t Count(const std::wstring& part, Qarno::_dword context = 1) {
    std::lock_guard<std::mutex> guard(mMutex);
    size_t n = 0;
    for (auto& line : mLines)
      if (line.first == context && line.second.find(part) != std::wstring::npos) n++;
    return n;
  }
  std::vector<std::wstring> Lines(Qarno::_dword context = 1) {
    std::lock_guard<std::mutex> guard(mMutex);
    std::vector<std::wstring> out;
    for (auto& line : mLines)
      if (line.first == context) out.push_back(line.second);
    return out;
  }

 private:
  static void Sink(const wchar_t* text, Qarno::_dword context, bool endLine) {
    LogCapture* self = sActive;
    if (self == nullptr) return;
    std::lock_guard<std::mutex> guard(self->mMutex);
    // Each destination has its own unfinished line, so pieces of trace and error don't mix. A line
    // can't be counted until a piece with endLine closes it.
    std::wstring& open = context == 1 ? self->mOpenTrace : self->mOpenError;
    open += text;
    if (endLine) {
      self->mLines.push_back({context, open});
      open.clear();
    }
  }
  static inline LogCapture* sActive = nullptr;
  Qarno::Engine mSaved;
  std::mutex mMutex;
  std::wstring mOpenTrace, mOpenError;
  std::vector<std::pair<Qarno::_dword, std::wstring>> mLines;
};

}  // namespace QarnoTest
