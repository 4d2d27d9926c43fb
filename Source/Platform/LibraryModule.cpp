// Design note. The system loader looks for a library's dependencies in the
// program's folder, the system folders, then the current folder: making
// the library's own folder current for the load lets dependencies beside
// it be found. The library itself is loaded by its full path while that
// folder is current, so the file named is the file loaded, never a copy
// of the same name that the search would reach first.
#include "Platform/LibraryModule.h"

#include "Common/StringFormatter.h"
#include "Platform/FileSystem.h"

namespace Qarno {

bool LibraryModule::Load(StringPtr path) {
  Unload();
  String folder = StringFormatter::GetPathName(path, true);
  if (folder.Length() == 0) {
    mModule = ::LoadLibraryW(path.GetData());
    return mModule != _null;
  }
  if (!Platform::DirectoryExists(folder)) return false;
  String previous = Platform::GetCurrentDirectory();
  ::SetCurrentDirectoryW(folder.GetData());
  mModule = ::LoadLibraryW(path.GetData());
  if (previous.Length() != 0) ::SetCurrentDirectoryW(previous.GetData());
  return mModule != _null;
}

void LibraryModule::Unload() {
  if (mModule != _null && !mFromMemory) ::FreeLibrary(mModule);
  mModule = _null;
  mFromMemory = false;
}

void LibraryModule::Release() {
  mModule = _null;
  mFromMemory = false;
}

void* LibraryModule::GetFunction(const char* name) const {
  if (mModule == _null || name == _null) return _null;
  return (void*) ::GetProcAddress(mModule, name);
}

}  // namespace Qarno
