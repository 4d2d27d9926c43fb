// Qarno::Lock - a critical section that can be switched off.
//
// The holding thread may enter again (Windows critical-section rules).
// While the enabled flag is 0, Enter and Leave do nothing at all, so a
// disabled lock gives no exclusion. Costs one CRITICAL_SECTION and a byte;
// entering an uncontended section does not reach the kernel.
#pragma once

#include <windows.h>

#include "Common/Engine.h"

namespace Qarno {

class Lock {
 public:
  Lock() { Init(); }
  ~Lock() { ::DeleteCriticalSection(&mSection); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  // Initialises the section and enables the lock; the constructor calls it.
  void Init() {
    ::InitializeCriticalSection(&mSection);
    mEnabled = 1;
  }
  void Enter() {
    if (mEnabled) ::EnterCriticalSection(&mSection);
  }
  void Leave() {
    if (mEnabled) ::LeaveCriticalSection(&mSection);
  }
  void SetEnabled(bool enabled) { mEnabled = enabled ? 1 : 0; }
  bool IsEnabled() const { return mEnabled != 0; }

 private:
  CRITICAL_SECTION mSection;
  _byte mEnabled;
};

// Enters a lock for the life of a scope; a null lock pointer (an owner
// that is gone) gives a scope without exclusion.
class LockOwner {
 public:
  explicit LockOwner(Lock& lock) : mLock(&lock) { mLock->Enter(); }
  explicit LockOwner(Lock* lock) : mLock(lock) {
    if (mLock != _null) mLock->Enter();
  }
  ~LockOwner() {
    if (mLock != _null) mLock->Leave();
  }
  LockOwner(const LockOwner&) = delete;
  LockOwner& operator=(const LockOwner&) = delete;

 private:
  Lock* mLock;
};

}  // namespace Qarno
