// Qarno::Event - an owned Windows event handle.
//
// A handle of 0 or INVALID_HANDLE_VALUE counts as none and is never
// closed. The destructor closes a real handle.
#pragma once

#include <windows.h>

#include "Common/Engine.h"

namespace Qarno {

class Event {
 public:
  Event() : mHandle(_null) {}
  ~Event() { Close(); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Closes the current event and makes a new one, initially not signalled;
  // `name` null or empty makes it unnamed. True when an event exists.
  bool Create(bool manualReset, const wchar_t* name = _null);
  void Close();
  bool Set();
  bool Reset();
  // True when the event was signalled within `milliseconds`.
  bool Wait(_dword milliseconds = INFINITE);
  bool IsValid() const { return mHandle != _null && mHandle != INVALID_HANDLE_VALUE; }
  HANDLE GetHandle() const { return mHandle; }

 private:
  HANDLE mHandle;
};

}  // namespace Qarno
