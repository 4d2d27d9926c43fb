// Helpers of the resource downloader tests: a data file of resources with
// its manifest (digests of the bytes as the data file holds them, some of
// them compressed blocks), a downloader per test writing into a disk
// archive of the temporary folder, and waiting for tasks.
#pragma once

#include "Storage/StorageTestSupport.h"

#include <map>
#include <vector>

#include "Common/Compression.h"
#include "Common/TextReader.h"
#include "Platform/Tick.h"
#include "Storage/DownloadRes.h"
#include "Storage/DownloadTask.h"
#include "Storage/IDownloader.h"
#include "Storage/ResourceDownloader.h"
#include "Storage/ResourceManifest.h"

namespace QarnoTest {

struct DataSet {
  struct Item {
    std::wstring mName;
    _dword mOffset;
    std::string mStored;   // as the data file holds it
    std::string mContent;  // as it must be written (decompressed)
  };
  std::string mFile;
  std::string mManifest;
  std::vector<Item> mItems;

  // Resources of the given sizes one after another; every third one a
  // compressed block. Names "r<i>.bin" (folder "d" for odd i).
  static DataSet Make(const std::vector<_dword>& sizes, int seed = 1) {
    DataSet set;
    std::string root, folder;
    for (size_t i = 0; i < sizes.size(); i++) {
      Item item;
      item.mName = (i % 2 ? L"d\\r" : L"r") + std::to_wstring(i) + L".bin";
      item.mContent = Pattern(sizes[i], seed * 100 + (int) i);
      item.mStored = item.mContent;
      if (i % 3 == 2) {
        Qarno::Buffer packed;
        packed.Assign(item.mContent.data(), (_dword) item.mContent.size(), true);
        Qarno::Compression::Compress(packed, false);
        item.mStored.assign((const char*) packed.GetBuffer(), packed.GetSize());
      }
      item.mOffset = (_dword) set.mFile.size();
      set.mFile += item.mStored;
      Qarno::String digest = DigestOf(item.mStored).ToText();
      std::string line = "r" + std::to_string(i) + ".bin|" + std::string(digest.GetData(), digest.GetData() + 32) +
                         "|#" + std::to_string(item.mOffset) + "|" + std::to_string(item.mStored.size()) + "\r\n";
      (i % 2 ? folder : root) += line;
      set.mItems.push_back(item);
    }
    set.mManifest = "v1|#\r\n" + root + "d|[]\r\n" + folder;
    return set;
  }
};

// Sizes that fill 1 MiB, crossing chunk boundaries in many ways.
inline std::vector<_dword> MegabyteSizes() {
  std::vector<_dword> sizes;
  _dword total = 0;
  const _dword pattern[] = {100, 70000, 5000, 131072, 65536, 1, 40000, 200000, 3000, 90000};
  for (int i = 0; total < (1u << 20); i++) {
    _dword n = pattern[i % 10];
    if (total + n > (1u << 20)) n = (1u << 20) - total;
    sizes.push_back(n);
    total += n;
  }
  return sizes;
}

class DownloadTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    mOut = mManager->CreateDiskArchive(L"", Path(L"out").c_str());
  }
  void TearDown() override {
    delete mDownloader;
    mDownloader = nullptr;
    delete mManifest;
    mManifest = nullptr;
    StorageTest::TearDown();
  }
  // The manifest of `set`, a downloader with its chunk table open.
  void Start(const DataSet& set, bool openChunks = true) {
    mManifest = new Qarno::ResourceManifest();
    Qarno::TextReader reader;
    reader.Assign(set.mManifest.data(), (_dword) set.mManifest.size(), true);
    ASSERT_TRUE(mManifest->LoadText(reader));
    mDownloader = new Qarno::ResourceDownloader();
    if (openChunks) mDownloader->OpenChunks();
  }
  // A task holding every manifest resource.
  Qarno::IDownloadTask* TaskOfAll(_dword priority = 2) {
    Qarno::IDownloadTask* task = mDownloader->NewTask(priority, 1);
    task->AddAllResources();
    return task;
  }
  // Polls until the task is complete or `ms` passed.
  static bool WaitFor(Qarno::IDownloadTask* task, unsigned ms) {
    for (unsigned waited = 0; waited < ms; waited += 20) {
      if (task->GetProgress() == 1.0f) return true;
      ::Sleep(20);
    }
    return task->GetProgress() == 1.0f;
  }
  std::string Written(const std::wstring& name) { return TempFolder::ReadBytes(Path(L"out\\" + name)); }
  // Every resource of the set written is whole and right; returns how many were.
  int CheckWritten(const DataSet& set) {
    int n = 0;
    for (auto& item : set.mItems) {
      std::string got;
      if (!TempFolder::TryReadBytes(Path(L"out\\" + item.mName), got)) continue;
      EXPECT_EQ(got.size(), item.mContent.size()) << std::string(item.mName.begin(), item.mName.end());
      EXPECT_TRUE(got == item.mContent) << std::string(item.mName.begin(), item.mName.end());
      n++;
    }
    return n;
  }

  Qarno::IDataArchive* mOut = nullptr;
  Qarno::ResourceManifest* mManifest = nullptr;
  Qarno::ResourceDownloader* mDownloader = nullptr;
};

}  // namespace QarnoTest
