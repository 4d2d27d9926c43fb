// The hash pack file: header and records byte for byte, file lengths after
// writes, overwrites and removals, free-chunk reuse and joining, a base
// pack under a writable pack (tombstones), the closing flag, the pack key.
#include "Storage/StorageTestSupport.h"

#include <thread>

#include "Common/Compression.h"
#include "Platform/MainThread.h"

using namespace QarnoTest;
using Qarno::IDataArchive;
using Qarno::PackItem;
using Qarno::_dword;

namespace {

// Tests compare raw file bytes as well as answers through the interface. The layout they rely on
// is a 40-byte header, then 72 bytes for each record, then the chunks; with 64 records the first
// chunk starts at 40 + 72 * 64 = 4648.
class HashPack : public StorageTest {
 protected:
  std::string File(const std::wstring& name) { return TempFolder::ReadBytes(Path(name)); }
  IDataArchive* Create(const std::wstring& name, _dword items = 64) {
    return mManager->CreateHashArchive(L"", Path(name).c_str(), items);
  }
  // The caller's pointer is replaced through the reference, so the checks that follow talk to an
  // archive built from the bytes on disk and not from tables left in memory.
  IDataArchive* Reopen(IDataArchive*& archive, const std::wstring& name, bool writable = true) {
    mManager->CloseArchive(archive);
    return archive = mManager->OpenHashArchive(L"", Path(name).c_str(), writable, 0, 0);
  }
  // Length of the chunk of a resource named `name` with n data bytes.
  static _dword ChunkOf(const std::wstring& name, size_t n) { return (_dword) (16 + 2 * name.size() + n); }
};

// The record count is held between 64 and 65536: 10 is raised, 100000 is lowered and 200 is kept.
// All rounds use one file name, so the last one, 40 + 72 * 200 = 14440 bytes, also shows that
// creating a pack cuts down a longer file already there.
TEST_F(HashPack, CreateWritesTheHeaderAndAClampedTableOfUnusedRecords) {
  for (auto [asked, kept] : {std::pair<_dword, _dword>{10, 64}, {100000, 65536}, {200, 200}}) {
    IDataArchive* pack = Create(L"p.pak", asked);
    ASSERT_NE(pack, nullptr);
    mManager->CloseArchive(pack);
    std::string file = File(L"p.pak");
    ASSERT_EQ(file.size(), 40 + 72 * (size_t) kept) << asked;
    // The length is given because the magic ends in a zero byte, which a plain string literal
    // would drop.
    EXPECT_EQ(file.substr(0, 4), std::string("PSH\0", 4));
    EXPECT_EQ(Word(file, 4), 1u);
    EXPECT_EQ(Word(file, 8), 0u);
    EXPECT_EQ(file.substr(12, 24), std::string(24, '\0')) << "a created pack keeps the flag clear";
    EXPECT_EQ(Word(file, 36), kept);
    EXPECT_EQ(CountRecords(file, Qarno::_CHUNK_NOT_CODE), (int) kept);
  }
  EXPECT_EQ(mLog.Count(L"[RM] Create hash archive successful : " + Path(L"p.pak") + L" => "), 3u);
}

// Names are matched without regard to case or slash direction: what is written as Art\A.png is
// found as art/a.PNG, and its record and chunk hold the form art\a.png.
TEST_F(HashPack, ResourcesWrittenReadBackAfterReopeningWithTheirRecordAndChunk) {
  IDataArchive* pack = Create(L"p.pak");
  const std::string a = Pattern(1000, 1), b = Pattern(20, 2), c = Pattern(0, 3);
  ASSERT_TRUE(Write(pack, L"Art\\A.png", a));
  ASSERT_TRUE(Write(pack, L"b.txt", b));
  ASSERT_TRUE(Write(pack, L"empty", c));
  const size_t table = 40 + 72 * 64;
  // A chunk is 16 bytes of header, the name at two bytes a letter without a terminator, then the
  // data. Here that is 16 + 18 + 1000 = 1034, 16 + 10 + 20 = 46 and 16 + 10 + 0 = 26, so an empty
  // resource still takes a chunk.
  EXPECT_EQ(File(L"p.pak").size(), table + ChunkOf(L"art\\a.png", 1000) + ChunkOf(L"b.txt", 20) + ChunkOf(L"empty", 0));

  Reopen(pack, L"p.pak", false);
  ASSERT_NE(pack, nullptr);
  EXPECT_TRUE(pack->IsReadOnly());
  EXPECT_EQ(LoadFrom(pack, L"art/a.PNG"), a);
  EXPECT_EQ(LoadFrom(pack, L"b.txt"), b);
  _dword size = 0;
  Qarno::MD5Code digest;
  ASSERT_TRUE(pack->GetResourceInfo(L"B.TXT", size, digest));
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(digest, DigestOf(b));
  EXPECT_FALSE(Write(pack, L"c", a)) << "a read-only pack has no writable table";

  // The first record and its chunk, byte for byte.
  std::string file = File(L"p.pak");
  PackItem r = RecordOf(file, 0);
  EXPECT_EQ(r.mMagicCode, Qarno::_CHUNK_USE_CODE);
  EXPECT_EQ(r.mChunkOffset, table);
  EXPECT_EQ(r.mChunkLength, ChunkOf(L"art\\a.png", 1000));
  EXPECT_EQ(r.mNameOffset, table + 16);
  EXPECT_EQ(r.mNameLength, 18u);
  EXPECT_EQ(r.mDataOffset, table + 16 + 18);
  EXPECT_EQ(r.mDataSize, 1000u);
  EXPECT_EQ(r.mFromBase, 0u);
  // The key has to fit in one byte and must not be 0, since XOR with 0 would leave the name
  // readable in the file.
  EXPECT_GE(r.mNameKey, 1u);
  EXPECT_LE(r.mNameKey, 255u);
  EXPECT_EQ(r.mDigest, DigestOf(a));
  wchar_t scratch[64];
  // The record's name code is computed from the lower-case name with backslashes, so a lookup must
  // bring a name into that form before it computes the code.
  Qarno::MD5Code code = Qarno::MD5Code::FromName(scratch, L"art\\a.png", L"");
  EXPECT_EQ(r.mNameCode[0], code.mCode[0]);
  EXPECT_EQ(r.mNameCode[2], code.mCode[2]);
  EXPECT_EQ(Word(file, table), Qarno::_CHUNK_USE_CODE);
  EXPECT_EQ(Word(file, table + 4), r.mChunkLength);
  EXPECT_EQ(Word(file, table + 12), 18u);
  std::string name = file.substr(table + 16, 18);
  // XOR with the same key byte undoes itself. What comes out is UTF-16 with the low byte first, 9
  // letters in 18 bytes.
  for (char& ch : name) ch ^= (char) r.mNameKey;
  EXPECT_EQ(name, std::string("a\0r\0t\0\\\0a\0.\0p\0n\0g\0", 18));
  EXPECT_EQ(file.substr(r.mDataOffset, 1000), a) << "data are stored plain without a pack key";

  // Enumeration by code names, which open the same resources.
  EXPECT_EQ(pack->EnumResources(nullptr, 0, 0), 3u);
  // The list is static because the callback is a lambda without captures, which can reach static
  // variables but no locals. It is cleared because its contents would outlive a repeated run of
  // the test.
  static std::vector<std::wstring> names;
  names.clear();
  auto stopAtSecond = [](const wchar_t* n, _dword, _dword) {
    names.push_back(n);
    return names.size() < 2;
  };
  // A callback that returns false ends the enumeration, and the result is then 0xFFFFFFFF instead
  // of a count.
  EXPECT_EQ(pack->EnumResources(stopAtSecond, 0, 0), 0xFFFFFFFFu);
  ASSERT_EQ(names.size(), 2u);
  // Enumeration gives "<" and the text of the name code, not the original name. Every lookup has
  // to accept this form too, as the next load does.
  EXPECT_EQ(names[0], L"<" + std::wstring(code.ToText().GetData()));
  EXPECT_EQ(LoadFrom(pack, names[0]), a);
  mManager->CloseArchive(pack);
}

// The growth of the file proves the order. Had the old item been freed first, its chunk of 16 + 2
// + 500 = 518 bytes would have fitted the new one exactly and the length would have stayed the
// same.
TEST_F(HashPack, OverwriteWritesTheNewItemBeforeFreeingTheOldOne) {
  IDataArchive* pack = Create(L"p.pak");
  const std::string first = Pattern(500, 1), second = Pattern(500, 2), third = Pattern(400, 3);
  ASSERT_TRUE(Write(pack, L"a", first));
  ASSERT_TRUE(Write(pack, L"z", Pattern(10, 9)));
  const size_t end = File(L"p.pak").size();
  ASSERT_TRUE(Write(pack, L"a", second));
  std::string file = File(L"p.pak");
  EXPECT_EQ(file.size(), end + ChunkOf(L"a", 500)) << "the new item goes to the end";
  EXPECT_EQ(CountRecords(file, Qarno::_CHUNK_USE_CODE), 2);
  // The last argument narrows the count to records that own a free chunk; unused records carry the
  // code 0 as well and would otherwise be counted with it.
  EXPECT_EQ(CountRecords(file, 0, true), 1) << "the old chunk is free";
  EXPECT_EQ(file.substr(40 + 72 * 64 + 18, 500), first) << "the old bytes stay until they are reused";
  EXPECT_EQ(LoadFrom(pack, L"a"), second);

  // A smaller item takes the front of the free chunk; the file keeps its length.
  ASSERT_TRUE(Write(pack, L"b", third));
  EXPECT_EQ(File(L"p.pak").size(), file.size());
  Reopen(pack, L"p.pak");
  EXPECT_EQ(LoadFrom(pack, L"a"), second);
  EXPECT_EQ(LoadFrom(pack, L"b"), third);
  EXPECT_EQ(pack->EnumResources(nullptr, 0, 0), 3u);
  mManager->CloseArchive(pack);
}

// Each chunk is 16 + 2 + 100 = 118 bytes. Removing d shortens the file by 118, a leaves a hole,
// and b joins it to one free chunk of 236. When c goes, the free space reaches the end of the file
// and all of it is cut, back to the bare table of 4648 bytes.
TEST_F(HashPack, RemovalsCutTheFileEndAndJoinNeighbouringFreeChunks) {
  IDataArchive* pack = Create(L"p.pak");
  for (const wchar_t* n : {L"a", L"b", L"c", L"d"}) ASSERT_TRUE(Write(pack, n, Pattern(100, n[0])));
  const size_t full = File(L"p.pak").size();
  ASSERT_TRUE(pack->RemoveResource(L"d"));
  EXPECT_EQ(File(L"p.pak").size(), full - ChunkOf(L"d", 100)) << "the last chunk is cut off";
  ASSERT_TRUE(pack->RemoveResource(L"a"));
  EXPECT_EQ(File(L"p.pak").size(), full - ChunkOf(L"d", 100)) << "a chunk in the middle stays";
  ASSERT_TRUE(pack->RemoveResource(L"b"));
  std::string file = File(L"p.pak");
  EXPECT_EQ(CountRecords(file, 0, true), 1) << "two neighbours become one free chunk";
  PackItem joined = RecordOf(file, 0);
  EXPECT_EQ(joined.mChunkOffset, 40u + 72 * 64);
  EXPECT_EQ(joined.mChunkLength, 2 * ChunkOf(L"a", 100));
  EXPECT_EQ(RecordOf(file, 1).mChunkOffset, 0u);
  EXPECT_EQ(RecordOf(file, 1).mMagicCode, 0u) << "the other record is unused (all zero)";
  EXPECT_FALSE(pack->RemoveResource(L"b"));
  ASSERT_TRUE(pack->RemoveResource(L"c"));
  EXPECT_EQ(File(L"p.pak").size(), 40u + 72 * 64) << "all free space at the end is cut";
  EXPECT_EQ(CountRecords(File(L"p.pak"), 0, true), 0);
  Reopen(pack, L"p.pak");
  EXPECT_EQ(pack->EnumResources(nullptr, 0, 0), 0u);
  mManager->CloseArchive(pack);
}

// Splitting a free chunk takes a second record for the rest. The chunk of r10 has 16 + 6 + 200 =
// 222 bytes and "small" needs 16 + 10 + 10 = 36, so 186 would be left over with no record to
// describe them. The write must find this out before it changes anything on disk.
TEST_F(HashPack, AFullTableRefusesAWriteWithoutCuttingAFreeChunk) {
  IDataArchive* pack = Create(L"p.pak");
  for (int i = 0; i < 64; i++) ASSERT_TRUE(Write(pack, L"r" + std::to_wstring(i), Pattern(200, i)));
  EXPECT_FALSE(Write(pack, L"one more", Pattern(10, 1))) << "no record left";
  ASSERT_TRUE(pack->RemoveResource(L"r10"));
  const std::string before = File(L"p.pak");
  EXPECT_FALSE(Write(pack, L"small", Pattern(10, 1))) << "the free chunk's own record is no unused one";
  EXPECT_EQ(File(L"p.pak"), before) << "nothing was cut or written";
  EXPECT_TRUE(Write(pack, L"r10", Pattern(200, 77))) << "an exact fit takes the free record itself";
  EXPECT_EQ(File(L"p.pak").size(), before.size());
  Reopen(pack, L"p.pak");
  EXPECT_EQ(LoadFrom(pack, L"r10"), Pattern(200, 77));
  EXPECT_EQ(LoadFrom(pack, L"r11"), Pattern(200, 11));
  mManager->CloseArchive(pack);
}

// A removal cannot touch the base pack, so it is noted as a record with the delete code in the
// writable pack above it. A lookup prefers a live record of the upper pack, then obeys the
// tombstone, and only then falls through to the base.
TEST_F(HashPack, BaseResourcesAreHiddenByTombstonesOfTheWritablePack) {
  IDataArchive* base = Create(L"base.pak");
  ASSERT_TRUE(Write(base, L"x", Pattern(50, 1)));
  ASSERT_TRUE(Write(base, L"y", Pattern(60, 2)));
  ASSERT_TRUE(Write(base, L"w", Pattern(70, 3)));
  mManager->CloseArchive(base);
  const std::string baseFile = File(L"base.pak");

  IDataArchive* pack =
      mManager->CreateHashArchive(L"", Path(L"top.pak").c_str(), Path(L"base.pak").c_str(), 64, 0, 0);
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(LoadFrom(pack, L"x"), Pattern(50, 1));
  ASSERT_TRUE(pack->RemoveResource(L"x"));
  EXPECT_FALSE(pack->HasResource(L"x"));
  EXPECT_EQ(CountRecords(File(L"top.pak"), Qarno::_CHUNK_DEL_CODE), 1);
  ASSERT_TRUE(Write(pack, L"w", Pattern(70, 33))) << "overwriting a base resource";
  mManager->CloseArchive(pack);
  EXPECT_EQ(File(L"base.pak"), baseFile) << "the base pack is never written";

  auto open = [&] {
    return mManager->OpenHashArchive(L"", Path(L"top.pak").c_str(), Path(L"base.pak").c_str(), 0, 0, 0, 0);
  };
  // Opening again after each change checks that the tombstone was stored and not merely remembered
  // by the open archive.
  pack = open();
  ASSERT_NE(pack, nullptr);
  EXPECT_FALSE(pack->HasResource(L"x"));
  EXPECT_EQ(LoadFrom(pack, L"y"), Pattern(60, 2));
  EXPECT_EQ(LoadFrom(pack, L"w"), Pattern(70, 33)) << "the newer record wins over the base";
  ASSERT_TRUE(Write(pack, L"x", Pattern(80, 4)));
  mManager->CloseArchive(pack);

  // The tombstone stays, yet hides only the base resource, not the newer one.
  pack = open();
  EXPECT_EQ(LoadFrom(pack, L"x"), Pattern(80, 4));
  // These are x, y and w, each counted once although x and w lie in both packs.
  EXPECT_EQ(pack->EnumResources(nullptr, 0, 0), 3u);
  // This takes away only the newer record; the older tombstone is what keeps the base's x from
  // showing through again.
  ASSERT_TRUE(pack->RemoveResource(L"x"));
  EXPECT_FALSE(pack->HasResource(L"x")) << "the base stays hidden";
  mManager->CloseArchive(pack);
  pack = open();
  EXPECT_FALSE(pack->HasResource(L"x"));
  mManager->CloseArchive(pack);

  IDataArchive* readOnly = mManager->OpenHashArchive(L"", Path(L"base.pak").c_str(), false, 0, 0);
  EXPECT_FALSE(readOnly->RemoveResource(L"y")) << "no writable pack for the tombstone";
  EXPECT_TRUE(readOnly->HasResource(L"y")) << "a failed removal hides nothing";
  mManager->CloseArchive(readOnly);
}

// The flag fills 24 bytes from offset 12. Closing a pack that was opened writable puts the magic
// and 20 zero bytes there, while a pack closed after its creation still has zeros. The version is
// a separate word at offset 8.
TEST_F(HashPack, AWritableOpenSetsTheClosingFlagAndTheVersionIsStored) {
  IDataArchive* pack = Create(L"p.pak");
  pack->SetVersion(7);
  mManager->CloseArchive(pack);
  EXPECT_EQ(Word(File(L"p.pak"), 8), 7u);
  EXPECT_EQ(Word(File(L"p.pak"), 12), 0u);
  Reopen(pack, L"p.pak");
  EXPECT_EQ(pack->GetVersion(), 7u);
  EXPECT_EQ(Word(File(L"p.pak"), 12), 0u) << "cleared while open";
  mManager->CloseArchive(pack);
  std::string file = File(L"p.pak");
  EXPECT_EQ(file.substr(12, 24), std::string("PSH\0", 4) + std::string(20, '\0'));
  Reopen(pack, L"p.pak", false);
  mManager->CloseArchive(pack);
  EXPECT_EQ(File(L"p.pak"), file) << "a read-only open changes nothing";
}

TEST_F(HashPack, WithAPackKeyDataAreScrambledAndRangesReadLikeTheWhole) {
  mManager->SetPackKey(L"secret");
  IDataArchive* pack = Create(L"p.pak");
  const std::string bytes = Pattern(1001, 5);
  ASSERT_TRUE(Write(pack, L"k", bytes));
  Qarno::IDataStream* stream = pack->OpenStream(L"k");
  ASSERT_NE(stream, nullptr);
  std::string halves(1001, '\0');
  // The two ranges, 333 + 668 = 1001 bytes, meet at an odd offset. A read that starts there must
  // unscramble according to its position in the resource, not as if its first byte were the
  // resource's first.
  ASSERT_TRUE(stream->Read(&halves[0], 333, 0));
  ASSERT_TRUE(stream->Read(&halves[333], 668, 333));
  EXPECT_EQ(halves, bytes);
  EXPECT_EQ(ReadAndRelease(mManager, stream), bytes);
  const std::string file = File(L"p.pak");
  EXPECT_EQ(file.find(bytes.substr(0, 64)), std::string::npos) << "the stored bytes are scrambled";
  // The key belongs to the manager and not to the pack, so a change takes effect on a pack that is
  // already open.
  mManager->SetPackKey(L"");
  EXPECT_NE(LoadFrom(pack, L"k"), bytes);
  mManager->CloseArchive(pack);
}

TEST_F(HashPack, StreamBoundsDoNotWrapAndTwoStreamsReadAlternately) {
  IDataArchive* pack = Create(L"p.pak");
  ASSERT_TRUE(Write(pack, L"a", Pattern(100, 1)));
  ASSERT_TRUE(Write(pack, L"b", Pattern(100, 2)));
  Qarno::IDataStream* a = pack->OpenStream(L"a");
  Qarno::IDataStream* b = pack->OpenStream(L"b");
  char x[16], y[16];
  // Both streams share one pack, so a read may not rely on where the previous one left the file.
  // The last step starts at 96 and reads the remaining 4 bytes.
  for (_dword at = 0; at < 100; at += 16) {
    _dword n = at + 16 <= 100 ? 16 : 100 - at;
    ASSERT_TRUE(a->Read(x, n, at));
    ASSERT_TRUE(b->Read(y, n, at));
    EXPECT_EQ(std::string(x, n), Pattern(100, 1).substr(at, n));
    EXPECT_EQ(std::string(y, n), Pattern(100, 2).substr(at, n));
  }
  EXPECT_FALSE(a->Read(x, 1, 100));
  EXPECT_FALSE(a->Read(x, 16, 0xFFFFFFF8u)) << "offset + size wraps to 8";
  EXPECT_FALSE(a->Write(x, 16, 0xFFFFFFF8u));
  // Here the sum wraps to 4, which would pass a plain test against the size of 100. The refusal
  // must come before any copying, because x holds only 16 bytes.
  EXPECT_FALSE(a->Read(x, 0xFFFFFFF0u, 20));
  mManager->ReleaseStream(a);
  mManager->ReleaseStream(b);
  mManager->CloseArchive(pack);
}

TEST_F(HashPack, StreamsOfOnePackReadFromTwoThreadsUnderTheStorageLock) {
  IDataArchive* pack = Create(L"p.pak");
  ASSERT_TRUE(Write(pack, L"a", Pattern(4096, 1)));
  ASSERT_TRUE(Write(pack, L"b", Pattern(4096, 2)));
  Qarno::IDataStream* streams[2] = {pack->OpenStream(L"a"), pack->OpenStream(L"b")};
  // Each thread writes only its own counter, and both are read after the joins, so they need no
  // atomics.
  int wrong[2] = {0, 0};
  auto reader = [&](int k) {
    const std::string expected = Pattern(4096, k + 1);
    char piece[256];
    for (int round = 0; round < 400; round++) {
      // The offset returns to 0 after 16 pieces, so 400 rounds read each resource 25 times.
      _dword at = (_dword) ((round * 256) % 4096);
      if (!streams[k]->Read(piece, 256, at) || std::string(piece, 256) != expected.substr(at, 256)) wrong[k]++;
    }
  };
  std::thread first(reader, 0), second(reader, 1);
  first.join();
  second.join();
  EXPECT_EQ(wrong[0] + wrong[1], 0);
  mManager->ReleaseStream(streams[0]);
  mManager->ReleaseStream(streams[1]);
  mManager->CloseArchive(pack);
}

// The launcher's preload road: a source pack read-only, a destination pack
// writable, every resource copied by the enumeration callback, both closed
// and the manager released.
struct PreloadCopy {
  // The two archives travel as addresses in the 32-bit user words, so this works only where a
  // pointer fits in 32 bits.
  static bool Each(const wchar_t* name, _dword user1, _dword user2) {
    IDataArchive* source = (IDataArchive*) (uintptr_t) user1;
    IDataArchive* destination = (IDataArchive*) (uintptr_t) user2;
    Qarno::IDataStream* stream = source->OpenStream(name);
    Qarno::Buffer bytes;
    Qarno::MD5Code digest;
    if (stream != nullptr && stream->ReadAll(bytes, true)) {
      // The digest is taken over from the source's record and not computed from the unpacked
      // bytes.
      stream->GetDigest(digest);
      destination->WriteResource(name, bytes.GetBuffer(), bytes.GetSize(), digest);
    }
    // The release stands outside the condition so that a stream whose read failed is given back
    // too; the manager reports on leaked streams at the end.
    Qarno::GetResourceManager()->ReleaseStream(stream);
    return true;
  }
};

TEST_F(HashPack, ThePreloadRoadCopiesOnePackIntoAnother) {
  IDataArchive* made = Create(L"source.pak");
  Qarno::Buffer packed;
  packed.Assign(Pattern(5000, 1).data(), 5000, true);
  ASSERT_TRUE(Qarno::Compression::Compress(packed, false));
  // The digest is that of "a" and not of the stored bytes, so the check at the end can tell a
  // digest carried along from one computed anew.
  ASSERT_TRUE(made->WriteResource(L"ui\\a.png", packed.GetBuffer(), packed.GetSize(), DigestOf("a")));
  ASSERT_TRUE(Write(made, L"b.txt", "bee"));
  mManager->CloseArchive(made);
  made = Create(L"data\\preload.pak");
  mManager->CloseArchive(made);

  // With the check on and this thread named as the main one, each load in the callback is logged.
  // Both settings are global and are put back before anything else is loaded.
  Qarno::GetEngine()->mCheckMainThreadIO = 1;
  Qarno::Platform::SetMainThreadId(::GetCurrentThreadId());
  IDataArchive* source = mManager->OpenHashArchive(L"", Path(L"source.pak").c_str(), false, 0, 0);
  IDataArchive* destination =
      mManager->OpenHashArchive(Path(L"data").c_str(), Path(L"data\\preload.pak").c_str(), true, 0, 0);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(source->EnumResources(&PreloadCopy::Each, (_dword) (uintptr_t) source, (_dword) (uintptr_t) destination),
            2u);
  Qarno::GetEngine()->mCheckMainThreadIO = 0;
  Qarno::Platform::SetMainThreadId(0);
  EXPECT_EQ(mLog.Count(L"[RM] Load resource in main thread : <"), 2u);
  mManager->CloseArchive(source);
  mManager->CloseArchive(destination);
  // Releasing the manager writes the line about stream leaks, so the log is checked after it and
  // before a new manager takes its place.
  mManager->Release();
  mManager = nullptr;
  EXPECT_EQ(mLog.Count(L"[RD] Congratulations! No data stream leaks!"), 1u);

  mManager = new Qarno::ResourceManager();
  IDataArchive* copy = mManager->OpenHashArchive(L"", Path(L"data\\preload.pak").c_str(), false, 0, 0);
  // The callback wrote this resource under its code name, yet its real name finds it, because both
  // lead to the same name code.
  EXPECT_EQ(LoadFrom(copy, L"UI/A.png"), Pattern(5000, 1)) << "stored unpacked";
  Qarno::MD5Code digest;
  _dword size;
  ASSERT_TRUE(copy->GetResourceInfo(L"ui\\a.png", size, digest));
  EXPECT_EQ(digest, DigestOf("a"));
  EXPECT_EQ(LoadFrom(copy, L"b.txt"), "bee");
}

}  // namespace
