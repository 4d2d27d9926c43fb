// Chunk archives over a data file that a real manifest describes, zip
// archives over zip files that Python's zipfile made at build time (and
// damaged copies of them), and the resource cache.
#include "Storage/StorageTestSupport.h"

#include "Common/Compression.h"
#include "Common/TextReader.h"
#include "Platform/System.h"
#include "Storage/ResourceCache.h"
#include "Storage/ResourceManifest.h"

using namespace QarnoTest;
using Qarno::IDataArchive;
using Qarno::MD5Code;

namespace {

// The zips folder beside the test program.
std::wstring ZipPath(const std::wstring& name) {
  std::wstring module = Qarno::Platform::GetModulePath().GetData();
  return module.substr(0, module.find_last_of(L'\\')) + L"\\zips\\" + name;
}

class ChunkArchive : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // Two compressed resources in a data file behind 16 bytes of something else.
    mA = Pattern(3000, 1);
    mB = Pattern(70000, 2);
    std::string file(16, 'h');
    std::string text = "v1|#\r\n";
    for (auto* r : {&mA, &mB}) {
      Qarno::Buffer packed;
      packed.Assign(r->data(), (_dword) r->size(), true);
      ASSERT_TRUE(Qarno::Compression::Compress(packed, false));
      std::string name = r == &mA ? "a.bin" : "b.bin";
      Qarno::String digest = DigestOf(*r).ToText();
      text += name + "|" + std::string(digest.GetData(), digest.GetData() + digest.Length()) + "|#" + std::to_string(file.size() - 16) + "|" + std::to_string(packed.GetSize()) + "\r\n";
      file.append((const char*) packed.GetBuffer(), packed.GetSize());
    }
    text += "gone.bin|" + std::string(32, '0') + "|5\r\n";
    TempFolder::WriteBytes(Path(L"data.zod"), file);
    Qarno::TextReader reader;
    reader.Assign(text.data(), (_dword) text.size(), true);
    ASSERT_TRUE(mManifest.LoadText(reader));
  }
  Qarno::ResourceManifest mManifest;
  std::string mA, mB;
};

TEST_F(ChunkArchive, ServesManifestEntriesInPlaceAndRefusesChanges) {
  IDataArchive* archive = mManager->OpenChunkArchive(L"", Path(L"data.zod").c_str(), false, 16, 0);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetType(), 3u);
  EXPECT_EQ(mLog.Count(L"[RM] Open chunk archive successful : "), 1u);
  EXPECT_EQ(LoadFrom(archive, L"A.BIN", true), mA);
  EXPECT_EQ(Load(L"b.bin", true), mB) << "found through the manager";
  _dword size = 0;
  MD5Code digest;
  ASSERT_TRUE(archive->GetResourceInfo(L"b.bin", size, digest));
  EXPECT_EQ(digest, DigestOf(mB)) << "the manifest's digest";
  EXPECT_FALSE(archive->WriteResource(L"a.bin", "x", 1, MD5Code()));
  EXPECT_FALSE(archive->RemoveResource(L"a.bin"));
  EXPECT_EQ(LoadFrom(archive, L"a.bin", true), mA) << "still there";

  // An entry without a place in the data file is not served.
  EXPECT_EQ(LoadFrom(archive, L"gone.bin"), "<null>");
  EXPECT_FALSE(archive->HasResource(L"gone.bin"));
  EXPECT_FALSE(archive->GetResourceInfo(L"gone.bin", size, digest));
  EXPECT_EQ(archive->EnumResources(nullptr, 0, 0), 2u);

  // Copied into memory, the bytes come out decompressed.
  IDataArchive* memory = mManager->CreateMemArchive(L"copy", L"");
  mManager->CopyArchive(archive, memory);
  EXPECT_EQ(LoadFrom(memory, L"b.bin"), mB);
}

TEST_F(ChunkArchive, OpenFailsWritableMissingFileOrWithoutManifest) {
  EXPECT_EQ(mManager->OpenChunkArchive(L"", Path(L"data.zod").c_str(), true, 0, 0), nullptr);
  EXPECT_EQ(mManager->OpenChunkArchive(L"", Path(L"none.zod").c_str(), false, 0, 0), nullptr);
  Qarno::GetEngine()->mResourceManifest = nullptr;
  EXPECT_EQ(mManager->OpenChunkArchive(L"", Path(L"data.zod").c_str(), false, 0, 0), nullptr);
  Qarno::GetEngine()->mResourceManifest = &mManifest;
  EXPECT_EQ(mLog.Count(L"[RM] Open chunk archive failed : "), 3u);
  EXPECT_EQ(mManager->GetArchiveCount(), 0u);
}

