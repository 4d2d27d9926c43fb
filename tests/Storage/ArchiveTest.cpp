// Disk and memory archives: names, the base folder with the deleted-name
// list (its encoding, old lists, the stale file), names that would leave
// the folders, stored digests from a manifest, the memory archive's key
// rule, archive images saved and loaded back, and the stream kinds.
#include "Storage/StorageTestSupport.h"

#include "Common/Compression.h"
#include "Storage/DiskArchive.h"
#include "Storage/MemArchive.h"

using namespace QarnoTest;
using Qarno::Buffer;
using Qarno::IDataArchive;
using Qarno::IDataStream;
using Qarno::_dword;

namespace {

// Works in a temporary folder with root and base side by side, so a test can look at the files
// themselves as well as at what the archive reports.
class Archives : public StorageTest {
 protected:
  // Lays the two folders over each other: both.txt exists in each with different contents,
  // only-base.txt just in the base. The contents tell which folder answered. The archive has an
  // empty name and no manifest.
  IDataArchive* OpenWithBase() {
    Qarno::Platform::CreateDirectoryTree(Path(L"root").c_str());
    Qarno::Platform::WriteFile(Path(L"base\\only-base.txt").c_str(), "base", 4);
    Qarno::Platform::WriteFile(Path(L"base\\both.txt").c_str(), "base both", 9);
    Qarno::Platform::WriteFile(Path(L"root\\both.txt").c_str(), "root both", 9);
    return mManager->OpenDiskArchive(L"", Path(L"root").c_str(), Path(L"base").c_str(), nullptr);
  }
  // Reads raw bytes, so the encoding and line ends of the list can be checked too.
  std::string DeletedList() { return TempFolder::ReadBytes(Path(L"root\\qarno3d.deleted")); }
};

TEST_F(Archives, NamesAreTrimmedAndTheDotNameIsEmpty) {
  EXPECT_EQ(std::wstring(mManager->CreateMemArchive(L" /data/ ", L"")->GetName().GetData()), L"data");
  EXPECT_EQ(std::wstring(mManager->CreateMemArchive(L"ui/skin", L"")->GetName().GetData()), L"ui\\skin");
  // A single dot becomes the empty name, the same that OpenWithBase uses.
  EXPECT_EQ(std::wstring(mManager->CreateMemArchive(L".", L"")->GetName().GetData()), L"");
  EXPECT_EQ(mManager->CreateDiskArchive(L"d", L"")->GetType(), 0u);
  EXPECT_EQ(mManager->OpenDiskArchive(L"d", Path(L"missing").c_str(), L"", nullptr), nullptr);
  // The line lists name, folder and base; the base is empty here, so it ends in a comma and a
  // blank.
  EXPECT_EQ(mLog.Count(L"[RM] Open disk archive failed : d, " + Path(L"missing") + L", ", 2), 1u);
}

TEST_F(Archives, RemovingABaseFileListsItAsDeletedUntilTheArchiveForgetsNothing) {
  IDataArchive* disk = OpenWithBase();
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(LoadFrom(disk, L"both.txt"), "root both");
  EXPECT_EQ(LoadFrom(disk, L"only-base.txt"), "base");
  // One file in the root and two in the base make 3; both.txt is counted twice.
  EXPECT_EQ(disk->EnumResources(nullptr, 0, 0), 3u) << "both walks, duplicates included";
  // The mixed case is deliberate: the list keeps the name in lower case.
  ASSERT_TRUE(disk->RemoveResource(L"Only-Base.txt"));
  EXPECT_EQ(DeletedList(), "only-base.txt\n");
  EXPECT_FALSE(disk->HasResource(L"only-base.txt"));
  EXPECT_EQ(disk->OpenStream(L"only-base.txt"), nullptr);
  EXPECT_FALSE(disk->RemoveResource(L"only-base.txt")) << "already deleted";
  // Still 3 although only-base.txt is deleted: the walk does not leave out deleted names, and the
  // new list file in the root adds nothing.
  EXPECT_EQ(disk->EnumResources(nullptr, 0, 0), 3u) << "the list file itself is no resource";
  EXPECT_TRUE(TempFolder::Exists(Path(L"base\\only-base.txt"))) << "the base is never changed";
  // Here a root file is removed, not a base file, so the name does not go on the list and the base
  // copy becomes visible.
  ASSERT_TRUE(disk->RemoveResource(L"both.txt"));
  EXPECT_EQ(LoadFrom(disk, L"both.txt"), "base both") << "the base file shows again";

  // A name outside the ASCII range reads back as it was written.
  const std::wstring wide = L"\u00e9t\u00e9\\\u4e2d.txt";
  ASSERT_TRUE(Qarno::Platform::WriteFile(Path(L"base\\" + wide).c_str(), "w", 1));
  ASSERT_TRUE(disk->RemoveResource(wide.c_str()));
  EXPECT_EQ(DeletedList(), "only-base.txt\n\xC3\xA9t\xC3\xA9\\\xE4\xB8\xAD.txt\n") << "UTF-8, no mark";
  // Closing and opening again makes the archive read the list from the file instead of relying on
  // what it holds in memory.
  mManager->CloseArchive(disk);
  disk = mManager->OpenDiskArchive(L"", Path(L"root").c_str(), Path(L"base").c_str(), nullptr);
  EXPECT_FALSE(disk->HasResource(wide.c_str()));
  EXPECT_FALSE(disk->HasResource(L"only-base.txt"));
  mManager->CloseArchive(disk);

  // A list written in the code page by an earlier build still reads.
  TempFolder::WriteBytes(Path(L"root\\qarno3d.deleted"), "only-base.txt\r\nold\xE9.txt\n");
  // The base file has to exist, or its absence from the archive would prove nothing. The byte E9
  // followed by a dot is not valid UTF-8, which marks the list as code page text; the other entry
  // also checks that a CR before the line end is dropped.
  Qarno::Platform::WriteFile(Path(L"base\\old\u00e9.txt").c_str(), "o", 1);
  disk = mManager->OpenDiskArchive(L"", Path(L"root").c_str(), Path(L"base").c_str(), nullptr);
  EXPECT_FALSE(disk->HasResource(L"old\u00e9.txt"));
  EXPECT_FALSE(disk->HasResource(L"only-base.txt"));
  mManager->CloseArchive(disk);

  // Without a base a stale list goes when the archive closes.
  disk = mManager->OpenDiskArchive(L"", Path(L"root").c_str(), L"", nullptr);
  mManager->CloseArchive(disk);
  // With no base there is nothing for the list to hide.
  EXPECT_FALSE(TempFolder::Exists(Path(L"root\\qarno3d.deleted")));
}

TEST_F(Archives, NamesThatWouldLeaveTheFoldersAreRefused) {
  IDataArchive* disk = OpenWithBase();
  // Lies next to the root folder, so a name that climbed one level would really reach a file.
  TempFolder::WriteBytes(Path(L"secret.txt"), "secret");
  Qarno::DiskArchive* direct = static_cast<Qarno::DiskArchive*>(disk);
  // Covers both slashes, a drive, a leading slash, a name that resolves to the archive folder
  // itself, and a colon inside a name.
  for (const wchar_t* name : {L"..\\secret.txt", L"../secret.txt", L"..\\..\\secret.txt", L"c:\\x.txt",
                              L"\\secret.txt", L"sub\\..", L"x:y"}) {
    const size_t before = mLog.Count(L"[RM] Refused resource name outside the archive : ", 2);
    EXPECT_EQ(direct->OpenStream(name), nullptr) << name;
    EXPECT_FALSE(direct->WriteResource(name, "x", 1, Qarno::MD5Code())) << name;
    EXPECT_FALSE(direct->HasResource(name)) << name;
    EXPECT_FALSE(direct->RemoveResource(name)) << name;
    // At least one logged refusal for each of the four calls. The count is compared with the one
    // before, as the log keeps growing through the loop.
    EXPECT_GE(mLog.Count(L"[RM] Refused resource name outside the archive : ", 2), before + 4) << name;
  }
  EXPECT_EQ(TempFolder::ReadBytes(Path(L"secret.txt")), "secret");
  EXPECT_FALSE(mManager->HasResource(L"..\\secret.txt")) << "nor through the manager";
  // Unlike a name that ends in .., this one still has a file name after sub and .. cancel out.
  EXPECT_TRUE(direct->WriteResource(L"sub\\..\\fine.txt", "f", 1, Qarno::MD5Code())) << "resolved inside";
  // The first .. cancels a, and the second has nothing left to climb and is dropped, which gives
  // fine2.txt in the root. A name that starts with .. is refused instead.
  EXPECT_TRUE(direct->WriteResource(L"a\\..\\..\\fine2.txt", "g", 1, Qarno::MD5Code())) << "cut at the root";
  EXPECT_EQ(TempFolder::ReadBytes(Path(L"root\\fine.txt")), "f");
  EXPECT_EQ(TempFolder::ReadBytes(Path(L"root\\fine2.txt")), "g");
}

TEST_F(Archives, InfoGivesTheFileDigestOrTheManifestsAndCodeNamesMapThroughIt) {
  IDataArchive* disk = OpenWithBase();
  _dword size = 0;
  Qarno::MD5Code digest;
  ASSERT_TRUE(disk->GetResourceInfo(L"both.txt", size, digest));
  EXPECT_EQ(size, 9u);
  // Without a manifest the digest is worked out from the file's contents.
  EXPECT_EQ(digest, DigestOf("root both"));
  IDataStream* stream = disk->OpenStream(L"both.txt");
  Qarno::MD5Code zero;
  EXPECT_EQ(stream->GetDigest(digest), zero) << "a disk stream has no digest";
  EXPECT_EQ(stream->GetBuffer(), nullptr);
  // The stream is released before its archive is closed.
  mManager->ReleaseStream(stream);
  mManager->CloseArchive(disk);

  // A binary manifest, packed: one entry for "both.txt" with its stored digest.
  const Qarno::MD5Code stored(1, 2, 3, 4);
  std::string m("ZOC1", 4);
  auto u32 = [&](_dword v) { m.append((const char*) &v, 4); };
  u32(1), u32(9);
  // The capital differs from the name asked for below, so the lookup in the manifest has to ignore
  // case.
  const std::wstring name = L"Both.txt";
  // The length counts characters, while the next append counts bytes, two for each wchar_t on
  // Windows; no end mark is stored.
  u32((_dword) name.size());
  m.append((const char*) name.data(), 2 * name.size());
  m.append((const char*) &stored, 16);
  u32(9), u32(0xFFFFFFFF), u32(0);
  Buffer manifest;
  manifest.Assign(m.data(), (_dword) m.size(), true);
  // The archive receives the manifest in packed form and has to unpack it itself.
  ASSERT_TRUE(Qarno::Compression::Compress(manifest, true));
  disk = mManager->OpenDiskArchive(L"", Path(L"root").c_str(), Path(L"base").c_str(), &manifest);
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->GetVersion(), 9u);
  ASSERT_TRUE(disk->GetResourceInfo(L"both.txt", size, digest));
  // 1, 2, 3, 4 is not the digest of the file's contents, so it can only come from the manifest.
  EXPECT_EQ(digest, stored);
  wchar_t scratch[64];
  std::wstring code = L"<" + std::wstring(Qarno::MD5Code::FromName(scratch, L"both.txt", L"").ToText().GetData());
  // The code name is "<" and the digest of the name as text. It does not exist on disk; the
  // manifest leads from it to both.txt.
  EXPECT_EQ(LoadFrom(disk, code), "root both");
}

