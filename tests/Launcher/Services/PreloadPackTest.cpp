// Preload packs: plain copies, and the ".zod" merge between two real hash
// packs made with the storage layer.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include "Common/Buffer.h"
#include "Common/MD5.h"
#include "Launcher/Services/DataFolder.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Services/PluginState.h"
#include "Storage/IDataArchive.h"
#include "Storage/IDataStream.h"
#include "Storage/ResourceManager.h"
#include "Support/LogCapture.h"
#include "Support/Packed.h"
#include "Support/TempFolder.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

// The digest is that of the unpacked content, so for a resource stored packed it is not the digest
// of the bytes member as written.
struct Item {
  std::string bytes;
  MD5Code digest;
};
typedef std::map<std::wstring, Item> Items;

MD5Code Digest(const std::string& bytes) { return MD5::Calculate(bytes.data(), (_dword)bytes.size()); }

// The pack gets 64 records, a limit that the full-pack test relies on. A failed ASSERT leaves only
// this function, and the calling test goes on.
void MakePack(const std::wstring& path, const Items& items) {
  IResourceManager* manager = GetResourceManager();
  IDataArchive* pack = manager->CreateHashArchive(L"maker", path.c_str(), 64);
  ASSERT_NE(nullptr, pack);
  for (auto& item : items)
    ASSERT_TRUE(pack->WriteResource(item.first.c_str(), item.second.bytes.data(), (_dword)item.second.bytes.size(),
                                    item.second.digest));
  manager->CloseArchive(pack);
  manager->Release();
}

// Every resource of a pack: stored bytes (not decompressed) and digest.
std::map<std::wstring, Item> ReadPack(const std::wstring& path, const Items& names) {
  std::map<std::wstring, Item> found;
  IResourceManager* manager = GetResourceManager();
  IDataArchive* pack = manager->OpenHashArchive(L"", path.c_str(), false, 0, 0);
  // A pack that does not open gives an empty map, the same result as a pack with none of the
  // names.
  if (pack == nullptr) {
    manager->Release();
    return found;
  }
  for (auto& n : names) {
    IDataStream* stream = pack->OpenStream(n.first.c_str());
    // Names that the pack lacks are left out, so the size of the result counts the hits: 65 names
    // asked of the full pack give 64.
    if (stream == nullptr) continue;
    Buffer bytes;
    // Packed resources come back unpacked: the merge test stores b.bin packed and expects its
    // plain text from here.
    stream->ReadAll(bytes, false);
    Item item;
    item.bytes.assign((const char*)bytes.GetBuffer(), bytes.GetSize());
    stream->GetDigest(item.digest);
    found[n.first] = item;
    // The bytes and the digest are copied into the item before the stream is given back.
    manager->ReleaseStream(stream);
  }
  manager->CloseArchive(pack);
  manager->Release();
  return found;
}

class PreloadPack : public ::testing::Test {
 protected:
  // The current folder is set from mData, which works because mData is declared, and so
  // constructed, before mCurrent. Destruction runs the other way: the previous folder is current
  // again before the temporary one goes.
  PreloadPack() : mCurrent(mData.Path()) {
    mApp.mAppName = L"pack";
    mApp.mUseCurrentPath = true;
    ::CreateDirectoryW((mData / L"pack").c_str(), nullptr);
  }
  TempFolder mData{L"preload"};
  CurrentFolder mCurrent;
  QarnoLauncherApp mApp;
};

}  // namespace

TEST_F(PreloadPack, FilesAreCopiedAndANewZodPackIsCopiedWhole) {
  TempFolder::WriteBytes(mData / L"pack\\qarno3d.lod", "loader");
  TempFolder::WriteBytes(mData / L"pack\\pack.zob", "engine pack");
  TempFolder::WriteBytes(mData / L"pack\\pack.zoc", "old code pack");
  // A file already at the destination, to show that a plain copy overwrites it.
  TempFolder::WriteBytes(mData / L"pack.zoc", "replaced");
  EXPECT_TRUE(mApp.InstallPreloadPack(L"pack")) << "no .zod: the rest is copied";
  EXPECT_EQ("loader", TempFolder::ReadBytes(mData / L"qarno3d.lod"));
  EXPECT_EQ("engine pack", TempFolder::ReadBytes(mData / L"pack.zob"));
  EXPECT_EQ("old code pack", TempFolder::ReadBytes(mData / L"pack.zoc"));
  EXPECT_FALSE(TempFolder::Exists(mData / L"pack.zod"));

  // There is still no pack.zod at the destination. Text that could not be opened as a pack shows
  // that the source is copied unopened in this case.
  TempFolder::WriteBytes(mData / L"pack\\pack.zod", "not even a pack");
  EXPECT_TRUE(mApp.InstallPreloadPack(L"pack"));
  EXPECT_EQ("not even a pack", TempFolder::ReadBytes(mData / L"pack.zod")) << "copied as a file, not merged";
  EXPECT_EQ(nullptr, GetEngine()->mResourceManager);
}

