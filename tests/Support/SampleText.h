// Test and benchmark data: text-like bytes that pack well but not
// trivially (random words from a fixed seed, so every run sees the same
// bytes). `noise` also sprinkles single random bytes between the words.
#pragma once

#include <string.h>

#include <vector>

#include "Common/Engine.h"

namespace QarnoTest {

inline std::vector<Qarno::_byte> SampleText(size_t n, bool noise = false) {
  static const char* const _WORDS[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "qarno ",
                                       "engine ", "block ", "\r\n", "12 ", "zlib ", "lzma "};
  std::vector<Qarno::_byte> data;
  Qarno::_dword seed = 12345;
  while (data.size() < n) {
    seed = seed * 1103515245 + 12345;
    const char* word = _WORDS[(seed >> 16) % 12];
    data.insert(data.end(), word, word + strlen(word));
    if (noise && (seed & 0xFF) == 7) data.push_back((Qarno::_byte) (seed >> 8));
  }
  data.resize(n);
  return data;
}

}  // namespace QarnoTest