TEST_F(Archives, MemoryArchivesKeepKeyedNamesAndSaveAnImageThatLoadsBack) {
  // With the key lua a name without that ending gets it: a is kept as a.lua, while Dir/B.lua gains
  // no second one.
  IDataArchive* mem = mManager->CreateMemArchive(L"scripts", L"lua");
  ASSERT_TRUE(Write(mem, L"a", "alpha"));
  ASSERT_TRUE(Write(mem, L"Dir/B.lua", "beta"));
  ASSERT_TRUE(Write(mem, L"empty", ""));
  EXPECT_TRUE(mem->HasResource(L"A.LUA"));
  EXPECT_TRUE(mem->HasResource(L"dir\\b"));
  IDataStream* stream = mem->OpenStream(L"a");
  // The stream's name is the archive's name and the name as asked for, without the added ending.
  EXPECT_EQ(std::wstring(stream->GetName().GetData()), L"scripts\\a");
  ASSERT_TRUE(Write(mem, L"a", "replaced"));
  // The stream was opened before the write. Replacing a resource gives it a new block, so an open
  // reader still sees the old bytes.
  EXPECT_EQ(ReadAndRelease(mManager, stream), "alpha") << "a stream keeps its block";
  // Static because a lambda without captures can reach nothing else of this block. It returns
  // false to go on to the next resource.
  static std::vector<std::wstring> names;
  names.clear();
  EXPECT_EQ(mem->EnumResources([](const wchar_t* n, _dword, _dword) { return names.push_back(n), false; }, 0, 0), 3u);
  // a was written first but comes last: replacing it moved it to the end.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"dir\\b.lua", L"empty.lua", L"a.lua"}));

  Buffer image;
  mem->SaveImage(image);
  ASSERT_TRUE(Qarno::Compression::IsCompressed(image.GetBuffer(), image.GetSize()));
  Buffer plain;
  // A second buffer is unpacked, since image is loaded in its packed form further down.
  plain.Assign(image.GetBuffer(), image.GetSize(), true);
  ASSERT_TRUE(Qarno::Compression::Decompress(plain));
  std::string records((const char*) plain.GetBuffer(), plain.GetSize());
  std::string expected;
  auto record = [&](const std::wstring& n, const std::string& data) { AppendImageRecord(expected, n, data); };
  record(L"dir\\b.lua", "beta");
  record(L"a.lua", "replaced");
  EXPECT_EQ(records, expected) << "records in order, empty resources left out";

  IDataArchive* loaded = mManager->OpenMemArchive(L"", L"lua", image.GetBuffer(), image.GetSize());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(mLog.Count(L"[RM] Open memory archive successful : , lua"), 1u);
  EXPECT_EQ(LoadFrom(loaded, L"dir\\b"), "beta");
  _dword size;
  Qarno::MD5Code digest, zero;
  ASSERT_TRUE(loaded->GetResourceInfo(L"a", size, digest));
  EXPECT_EQ(size, 8u);
  // The image gives no digest for its entries, so a loaded resource reports zero.
  EXPECT_EQ(digest, zero);
  Buffer none;
  mManager->CreateMemArchive(L"", L"")->SaveImage(none);
  // An archive without resources saves no image at all, and the next line shows that a null image
  // opens again.
  EXPECT_EQ(none.GetBuffer(), nullptr);
  EXPECT_NE(mManager->OpenMemArchive(L"", L"", nullptr, 0), nullptr);

  // A hash pack saves its image under code names.
  IDataArchive* pack = mManager->CreateHashArchive(L"", Path(L"p.pak").c_str(), 64);
  ASSERT_TRUE(Write(pack, L"x", "ex"));
  pack->SaveImage(image);
  IDataArchive* fromPack = mManager->OpenMemArchive(L"", L"", image.GetBuffer(), image.GetSize());
  static std::wstring first;
  // Returning true stops the walk at the first name; the pack has just one resource.
  fromPack->EnumResources([](const wchar_t* n, _dword, _dword) { return first = n, true; }, 0, 0);
  EXPECT_EQ(LoadFrom(fromPack, first), "ex");
  EXPECT_EQ(first[0], L'<');
}

