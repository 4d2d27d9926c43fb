#include "Common/Engine.h"

namespace Qarno {

// Zero-initialised as a static object; nobody constructs it.
Engine sEngine;

_dword Math::Random() {
  sEngine.mRandomSeed = sEngine.mRandomSeed * 214013u + 2531011u;
  return (sEngine.mRandomSeed >> 16) & 0x7FFF;
}

_dword Math::RandomRange(_dword low, _dword high) {
  if (high <= low) return low;
  return low + Random() % (high - low + 1);
}

}  // namespace Qarno
