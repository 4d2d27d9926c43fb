// Qarno::Singleton - base of a class with one process-wide instance.
//
// For: the launcher settings and other objects that exist once. Costs one
// static pointer. The constructor names the new instance in sSingleton (a
// second instance is reported to the assertion report and then takes its
// place); the destructor clears it. Not thread-safe: build and destroy
// instances on one thread.
#pragma once

#include "Common/Assert.h"
#include "Common/Engine.h"

namespace Qarno {

template <typename T>
class Singleton {
 public:
  static T* GetSingleton() { return sSingleton; }

 protected:
  Singleton() {
    if (!(sSingleton == _null)) AssertFailed(L"sSingleton == _null", L"Common/Singleton", 32);
    sSingleton = static_cast<T*>(this);
  }
  ~Singleton() { sSingleton = _null; }
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

  static T* sSingleton;
};

template <typename T>
T* Singleton<T>::sSingleton = _null;

}  // namespace Qarno
