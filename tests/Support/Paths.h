// Test helpers for paths: where the running test program is, and paths
// folded to lower case for comparison (Windows paths ignore case).
#pragma once

#include <windows.h>
#include <wctype.h>

#include <string>

namespace QarnoTest {

inline std::wstring ProgramPath() {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

inline std::wstring ProgramFolder() {
  std::wstring s = ProgramPath();
  return s.substr(0, s.rfind(L'\\'));
}

inline std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = (wchar_t)towlower(c);
  return s;
}

}  // namespace QarnoTest