class ZipArchive : public StorageTest {};

TEST_F(ZipArchive, MembersOfARealZipEqualTheFilesThatWereZipped) {
  IDataArchive* zip = mManager->OpenZipArchive(L"", L"", ZipPath(L"good.zip").c_str());
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(zip->GetType(), 5u);
  for (const wchar_t* name : {L"a.lua", L"b.txt", L"ui\\c.png", L"d.lua"}) {
    std::wstring source = ZipPath(std::wstring(L"src\\") + name);
    EXPECT_EQ(LoadFrom(zip, name), TempFolder::ReadBytes(source)) << name;
  }
  EXPECT_TRUE(zip->HasResource(L"empty.txt"));
  EXPECT_EQ(zip->EnumResources(nullptr, 0, 0), 5u) << "the directory entry is not a resource";
  Qarno::Buffer image;
  zip->SaveImage(image);
  EXPECT_EQ(image.GetSize(), 0u);

  // From memory, named: members are stored under the archive's name.
  std::string bytes = TempFolder::ReadBytes(ZipPath(L"good.zip"));
  IDataArchive* named = mManager->OpenZipArchive(L"UI", L"", bytes.data(), (_dword) bytes.size());
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(named->HasResource(L"ui\\a.lua"));
  EXPECT_TRUE(named->WriteResource(L"new.txt", "n", 1, MD5Code()));
  EXPECT_TRUE(named->HasResource(L"ui\\new.txt"));

  // With the extension key: only the .lua members, found without it.
  IDataArchive* scripts = mManager->OpenZipArchive(L"", L"lua", bytes.data(), (_dword) bytes.size());
  ASSERT_NE(scripts, nullptr);
  EXPECT_EQ(scripts->EnumResources(nullptr, 0, 0), 2u);
  EXPECT_EQ(LoadFrom(scripts, L"d"), "return 4\n");
  EXPECT_EQ(mLog.Count(L"[RM]", 2), 0u) << "the zip slots log nothing";
}

TEST_F(ZipArchive, DamagedZipsFailCleanly) {
  // Each damaged copy is the good zip but for its damage (a few bytes in
  // place, or a cut), so it is refused for that damage alone; from its file
  // and from memory alike.
  const std::string good = TempFolder::ReadBytes(ZipPath(L"good.zip"));
  IDataArchive* whole = mManager->OpenZipArchive(L"", L"", good.data(), (_dword) good.size());
  ASSERT_NE(whole, nullptr) << "the good zip opens";
  mManager->CloseArchive(whole);
  const struct {
    const wchar_t* name;
    int changed;  // bytes that differ from the good zip; 0: a cut of it
  } damaged[] = {{L"bad-crc.zip", 1},         {L"encrypted-flag.zip", 1}, {L"huge-size.zip", 4},
                 {L"short-size.zip", 1},      {L"packed-past-end.zip", 4}, {L"flipped-data.zip", 1},
                 {L"stored-sizes-differ.zip", 1}, {L"bad-signature.zip", 1}, {L"truncated.zip", 0}};
  for (const auto& d : damaged) {
    std::string bytes;
    ASSERT_TRUE(TempFolder::TryReadBytes(ZipPath(d.name), bytes)) << d.name;
    if (d.changed == 0) {
      EXPECT_TRUE(bytes.size() < good.size() && good.compare(0, bytes.size(), bytes) == 0) << d.name;
    } else {
      ASSERT_EQ(bytes.size(), good.size()) << d.name;
      int changed = 0;
      for (size_t i = 0; i < bytes.size(); i++) changed += bytes[i] != good[i] ? 1 : 0;
      EXPECT_GE(changed, 1) << d.name;
      EXPECT_LE(changed, d.changed) << d.name;
    }
    EXPECT_EQ(mManager->OpenZipArchive(L"", L"", ZipPath(d.name).c_str()), nullptr) << d.name;
    EXPECT_EQ(mManager->OpenZipArchive(L"", L"", bytes.data(), (_dword) bytes.size()), nullptr) << d.name;
  }
  // A first member of a method the reader does not know (12, bzip2), and no file at all.
  std::string bzip2;
  ASSERT_TRUE(TempFolder::TryReadBytes(ZipPath(L"bzip2.zip"), bzip2));
  ASSERT_GE(bzip2.size(), 30u);
  EXPECT_EQ(bzip2.substr(0, 4), "PK\x03\x04");
  EXPECT_EQ((unsigned char) bzip2[8] | (unsigned char) bzip2[9] << 8, 12);
  EXPECT_EQ(mManager->OpenZipArchive(L"", L"", ZipPath(L"bzip2.zip").c_str()), nullptr);
  EXPECT_FALSE(TempFolder::Exists(ZipPath(L"missing.zip")));
  EXPECT_EQ(mManager->OpenZipArchive(L"", L"", ZipPath(L"missing.zip").c_str()), nullptr);
  EXPECT_EQ(mManager->GetArchiveCount(), 0u);
  for (_dword cut = 0; cut <= 31; cut++)
    EXPECT_EQ(mManager->OpenZipArchive(L"", L"", good.data(), cut), nullptr) << cut;
  // Every shorter cut of a real zip fails or opens: never a crash.
  for (size_t cut = 32; cut < good.size(); cut += 211) {
    IDataArchive* part = mManager->OpenZipArchive(L"", L"", good.data(), (_dword) cut);
    mManager->CloseArchive(part);
  }
}

