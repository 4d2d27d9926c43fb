// Streams made and released on worker threads while the UI thread opens
// and releases its own: the downloaders' workers make a memory stream per
// resource and give it back when the resource is finished, on their own
// threads, while the UI thread loads from the same archives. The manager's
// stream count and list of live streams, and the counted blocks a memory
// archive shares with its streams, must come out of that whole.
#include <thread>
#include <vector>

#include "Storage/StorageTestSupport.h"

using namespace QarnoTest;
using Qarno::IDataArchive;
using Qarno::IDataStream;
using Qarno::_dword;

namespace {

class StreamThreads : public StorageTest {};

const int _WORKERS = 4;
const int _ROUNDS = 20000;
const int _NAMES = 8;

std::wstring NameOf(int i) { return L"shared" + std::to_wstring(i % _NAMES) + L".bin"; }

// One worker: a download-sized memory stream filled and dropped, and a
// stream of the shared archive read and dropped, round after round.
void Work(Qarno::ResourceManager* manager, int seed, int* failures) {
  const std::string bytes = Pattern(64, seed);
  for (int round = 0; round < _ROUNDS; round++) {
    IDataStream* own = manager->CreateMemStream(L"download.bin", (_dword) bytes.size(), DigestOf(bytes));
    IDataStream* shared = manager->OpenStream(NameOf(round + seed).c_str());
    if (own == nullptr || !own->Write(bytes.data(), (_dword) bytes.size(), 0)) ++*failures;
    if (ReadAndRelease(manager, shared) != Pattern(100, (round + seed) % _NAMES)) ++*failures;
    if (!manager->ReleaseStream(own)) ++*failures;
  }
}

TEST_F(StreamThreads, WorkersAndTheUiThreadReleaseStreamsAtOnce) {
  IDataArchive* memory = mManager->CreateMemArchive(L"", L"");
  IDataArchive* pack = mManager->CreateHashArchive(L"", Path(L"p.pak").c_str(), 64);
  ASSERT_NE(memory, nullptr);
  ASSERT_NE(pack, nullptr);
  // Memory entries under names whose index fixes their bytes; the pack
  // holds others, read by the UI thread only.
  for (int i = 0; i < _NAMES; i++) {
    ASSERT_TRUE(Write(memory, NameOf(i), Pattern(100, i)));
    ASSERT_TRUE(Write(pack, L"ui" + std::to_wstring(i), Pattern(200, i)));
  }

  std::vector<int> failures(_WORKERS, 0);
  std::vector<std::thread> workers;
  for (int w = 0; w < _WORKERS; w++) workers.emplace_back(Work, mManager, w, &failures[w]);
  int uiFailures = 0;
  for (int round = 0; round < _ROUNDS; round++) {
    if (Load(NameOf(round)) != Pattern(100, round % _NAMES)) uiFailures++;
    if (LoadFrom(pack, L"ui" + std::to_wstring(round % _NAMES)) != Pattern(200, round % _NAMES)) uiFailures++;
  }
  for (std::thread& t : workers) t.join();

  EXPECT_EQ(uiFailures, 0);
  for (int w = 0; w < _WORKERS; w++) EXPECT_EQ(failures[w], 0) << "worker " << w;
  EXPECT_EQ(mManager->GetStreamCount(), 0u);
  // The live list is walked when a pack closes and when the manager goes:
  // both must find it whole.
  IDataStream* last = pack->OpenStream(L"ui0");
  ASSERT_NE(last, nullptr);
  mManager->CloseArchive(pack);
  mManager->ReleaseStream(last);
  for (int i = 0; i < _NAMES; i++) EXPECT_EQ(Load(NameOf(i)), Pattern(100, i)) << "the shared blocks are intact";
  mManager->Release();
  mManager = nullptr;
  EXPECT_EQ(mLog.Count(L"[RD] Congratulations! No data stream leaks!"), 1u);
  EXPECT_EQ(mLog.Count(L"Assertion Failed", 2), 0u);
}

}  // namespace
