// 100k inserts and finds of text keys: the engine's Hash (397 buckets,
// each a slot array sorted by hash) against std::unordered_map on the same keys.
#include <stdio.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "BenchTimer.h"
#include "Common/Hash.h"
#include "Common/StringFormatter.h"

using namespace Qarno;

int main() {
  const int _COUNT = 100000;
  std::vector<String> keys;
  std::vector<std::wstring> stdKeys;
  keys.reserve(_COUNT);
  for (int i = 0; i < _COUNT; i++) {
    keys.push_back(StringFormatter::FormatString(L"data\\pack%d\\item%08x.res", i % 97, i * 2654435761u));
    stdKeys.emplace_back(keys.back().GetData());
  }

  long found = 0;
  BenchTimer timer;
  {
    Hash<String, int> table(397);
    for (int i = 0; i < _COUNT; i++) table.Insert(keys[i], i);
    for (int i = 0; i < _COUNT; i++) found += table.Find(keys[i]).IsValid();
  }
  double engine = timer.Seconds();

  timer.Start();
  {
    std::unordered_map<std::wstring, int> table;
    for (int i = 0; i < _COUNT; i++) table.emplace(stdKeys[i], i);
    for (int i = 0; i < _COUNT; i++) found += table.find(stdKeys[i]) != table.end();
  }
  double peer = timer.Seconds();
  if (found != 2L * _COUNT) return 3;
  printf("hash_engine_seconds %.6f\n", engine);
  printf("hash_unordered_map_seconds %.6f\n", peer);
  return 0;
}
