// Qarno::Engine - the process-wide registry of shared objects.
//
// One static record of 32-bit fields, all zero at start (no constructor);
// every owner writes its own slot: the start-up code the log sinks, the
// creator of the main window the window record, the managers their own
// pointers (set in their constructors, cleared in their destructors).
// Written on the UI thread only; other threads only read it.
#pragma once

#include <stdint.h>

namespace Qarno {

class IResourceManager;
class IScriptManager;
struct WindowRecord;

typedef unsigned char _byte;
typedef unsigned short _word;
typedef uint32_t _dword;
typedef uint64_t _qword;

#define _null nullptr
#define _false false
#define _true true

namespace Log {
// A log destination: (zero-terminated wide text, context, end the line).
typedef void (*Sink)(const wchar_t* text, _dword context, bool endLine);
}

struct Engine {
  _dword mRandomSeed;
  _byte mCheckMainThreadIO;
  Log::Sink mTraceSink;
  _dword mTraceContext;
  Log::Sink mErrorSink;
  _dword mErrorContext;
  void (*mCloseSinks)();
  WindowRecord* mWindow;
  IResourceManager* mResourceManager;
  void* mResourceManifest;
  void* mResourceCache;
  void* mResourceDownloader;
  IScriptManager* mScriptManager;

  // The resource manager in its slot, or null: never makes one (that is
  // Qarno::GetResourceManager of the storage layer).
  static IResourceManager* GetResourceManager();
};

// The registry record: one zero-initialised static object, reached inline
// (the call thunks read it on every script call).
extern Engine sEngine;
inline Engine* GetEngine() { return &sEngine; }
inline IResourceManager* Engine::GetResourceManager() { return sEngine.mResourceManager; }

namespace Math {
// Next pseudo-random number, 0 to 32767 (linear congruential, seeded by
// the registry's mRandomSeed, which nothing seeds: 38 comes first).
_dword Random();
// A number from low to high, both included (Random folded into the range).
_dword RandomRange(_dword low, _dword high);
}

}  // namespace Qarno