TEST_F(PreloadPack, ZodIsMergedIntoThePackThereWithTheSourceDigests) {
  // The two packs cover the three cases of a merge: a.txt is in both and the source wins, b.bin is
  // only in the source, and c.txt is only in the destination. Two and two names with one shared
  // give the 3 expected below.
  Items source = {{L"a.txt", {"new a", Digest("new a")}},
                  {L"dir\\b.bin", {Packed("bytes of b, stored packed"), Digest("bytes of b, stored packed")}}};
  Items there = {{L"a.txt", {"old a", Digest("old a")}}, {L"c.txt", {"only here", Digest("only here")}}};
  MakePack(mData / L"pack\\pack.zod", source);
  MakePack(mData / L"pack.zod", there);
  // Capture starts after both packs are made and the line is counted before ReadPack runs, so the
  // count covers the install alone.
  LogCapture log;
  ASSERT_TRUE(mApp.InstallPreloadPack(L"pack"));
  EXPECT_EQ(nullptr, GetEngine()->mResourceManager) << "the manager is released";
  EXPECT_EQ(1u, log.Count(L"[RD] Congratulations! No data stream leaks!"));

  // ReadPack uses only the names, so the items can stay empty.
  Items all = {{L"a.txt", {}}, {L"dir\\b.bin", {}}, {L"c.txt", {}}};
  auto merged = ReadPack(mData / L"pack.zod", all);
  ASSERT_EQ(3u, merged.size());
  EXPECT_EQ("new a", merged[L"a.txt"].bytes);
  EXPECT_TRUE(merged[L"a.txt"].digest == source[L"a.txt"].digest);
  EXPECT_EQ("bytes of b, stored packed", merged[L"dir\\b.bin"].bytes) << "read with decompression";
  EXPECT_TRUE(merged[L"dir\\b.bin"].digest == source[L"dir\\b.bin"].digest);
  EXPECT_EQ("only here", merged[L"c.txt"].bytes);
  EXPECT_EQ(2u, ReadPack(mData / L"pack\\pack.zod", source).size()) << "the source is unchanged";
}

TEST_F(PreloadPack, APackThatDoesNotOpenFailsAndLosesNothing) {
  // The source is a good pack here, so the failure comes from the destination alone.
  MakePack(mData / L"pack\\pack.zod", {{L"a.txt", {"a", Digest("a")}}});
  TempFolder::WriteBytes(mData / L"pack.zod", "damaged destination");
  LogCapture log;
  EXPECT_FALSE(mApp.InstallPreloadPack(L"pack"));
  EXPECT_EQ(1u, log.Count(L"[RM] Open hash archive failed", 2));
  EXPECT_EQ("damaged destination", TempFolder::ReadBytes(mData / L"pack.zod"));
  EXPECT_EQ(nullptr, GetEngine()->mResourceManager);

  // Now neither side opens. The destination must still keep its bytes: a failed merge does not
  // fall back to the plain copy used when there is no destination.
  TempFolder::WriteBytes(mData / L"pack\\pack.zod", "damaged source");
  EXPECT_FALSE(mApp.InstallPreloadPack(L"pack"));
  EXPECT_EQ("damaged destination", TempFolder::ReadBytes(mData / L"pack.zod"));
}

