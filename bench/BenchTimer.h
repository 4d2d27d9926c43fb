// Wall-clock timing for the benchmark programs (QueryPerformanceCounter).
// Each program prints "<name> <value>" lines that run-bench.sh reads.
#pragma once

#include <windows.h>

class BenchTimer {
 public:
  BenchTimer() { QueryPerformanceFrequency(&mFrequency); Start(); }
  void Start() { QueryPerformanceCounter(&mStart); }
  double Seconds() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - mStart.QuadPart) / double(mFrequency.QuadPart);
  }

 private:
  LARGE_INTEGER mFrequency, mStart;
};
