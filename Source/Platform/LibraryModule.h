// Qarno::LibraryModule - one library loaded at run time from a file.
//
// A record of the module handle (null = none) and the loaded-from-memory
// flag (always false here: this program loads libraries from files only).
// Load finds the library's own dependencies beside it: for a path with a
// folder part, that folder is the current folder for the duration of the
// load (then the previous one is made current again), so it changes the
// process-wide current folder for a moment: UI thread only. The record
// owns its module: Unload (and the destructor) frees it; Release forgets
// it without freeing, for a module whose code must outlive the record.
// Like the rest of the platform layer it reports failure only by results.
#pragma once

#include <windows.h>

#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class LibraryModule {
 public:
  LibraryModule() : mModule(_null), mFromMemory(false) {}
  ~LibraryModule() { Unload(); }
  LibraryModule(const LibraryModule&) = delete;
  LibraryModule& operator=(const LibraryModule&) = delete;

  // Unloads what is loaded, then loads `path`; a folder part that is not
  // an existing folder fails. True when a module was loaded.
  bool Load(StringPtr path);
  void Unload();
  // Forgets the module without unloading it: it stays loaded for good.
  void Release();
  // The named export; null when nothing is loaded or it is missing.
  void* GetFunction(const char* name) const;

  bool IsLoaded() const { return mModule != _null; }
  HMODULE GetModule() const { return mModule; }

  HMODULE mModule;
  bool mFromMemory;
};

}  // namespace Qarno
