// Helpers of the launcher tests: where the stand-in loaders are, what they
// recorded, and the bytes of a file. Test code only.
#pragma once

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "Support/TempFolder.h"

namespace QarnoTest {

// The folder of the test program (the stand-in loaders are built there).
inline std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L'\\'));
}

inline std::wstring TestLoaderPath(const wchar_t* variant = L"") {
  return ProgramFolder() + L"\\QarnoTestLoader" + variant + L".dll";
}

inline std::string FileBytes(const std::wstring& path) {
  std::string out;
  TempFolder::TryReadBytes(path, out);
  return out;
}

// The lines a stand-in loader appended to its record file.
inline std::vector<std::string> RecordedCalls(const std::wstring& path) {
  std::vector<std::string> lines;
  std::istringstream in(FileBytes(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Recorded lines that begin with `prefix`.
inline std::vector<std::string> CallsOf(const std::vector<std::string>& calls, const std::string& prefix) {
  std::vector<std::string> out;
  for (auto& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

}  // namespace QarnoTest