TEST_F(ZipArchive, NamesThatWouldLeaveTheFolderAreSkipped) {
  IDataArchive* zip = mManager->OpenZipArchive(L"", L"", ZipPath(L"escape.zip").c_str());
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(zip->EnumResources(nullptr, 0, 0), 1u);
  EXPECT_TRUE(zip->HasResource(L"kept.txt"));
  EXPECT_EQ(mLog.Count(L"[RM] Refused resource name outside the archive : "), 3u);
  // Moved into a disk archive, nothing lands outside its root.
  IDataArchive* disk = mManager->CreateDiskArchive(L"", Path(L"root").c_str());
  mManager->CopyArchive(zip, disk);
  EXPECT_TRUE(TempFolder::Exists(Path(L"root\\kept.txt")));
  EXPECT_FALSE(TempFolder::Exists(Path(L"up.txt")));
}

class Cache : public StorageTest {};

TEST_F(Cache, PathKeysSearchFoldersAndHitCounting) {
  Qarno::ResourceCache cache;
  EXPECT_EQ(Qarno::GetEngine()->mResourceCache, &cache);
  EXPECT_EQ(cache.GetHitRate(), 0.0f);
  cache.Add(1, L"Data/Tex.PNG", 11);
  EXPECT_EQ(cache.Find(1, L"data\\tex.png"), 11u);
  EXPECT_EQ(cache.Find(2, L"data\\tex.png"), 0u) << "per type";
  EXPECT_EQ(cache.Find(1, L"other.png"), 0u);
  EXPECT_FLOAT_EQ(cache.GetHitRate(), 1.0f / 3.0f);

  // A bare name tries the manager's search folders, the last added first.
  cache.Add(1, L"d\\a.png", 21);
  cache.Add(1, L"e\\a.png", 22);
  mManager->AddSearchFolder(L"d");
  EXPECT_EQ(cache.Find(1, L"a.png"), 21u);
  mManager->AddSearchFolder(L"e");
  EXPECT_EQ(cache.Find(1, L"a.png"), 22u);
  cache.Add(1, L"E\\A.png", 23);
  EXPECT_EQ(cache.Find(1, L"e\\a.png"), 23u) << "replaced";
  cache.Add(15, L"x", 1);
  EXPECT_EQ(cache.GetCount(), 4u) << "all types together";

  cache.SetEnabled(false);
  _dword lookups = cache.GetLookups();
  EXPECT_EQ(cache.Find(1, L"data\\tex.png"), 0u);
  EXPECT_EQ(cache.GetLookups(), lookups) << "nothing counted";
  cache.Add(1, L"new", 5);
  EXPECT_TRUE(cache.Remove(1, L"data/tex.png")) << "removal works while disabled";
  EXPECT_FALSE(cache.Remove(1, L"data/tex.png"));
  EXPECT_EQ(cache.GetCount(), 3u);

  // Types past the last are reported and do nothing.
  cache.SetEnabled(true);
  EXPECT_EQ(cache.Find(16, L"x"), 0u);
  cache.Add(16, L"x", 1);
  EXPECT_FALSE(cache.Remove(99, L"x"));
  EXPECT_EQ(mLog.Count(L"Assertion Failed : restype < _MAX_RESCACHE", 2), 3u);
  EXPECT_EQ(cache.GetCount(), 3u);
}

}  // namespace
