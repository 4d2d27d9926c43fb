// Damaged input: a table of hash pack headers, records and free lists, and
// of archive images (truncations, flipped bytes, huge counts). Each opens
// to a clean false with one logged line of its own, and the file on disk
// is left exactly as it was.
#include "Storage/StorageTestSupport.h"

#include <functional>

#include "Common/Compression.h"

using namespace QarnoTest;
using Qarno::IDataArchive;
using Qarno::PackItem;
using Qarno::_dword;

namespace {

void PutWord(std::string& file, size_t at, _dword value) { memcpy(&file[at], &value, 4); }

void PutRecord(std::string& file, _dword index, PackItem item) {
  Qarno::ScrambleBytes(&item, 72, Qarno::RecordKeyByte(72 * index));
  memcpy(&file[40 + 72 * (size_t) index], &item, 72);
}

// Changes one field of a record in place.
std::function<void(std::string&)> EditRecord(_dword index, std::function<void(PackItem&)> edit) {
  return [=](std::string& file) {
    PackItem r = RecordOf(file, index);
    edit(r);
    PutRecord(file, index, r);
  };
}

std::function<void(std::string&)> Truncate(size_t n) {
  return [=](std::string& file) { file.resize(n); };
}

struct Case {
  const char* label;
  std::function<void(std::string&)> damage;
  const wchar_t* line;           // the one failure line expected (its start)
  const wchar_t* tail = nullptr;  // when given, the line is line + path + tail
};

class Corruption : public StorageTest {
 protected:
  // A pack with three resources, a tombstone-free writable table and one
  // free chunk between two items.
  std::string GoodPack() {
    IDataArchive* pack = mManager->CreateHashArchive(L"", Path(L"good.pak").c_str(), 64);
    for (const wchar_t* n : {L"a", L"b", L"c", L"d"}) Write(pack, n, Pattern(300, n[0]));
    pack->RemoveResource(L"b");
    mManager->CloseArchive(pack);
    return TempFolder::ReadBytes(Path(L"good.pak"));
  }
  // Opens the pack alone (not through the manager), as asked.
  bool OpenPack(const std::wstring& path, bool writable) {
    Qarno::HashArchive pack(mManager->GetLock(), L"");
    return pack.Open(path.c_str(), writable, 0, 0);
  }
};

TEST_F(Corruption, DamagedHashPacksFailCleanlyWithOneLineAndStayUnchanged) {
  const std::string good = GoodPack();
  ASSERT_EQ(CountRecords(good, 0, true), 1);
  ASSERT_TRUE(OpenPack(Path(L"good.pak"), true));
  const size_t table = 40 + 72 * 64;
  const PackItem a = RecordOf(good, 0);
  const Case cases[] = {
      {"empty file", Truncate(0), L"[RM] Can't read file token: "},
      {"cut in the token", Truncate(7), L"[RM] Can't read file token: "},
      {"cut in the version", Truncate(10), L"[RM] Read version failed: "},
      {"cut in the reserved bytes", Truncate(30), L"[RM] Read reserved failed: "},
      {"cut in the count", Truncate(38), L"[RM] Read max file item count failed: "},
      // A table that does not lie in the file is refused before it is
      // allocated (a header's count alone must not cost 4.5 MiB), as a
      // table that cannot be read.
      {"cut in the table", Truncate(40 + 72 * 10 + 5), L"[RM] Read file items failed: "},
      {"cut before the chunks", Truncate(table), L"[RM] Item record error: "},
      {"cut in the last chunk", Truncate(good.size() - 1), L"[RM] Item record error: "},
      {"magic flipped", [](std::string& f) { f[1] ^= 0x20; }, L"[RM] Magic error: "},
      {"format number 2", [](std::string& f) { PutWord(f, 4, 2); }, L"[RM] Magic error: "},
      {"count 63", [](std::string& f) { PutWord(f, 36, 63); }, L"[RM] Max file item count error: ", L" 0x3f"},
      {"count 65537", [](std::string& f) { PutWord(f, 36, 65537); }, L"[RM] Max file item count error: ",
       L" 0x10001"},
      {"huge count", [](std::string& f) { PutWord(f, 36, 0xFFFFFFFF); }, L"[RM] Max file item count error: ",
       L" 0xffffffff"},
      {"count larger than the table", [](std::string& f) { PutWord(f, 36, 4000); }, L"[RM] Read file items failed: "},
      {"count 65536 in a small file", [](std::string& f) { PutWord(f, 36, 65536); }, L"[RM] Read file items failed: "},
      {"chunk past the end", EditRecord(0, [](PackItem& r) { r.mChunkOffset = 0x7FFFFF00; }),
       L"[RM] Item record error: "},
      {"chunk length wraps", EditRecord(0, [](PackItem& r) { r.mChunkLength = 0xFFFFFFF0; }),
       L"[RM] Item record error: "},
      {"chunk inside the table", EditRecord(0, [](PackItem& r) { r.mChunkOffset = 40; }), L"[RM] Item record error: "},
      {"odd name length", EditRecord(0, [](PackItem& r) { r.mNameLength = 3; }), L"[RM] Item record error: "},
      {"huge name length", EditRecord(0, [](PackItem& r) { r.mNameLength = 0xFFFFFFFE; }), L"[RM] Item record error: "},
      {"data outside its chunk", EditRecord(0, [](PackItem& r) { r.mDataSize += 8; }), L"[RM] Item record error: "},
      {"data offset moved", EditRecord(0, [](PackItem& r) { r.mDataOffset -= 2; }), L"[RM] Item record error: "},
      {"a resource without a chunk", EditRecord(0, [](PackItem& r) { r.mChunkOffset = 0; }),
       L"[RM] Item record error: "},
      {"two items on one chunk", EditRecord(2, [a](PackItem& r) { r = a; }), L"[RM] Item chunks overlap: "},
  };
  for (const Case& c : cases) {
    for (bool writable : {true, false}) {
      std::string bad = good;
      c.damage(bad);
      const std::wstring path = Path(L"bad.pak");
      TempFolder::WriteBytes(path, bad);
      const size_t errors = mLog.error.lines.size();
      EXPECT_FALSE(OpenPack(path, writable)) << c.label;
      ASSERT_EQ(mLog.error.lines.size(), errors + 1) << c.label;
      const std::wstring& got = mLog.error.lines.back();
      if (c.tail != nullptr)
        EXPECT_EQ(got, c.line + path + c.tail) << c.label;
      else
        EXPECT_EQ(got.rfind(c.line, 0), 0u) << c.label << ": " << std::string(got.begin(), got.end());
      EXPECT_EQ(TempFolder::ReadBytes(path), bad) << c.label << ": the file is unchanged";
    }
  }
  // An unknown magic is only traced, and the record ignored.
  std::string odd = good;
  EditRecord(3, [](PackItem& r) { r.mMagicCode = 0x11111111; r.mChunkOffset = 5; })(odd);
  TempFolder::WriteBytes(Path(L"odd.pak"), odd);
  ASSERT_TRUE(OpenPack(Path(L"odd.pak"), false));
  EXPECT_EQ(mLog.Count(L"[RM] Invalid magic code 0x11111111, offset 0xd8"), 1u);
  // Through the manager the failure also names the archive.
  EXPECT_EQ(mManager->OpenHashArchive(L"x", Path(L"bad.pak").c_str(), true, 0, 0), nullptr);
  EXPECT_EQ(mLog.Count(L"[RM] Open hash archive failed : " + Path(L"bad.pak") + L" => x", 2), 1u);
  EXPECT_EQ(mManager->GetArchiveCount(), 0u);
}

// A free record is a hint for the allocator, which an unfinished or failed
// write may leave stale: past the end, over an item, over another free
// chunk. Such a pack opens with the hint dropped (a trace line); its items
// read back, and the bytes it claimed are free again where no item holds them.
TEST_F(Corruption, StaleFreeRecordsAreDroppedAndTheSpaceFoundAgain) {
  const std::string good = GoodPack();
  const PackItem a = RecordOf(good, 0), freeB = RecordOf(good, 1);
  const Case cases[] = {
      {"free chunk past the end", EditRecord(1, [](PackItem& r) { r.mChunkLength = 0x10000; }), L""},
      {"free chunk over an item", EditRecord(1, [a](PackItem& r) { r.mChunkLength = a.mChunkLength * 2; }), L""},
      {"two free records on one chunk", EditRecord(4, [freeB](PackItem& r) { r = freeB; }), L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string hinted = good;
    c.damage(hinted);
    const std::wstring path = Path(L"hinted.pak");
    TempFolder::WriteBytes(path, hinted);
    const size_t errors = mLog.error.lines.size();
    EXPECT_TRUE(OpenPack(path, false));
    EXPECT_EQ(TempFolder::ReadBytes(path), hinted) << "a read-only open changes nothing";
    EXPECT_EQ(mLog.error.lines.size(), errors) << "no error";
    EXPECT_GE(mLog.Count(L"[RM] Stale free chunk record: " + path + L" 0x"), 1u);
    IDataArchive* pack = mManager->OpenHashArchive(L"", path.c_str(), true, 0, 0);
    ASSERT_NE(pack, nullptr);
    for (const wchar_t* n : {L"a", L"c", L"d"}) EXPECT_EQ(LoadFrom(pack, n), Pattern(300, n[0])) << n[0];
    // b's old chunk takes a resource of its size again.
    ASSERT_TRUE(Write(pack, L"e", Pattern(300, 'e')));
    EXPECT_EQ(TempFolder::ReadBytes(path).size(), good.size());
    mManager->CloseArchive(pack);
    pack = mManager->OpenHashArchive(L"", path.c_str(), true, 0, 0);
    ASSERT_NE(pack, nullptr);
    for (const wchar_t* n : {L"a", L"c", L"d", L"e"}) EXPECT_EQ(LoadFrom(pack, n), Pattern(300, n[0])) << n[0];
    mManager->CloseArchive(pack);
  }
}

TEST_F(Corruption, DamagedArchiveImagesFailCleanly) {
  std::string plain;
  auto record = [&](const std::wstring& n, const std::string& data) { AppendImageRecord(plain, n, data); };
  record(L"one.txt", "first");
  record(L"two.txt", Pattern(200, 2));
  Qarno::Buffer block;
  block.Assign(plain.data(), (_dword) plain.size(), true);
  ASSERT_TRUE(Qarno::Compression::Compress(block, true));
  const std::string packed((const char*) block.GetBuffer(), block.GetSize());
  ASSERT_NE(mManager->OpenMemArchive(L"", L"", plain.data(), (_dword) plain.size()), nullptr);
  ASSERT_NE(mManager->OpenMemArchive(L"", L"", packed.data(), (_dword) packed.size()), nullptr);

  const size_t second = 4 + 16 + 4 + 5;
  std::string noTerminator = plain.substr(0, second + 4 + 6);
  std::string hugeData = plain;
  PutWord(hugeData, second + 4 + 16, 0xFFFFFFF0);
  std::string hugeName = plain;
  PutWord(hugeName, 0, 0xFFFFFFFF);  // the length field alone is not trusted
  std::string flipped = packed;
  for (size_t i = 24; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
  std::string bigHeader = packed;
  PutWord(bigHeader, 16, 0x7FFFFFF0);
  const std::pair<const char*, std::string> images[] = {
      {"cut in a length", plain.substr(0, second + 2)},
      {"name without its terminator", noTerminator},
      {"cut in a data size", plain.substr(0, second + 4 + 16 + 2)},
      {"data size past the end", hugeData},
      {"cut in the data", plain.substr(0, plain.size() - 1)},
      {"packed, cut", packed.substr(0, packed.size() / 2)},
      {"packed, bytes flipped", flipped},
      {"packed, huge size", bigHeader},
  };
  for (const auto& [label, bytes] : images) {
    const size_t failures = mLog.Count(L"[RM] Open memory archive failed : img, ", 2);
    const _dword count = mManager->GetArchiveCount();
    EXPECT_EQ(mManager->OpenMemArchive(L"img", L"", bytes.data(), (_dword) bytes.size()), nullptr) << label;
    EXPECT_EQ(mLog.Count(L"[RM] Open memory archive failed : img, ", 2), failures + 1) << label;
    EXPECT_EQ(mManager->GetArchiveCount(), count) << label;
  }
  EXPECT_EQ(mManager->OpenMemArchive(L"", L"", hugeName.data(), (_dword) hugeName.size())->EnumResources(nullptr, 0, 0),
            2u);
}

}  // namespace
