// Test helper: the engine's compressed block (zlib kind) of some bytes, as
// the launcher receives packed downloads, resources and pack entries.
#pragma once

#include <string>

#include "Common/Buffer.h"
#include "Common/Compression.h"

namespace QarnoTest {

inline std::string Packed(const std::string& bytes) {
  Qarno::Buffer b;
  b.Assign(bytes.data(), (Qarno::_dword) bytes.size(), true);
  Qarno::Compression::Compress(b, false);
  return std::string((const char*) b.GetBuffer(), b.GetSize());
}

}  // namespace QarnoTest