TEST_F(PreloadPack, NamesFromThePackGoIntoTheDestinationPackOnly) {
  // Names that the manager's own lookup would serve from the current
  // folder or a full path.
  TempFolder outside(L"outside");
  const std::wstring full = outside / L"escaped.txt";
  Items source = {{full, {"full", Digest("full")}}, {L"..\\..\\up.txt", {"up", Digest("up")}}};
  MakePack(mData / L"pack\\pack.zod", source);
  MakePack(mData / L"pack.zod", {});
  IResourceManager* manager = GetResourceManager();
  IDataArchive* from = manager->OpenHashArchive(L"", (mData / L"pack\\pack.zod").c_str(), false, 0, 0);
  // The third argument is true for the pack that is written to and false for those that are only
  // read.
  IDataArchive* to = manager->OpenHashArchive(mData.Path().c_str(), (mData / L"pack.zod").c_str(), true, 0, 0);
  ASSERT_TRUE(from != nullptr && to != nullptr);
  // CopyPackResource takes the archives as 32-bit numbers, so the pointers must fit into a _dword.
  for (auto& item : source) EXPECT_TRUE(CopyPackResource(item.first.c_str(), (_dword)(uintptr_t)from, (_dword)(uintptr_t)to));
  EXPECT_TRUE(CopyPackResource(L"missing.txt", (_dword)(uintptr_t)from, (_dword)(uintptr_t)to)) << "skipped, goes on";
  EXPECT_TRUE(to->HasResource(full.c_str()));
  EXPECT_TRUE(to->HasResource(L"..\\..\\up.txt"));
  EXPECT_FALSE(to->HasResource(L"missing.txt"));
  manager->CloseArchive(from);
  manager->CloseArchive(to);
  manager->Release();
  EXPECT_FALSE(TempFolder::Exists(full));
  EXPECT_FALSE(TempFolder::Exists(mData / L"..\\..\\up.txt"));
  // Opened afresh after closing, so this shows that both names were stored in the pack file and
  // not just known to the open archive.
  EXPECT_EQ(2u, ReadPack(mData / L"pack.zod", source).size());
}

TEST_F(PreloadPack, AMergeIntoAFullPackOverwritesAndReportsWhatItCouldNotWrite) {
  Items there;
  // r0 to r63 use up the 64 records that MakePack gives a pack.
  for (int i = 0; i < 64; i++) {
    std::string bytes = "old " + std::to_string(i);
    there[L"r" + std::to_wstring(i)] = {bytes, Digest(bytes)};
  }
  MakePack(mData / L"pack.zod", there);  // every record in use
  // 30 bytes against the 5 of "old 5", so the new content cannot fit into the old one's space.
  const std::string longer = "a newer r5, longer than before";
  MakePack(mData / L"pack\\pack.zod", {{L"r5", {longer, Digest(longer)}}});
  LogCapture log;
  EXPECT_TRUE(mApp.InstallPreloadPack(L"pack")) << "an overwrite needs no record of its own";
  EXPECT_EQ(0u, log.Count(L"[MC] Preload", 2));
  Items all = there;
  // r70 is in neither pack yet. Asking for it lets the second read show whether the refused write
  // left an entry.
  all[L"r70"] = {};
  auto merged = ReadPack(mData / L"pack.zod", all);
  EXPECT_EQ(longer, merged[L"r5"].bytes);
  EXPECT_TRUE(merged[L"r5"].digest == Digest(longer));

  // A new name finds no record: logged and reported; the rest is merged.
  MakePack(mData / L"pack\\pack.zod", {{L"r6", {"newer r6", Digest("newer r6")}}, {L"r70", {"new", Digest("new")}}});
  // False means that the merge is incomplete, not that nothing changed: r6 is still replaced.
  EXPECT_FALSE(mApp.InstallPreloadPack(L"pack"));
  // The capture spans both installs. The first logged no such line, as checked above, so this one
  // comes from the second.
  EXPECT_EQ(1u, log.Count(L"[MC] Preload resource not written : <", 2));
  EXPECT_EQ(1u, log.Count(L"[MC] Preload pack not merged whole : pack\\pack.zod => " + (mData / L"pack.zod"), 2));
  merged = ReadPack(mData / L"pack.zod", all);
  EXPECT_EQ(64u, merged.size());
  EXPECT_EQ("newer r6", merged[L"r6"].bytes);
  EXPECT_EQ(longer, merged[L"r5"].bytes);
  // The first, the last and r6's neighbour stand for the records that neither merge named.
  for (int i : {0, 7, 63}) EXPECT_EQ("old " + std::to_string(i), merged[L"r" + std::to_wstring(i)].bytes);
  EXPECT_EQ(nullptr, GetEngine()->mResourceManager);
}