TEST_F(Archives, MemoryStreamsSizeThemselvesAndDecompressWhenAsked) {
  IDataStream* empty = mManager->CreateMemStream(L"e", 0, Qarno::MD5Code());
  Buffer out;
  EXPECT_FALSE(empty->ReadAll(out, false)) << "no block yet";
  // The first write into a stream of size 0 sets the size. After that it is fixed: four bytes no
  // longer fit into three.
  EXPECT_TRUE(empty->Write("abc", 3, 0));
  EXPECT_EQ(empty->GetSize(), 3u);
  EXPECT_FALSE(empty->Write("abcd", 4, 0));
  // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, which a simple comparison of the end with the size 3
  // would let through.
  EXPECT_FALSE(empty->Read(&out, 2, 0xFFFFFFFFu)) << "no wrap";
  mManager->ReleaseStream(empty);

  Buffer text;
  const std::string plain(300, 'q');
  text.Assign(plain.data(), (_dword) plain.size(), true);
  IDataStream* stream = mManager->CreateMemStream(L"c", 0, Qarno::MD5Code());
  // The original bytes are kept in plain for the comparison, and the size checks below use text as
  // this call leaves it.
  ASSERT_TRUE(stream->WriteAll(text, true));
  EXPECT_TRUE(stream->IsCompressed());
  EXPECT_EQ(stream->GetSize(), text.GetSize());
  ASSERT_TRUE(stream->ReadAll(out, true));
  EXPECT_EQ(std::string((const char*) out.GetBuffer(), out.GetSize()), plain);
  // Without unpacking, the stored form comes back, so its size is compared instead of its
  // contents.
  ASSERT_TRUE(stream->ReadAll(out, false));
  EXPECT_EQ(out.GetSize(), text.GetSize());
  mManager->ReleaseStream(stream);
}

}  // namespace
