/*
 * Creates, signals and waits on one owned Windows event; without a valid handle, Set, Reset and
 * Wait answer false and make no system call.
 */
#include "Platform/Event.h"

namespace Qarno {

bool Event::Create(bool manualReset, const wchar_t* name) {
  Close();
  if (name != _null && name[0] == 0) name = _null;
  mHandle = ::CreateEventW(_null, manualReset ? TRUE : FALSE, FALSE, name);
  return IsValid();
}

void Event::Close() {
  if (IsValid()) ::CloseHandle(mHandle);
  mHandle = _null;
}

bool Event::Set() { return IsValid() && ::SetEvent(mHandle) != 0; }

bool Event::Reset() { return IsValid() && ::ResetEvent(mHandle) != 0; }

bool Event::Wait(_dword milliseconds) {
  // A timeout and a failed wait both answer false.
  return IsValid() && ::WaitForSingleObject(mHandle, milliseconds) == WAIT_OBJECT_0;
}

}  // namespace Qarno
