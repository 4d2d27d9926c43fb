// Test helper: "LUC1" configuration blobs written field by field (magic
// and name, the string table, node records, items and entries), for the
// configuration tests and the fuzzer's seeds.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

namespace QarnoTest {

// A blob written field by field; `ignored` lists the bytes that hold
// memory addresses (the four pointer words of each node record and the
// first word of each child entry), which a save writes anew.
struct Blob {
  std::string bytes;
  std::vector<std::pair<size_t, size_t>> ignored;

  Blob& U32(uint32_t v) {
    bytes.append((const char*) &v, 4);
    return *this;
  }
  Blob& Raw(const std::string& s) {
    bytes += s;
    return *this;
  }
  Blob& Head(const std::string& name) { return U32(0x3143554C).U32((uint32_t) name.size()).Raw(name); }
  Blob& Strings(const std::vector<std::string>& list) {
    for (const std::string& s : list) U32((uint32_t) s.size()).Raw(s);
    return U32(0xFFFFFFFF);
  }
  Blob& Record(int items, int entries) {
    U32((uint32_t) items).U32((uint32_t) entries);
    ignored.push_back({bytes.size(), 16});
    return Raw(std::string(16, '\xAB'));
  }
  Blob& Value(uint8_t kind, uint64_t v) {
    bytes += (char) kind;
    bytes.append((const char*) &v, 8);
    return *this;
  }
  Blob& ChildItem() { return Raw(std::string(1, '\x04')); }
  Blob& Entry(uint8_t kind, uint32_t first) {
    std::string e(24, '\0');
    for (int i = 0; i < 24; ++i) e[i] = (char) (i * 7 + 1);
    memcpy(&e[0], &first, 4);
    e[21] = (char) kind;
    if (kind == 4) ignored.push_back({bytes.size(), 4});
    return Raw(e);
  }
  // `levels` nodes, each the only item of its parent.
  Blob& Nest(int levels) {
    for (int i = 1; i < levels; ++i) Record(1, 0).ChildItem();
    return Record(0, 0);
  }
};

}  // namespace QarnoTest
