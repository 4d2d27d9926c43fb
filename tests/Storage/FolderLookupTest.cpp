// Lookups that end in a folder (a full path, or a name no archive holds
// while no disk archive is open) pass through a disk archive made for the
// one question. They must leave the folder as they found it, in particular
// the deleted-name list a real disk archive keeps there, and must not move
// the process-wide current folder, which the UI thread relies on while
// downloader workers look names up. Folders are named with blanks and
// letters outside ASCII, as a user's profile folders are.
#include <atomic>
#include <functional>
#include <thread>

#include "Storage/StorageTestSupport.h"

using namespace QarnoTest;
using Qarno::Buffer;
using Qarno::IDataArchive;
using Qarno::IDataStream;
using Qarno::_dword;

namespace {

const std::wstring _DATA = L"Spiel Daten \u00e4\u00f6\u00fc \u6570\u636e";

class FolderLookup : public StorageTest {
 protected:
  std::wstring Root() const { return Path(_DATA + L"\\root"); }
  std::wstring Base() const { return Path(_DATA + L"\\base"); }
  std::wstring List() const { return Root() + L"\\qarno3d.deleted"; }

  // A disk archive over root and base that hides "hidden.txt" of the base
  // through its deleted-name list; closed again, the list stays on disk.
  void MakeArchiveWithList() {
    ASSERT_TRUE(Qarno::Platform::CreateDirectoryTree(Root().c_str()));
    ASSERT_TRUE(Qarno::Platform::WriteFile((Base() + L"\\hidden.txt").c_str(), "base", 4));
    ASSERT_TRUE(Qarno::Platform::WriteFile((Root() + L"\\in root.txt").c_str(), "root", 4));
    IDataArchive* disk = OpenDisk();
    ASSERT_NE(disk, nullptr);
    ASSERT_TRUE(disk->RemoveResource(L"hidden.txt"));
    mManager->CloseArchive(disk);
    ASSERT_EQ(TempFolder::ReadBytes(List()), "hidden.txt\n");
  }
  IDataArchive* OpenDisk() {
    return mManager->OpenDiskArchive(L"game", Root().c_str(), Base().c_str(), nullptr);
  }
  // The archive, opened again, still hides the base file.
  void ExpectListKept(const char* after) {
    EXPECT_EQ(TempFolder::ReadBytes(List()), "hidden.txt\n") << after;
    IDataArchive* disk = OpenDisk();
    ASSERT_NE(disk, nullptr);
    EXPECT_FALSE(disk->HasResource(L"hidden.txt")) << after;
    mManager->CloseArchive(disk);
  }
};

TEST_F(FolderLookup, AFullPathInsideADiskArchivesRootLeavesItsDeletedListAlone) {
  MakeArchiveWithList();
  const std::wstring file = Root() + L"\\in root.txt";
  const std::wstring missing = Root() + L"\\nowhere.txt";
  struct Case {
    const char* what;
    std::function<bool(Qarno::IResourceManager*)> ask;
    bool answer;
  } cases[] = {
      {"exists", [&](Qarno::IResourceManager* m) { return m->HasResource(file.c_str()); }, true},
      {"exists, missing", [&](Qarno::IResourceManager* m) { return m->HasResource(missing.c_str()); }, false},
      {"info",
       [&](Qarno::IResourceManager* m) {
         _dword size = 0;
         Qarno::MD5Code digest;
         return m->GetResourceInfo(file.c_str(), size, digest) && size == 4 && digest == DigestOf("root");
       },
       true},
      {"open", [&](Qarno::IResourceManager* m) { return ReadAndRelease(m, m->OpenStream(file.c_str())) == "root"; },
       true},
      {"load",
       [&](Qarno::IResourceManager* m) {
         Buffer data;
         return m->LoadResource(file.c_str(), data, true) && data.GetSize() == 4;
       },
       true},
  };
  // With no archive open, and with an unrelated archive open: full paths
  // go to their folder either way.
  for (int open = 0; open < 2; open++) {
    if (open == 1) {
      ASSERT_NE(mManager->CreateMemArchive(L"", L""), nullptr);
    }
    for (const Case& c : cases) {
      TempFolder::WriteBytes(List(), "hidden.txt\n");  // as the archive wrote it
      EXPECT_EQ(c.ask(mManager), c.answer) << c.what;
      ExpectListKept(c.what);
    }
  }
}

TEST_F(FolderLookup, TheCurrentFolderFallbackLeavesADeletedListThereAlone) {
  MakeArchiveWithList();
  // Only a pack is open, so a name it lacks is looked for in the current
  // folder, which is the disk archive's root here.
  Qarno::String saved = Qarno::Platform::PushCurrentDirectory(Root().c_str());
  IDataArchive* pack = mManager->CreateHashArchive(L"", Path(L"p.pak").c_str(), 64);
  ASSERT_NE(pack, nullptr);
  EXPECT_TRUE(mManager->HasResource(L"in root.txt"));
  EXPECT_FALSE(mManager->HasResource(L"nowhere.txt"));
  EXPECT_EQ(Load(L"in root.txt"), "root");
  Qarno::Platform::PushCurrentDirectory(saved);
  mManager->CloseArchive(pack);
  ExpectListKept("after the fallback");
}

TEST_F(FolderLookup, LookupsOnAWorkerNeverMoveTheCurrentFolderOfTheUiThread) {
  ASSERT_TRUE(Qarno::Platform::WriteFile((Root() + L"\\in root.txt").c_str(), "root", 4));
  ASSERT_TRUE(Qarno::Platform::WriteFile((Root() + L"\\sub folder\\deep.txt").c_str(), "deep", 4));
  const Qarno::String here = Qarno::Platform::GetCurrentDirectory();
  std::atomic<bool> done(false);
  std::atomic<int> workerFailures(0);
  // Full paths into two folders, opened, asked for and written, as the
  // downloaders' resources are.
  std::thread worker([&] {
    const std::wstring paths[] = {Root() + L"\\in root.txt", Root() + L"\\sub folder\\deep.txt"};
    for (int round = 0; round < 1000; round++) {
      const std::wstring& path = paths[round % 2];
      if (!mManager->HasResource(path.c_str())) workerFailures++;
      IDataStream* stream = mManager->OpenStream(path.c_str());
      if (stream == nullptr) workerFailures++;
      mManager->ReleaseStream(stream);
      std::wstring written = Root() + L"\\written " + std::to_wstring(round % 7) + L".txt";
      if (!mManager->WriteResource(written.c_str(), "w", 1, Qarno::MD5Code())) workerFailures++;
    }
    done = true;
  });
  int moved = 0, reads = 0;
  while (!done) {
    reads++;
    if (Qarno::Platform::GetCurrentDirectory() != here) moved++;
  }
  worker.join();
  EXPECT_EQ(workerFailures, 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(moved, 0) << "of " << reads << " reads of the current folder";
  EXPECT_EQ(Qarno::Platform::GetCurrentDirectory(), here);
}

}  // namespace
