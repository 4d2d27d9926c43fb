// The hash pack when writing gets hard: overwrites on a full item table,
// writes that fail part of the way (the file layer's write seam standing
// for a full or failing disk), a base resource whose tombstone finds no
// room, and the file cut off after any single write (a crash or a pulled
// plug): after reopening, every resource is the old one or the new one,
// nothing else changed, and the pack takes writes again.
#include "Storage/StorageTestSupport.h"

#include <functional>
#include <map>
#include <vector>

#include "Platform/File.h"

using namespace QarnoTest;
using Qarno::IDataArchive;
using Qarno::PackItem;
using Qarno::_dword;
using Qarno::_qword;

namespace {

const size_t _TABLE = 40 + 72 * 64;

// The write seam: which writes and truncations fail.
struct Faults {
  static inline int sAllowed = -1;     // calls that still succeed, then none; -1: no limit
  static inline int sTableWrite = -1;  // the n-th write into the item table fails (0 first)
  static inline int sTableWrites = 0;
  static inline bool sCutOff = false;
  static bool Filter(_qword position, _dword count) {
    if (sCutOff || (sAllowed >= 0 && sAllowed-- == 0)) return sCutOff = true;
    return count > 0 && position >= 40 && position < _TABLE && sTableWrite >= 0 && sTableWrites++ == sTableWrite;
  }
  Faults() {
    sAllowed = sTableWrite = -1;
    sTableWrites = 0;
    sCutOff = false;
    Qarno::File::SetWriteFault(&Filter);
  }
  ~Faults() { Qarno::File::SetWriteFault(nullptr); }
};

bool Put(IDataArchive* pack, const std::wstring& name, const std::string& bytes) {
  return pack->WriteResource(name.c_str(), bytes.data(), (_dword) bytes.size(), DigestOf(bytes));
}

class PackFaults : public StorageTest {
 protected:
  std::string File(const std::wstring& name) { return TempFolder::ReadBytes(Path(name)); }
  IDataArchive* Create(const std::wstring& name, _dword items = 64) {
    return mManager->CreateHashArchive(L"", Path(name).c_str(), items);
  }
  IDataArchive* Reopen(IDataArchive*& pack, const std::wstring& name) {
    mManager->CloseArchive(pack);
    return pack = mManager->OpenHashArchive(L"", Path(name).c_str(), true, 0, 0);
  }
  // Every resource of `want` reads back as given, and there are no others.
  void ExpectContent(IDataArchive* pack, const std::map<std::wstring, std::string>& want) {
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->EnumResources(nullptr, 0, 0), (_dword) want.size());
    for (auto& [name, bytes] : want)
      EXPECT_TRUE(LoadFrom(pack, name) == bytes) << std::string(name.begin(), name.end());
  }
  static std::wstring Name(int i) { return L"r" + std::to_wstring(i); }
  static _dword ChunkOf(const std::wstring& name, size_t n) { return (_dword) (16 + 2 * name.size() + n); }
};

TEST_F(PackFaults, OverwritesSucceedOnAFullTableAndTheirSpaceIsUsedAgain) {
  IDataArchive* pack = Create(L"p.pak");
  std::map<std::wstring, std::string> want;
  for (int i = 0; i < 64; i++) {
    want[Name(i)] = Pattern(200, i);
    ASSERT_TRUE(Write(pack, Name(i), want[Name(i)]));
  }
  ASSERT_FALSE(Write(pack, L"one more", "x")) << "the table is full";
  const size_t full = File(L"p.pak").size();

  // Larger: appended; the old chunk has no record to hold it, yet is free.
  want[L"r63"] = Pattern(300, 1063);
  ASSERT_TRUE(Write(pack, L"r63", want[L"r63"]));
  EXPECT_EQ(File(L"p.pak").size(), full + ChunkOf(L"r63", 300));
  // Smaller: into that space, the file keeps its length.
  want[L"r10"] = Pattern(150, 1010);
  ASSERT_TRUE(Write(pack, L"r10", want[L"r10"]));
  // The same size: into what is left and what r10 gave up.
  want[L"r20"] = Pattern(200, 1020);
  ASSERT_TRUE(Write(pack, L"r20", want[L"r20"]));
  EXPECT_EQ(File(L"p.pak").size(), full + ChunkOf(L"r63", 300));
  std::string file = File(L"p.pak");
  EXPECT_EQ(CountRecords(file, Qarno::_CHUNK_USE_CODE), 64) << "each overwrite kept its record";
  ExpectContent(pack, want);

  // After reopening the free space is found again from the gaps.
  Reopen(pack, L"p.pak");
  ExpectContent(pack, want);
  for (int round = 0; round < 20; round++) {
    std::wstring name = Name(30 + round % 3);
    want[name] = Pattern(100 + 50 * (round % 3), 2000 + round);
    ASSERT_TRUE(Write(pack, name, want[name])) << round;
  }
  EXPECT_LE(File(L"p.pak").size(), full + ChunkOf(L"r63", 300) + 2 * ChunkOf(L"r30", 200))
      << "overwrites reuse what they free";
  Reopen(pack, L"p.pak");
  ExpectContent(pack, want);
  mManager->CloseArchive(pack);
}

TEST_F(PackFaults, AFailedWriteGivesBackTheSpaceItTook) {
  IDataArchive* pack = Create(L"p.pak");
  ASSERT_TRUE(Write(pack, L"a", Pattern(1000, 1)));
  ASSERT_TRUE(Write(pack, L"b", Pattern(100, 2)));
  ASSERT_TRUE(pack->RemoveResource(L"a"));  // a free chunk of 1018 bytes at the start
  const size_t length = File(L"p.pak").size();
  struct Case {
    const char* label;
    size_t size;    // of the new resource
    int failing;    // the table write that fails
    size_t offset;  // where the write that follows puts it
  } cases[] = {
      {"appended, its record fails", 2000, 0, length},
      {"cut from a free chunk, the free record fails", 300, 0, _TABLE},
      {"cut from a free chunk, its record fails", 300, 1, _TABLE},
      {"the free chunk whole, its record fails", 1000, 0, _TABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    {
      Faults faults;
      Faults::sTableWrite = c.failing;
      const std::string before = File(L"p.pak");
      bool written = Write(pack, L"c", Pattern(c.size, 3));
      if (!written) {
        EXPECT_FALSE(pack->HasResource(L"c"));
        EXPECT_EQ(File(L"p.pak").size(), before.size()) << "nothing appended stays";
      }
      if (written) pack->RemoveResource(L"c");  // a hint that failed: the write went on
    }
    ASSERT_TRUE(Write(pack, L"c", Pattern(c.size, 3)));
    Qarno::IDataStream* stream = pack->OpenStream(L"c");
    ASSERT_NE(stream, nullptr);
    mManager->ReleaseStream(stream);
    std::string file = File(L"p.pak");
    bool found = false;
    for (_dword i = 0; i < 64; i++) {
      PackItem r = RecordOf(file, i);
      if (r.mMagicCode == Qarno::_CHUNK_USE_CODE && r.mDataSize == c.size) {
        found = true;
        EXPECT_EQ(r.mChunkOffset, c.offset) << "the space the failed write took is taken again";
      }
    }
    EXPECT_TRUE(found);
    Reopen(pack, L"p.pak");
    ExpectContent(pack, {{L"b", Pattern(100, 2)}, {L"c", Pattern(c.size, 3)}});
    ASSERT_TRUE(pack->RemoveResource(L"c"));
    EXPECT_EQ(File(L"p.pak").size(), length) << "as before the case";
  }
  mManager->CloseArchive(pack);
}

TEST_F(PackFaults, ABaseOverwriteWithoutRoomForItsTombstoneChangesNothing) {
  IDataArchive* base = Create(L"base.pak");
  ASSERT_TRUE(Write(base, L"x", Pattern(50, 1)));
  mManager->CloseArchive(base);
  auto open = [&] {
    return mManager->OpenHashArchive(L"", Path(L"top.pak").c_str(), Path(L"base.pak").c_str(), 0, 0, 0, 0);
  };
  IDataArchive* pack = mManager->CreateHashArchive(L"", Path(L"top.pak").c_str(), Path(L"base.pak").c_str(), 64, 0, 0);
  ASSERT_NE(pack, nullptr);
  for (int i = 0; i < 63; i++) ASSERT_TRUE(Write(pack, Name(i), Pattern(20, i)));
  const size_t before = File(L"top.pak").size();
  EXPECT_FALSE(Write(pack, L"x", Pattern(60, 2))) << "one record for the item, none for its tombstone";
  EXPECT_EQ(LoadFrom(pack, L"x"), Pattern(50, 1)) << "the base resource, as after reopening";
  EXPECT_EQ(File(L"top.pak").size(), before) << "the item went again";
  EXPECT_EQ(CountRecords(File(L"top.pak"), Qarno::_CHUNK_USE_CODE), 63) << "its record too";
  ASSERT_TRUE(Write(pack, L"last", "fits")) << "the last record is still unused";
  mManager->CloseArchive(pack);
  pack = open();
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(LoadFrom(pack, L"x"), Pattern(50, 1));
  EXPECT_EQ(LoadFrom(pack, L"last"), "fits");
  // With two records an overwrite of the base resource stays after reopening
  // (three removals of neighbours leave one free record and two unused).
  for (const wchar_t* name : {L"r0", L"r1", L"r2"}) ASSERT_TRUE(pack->RemoveResource(name));
  ASSERT_TRUE(Write(pack, L"x", Pattern(60, 2)));
  mManager->CloseArchive(pack);
  pack = open();
  EXPECT_EQ(LoadFrom(pack, L"x"), Pattern(60, 2));
  mManager->CloseArchive(pack);
}

// Every operation cut off after each of its writes in turn: reopening
// works, the resource is the old or the new one, the others are intact,
// and the pack takes a write again. The last round is the whole operation.
TEST_F(PackFaults, ACutAfterAnyWriteLeavesTheOldOrTheNewVersion) {
  struct Case {
    const char* label;
    std::function<void(IDataArchive*)> setUp;  // on a pack over a base with "x"
    std::function<bool(IDataArchive*)> act;
    std::wstring name;  // the resource it changes
    std::string after;  // its new content; "<gone>" when it goes
  };
  const std::string bigger = Pattern(500, 9), same = Pattern(200, 8);
  auto fill = [](IDataArchive* p, int n) {
    for (int i = 0; i < n; i++) Put(p, Name(i), Pattern(200, i));
  };
  const Case cases[] = {
      {"overwrite on a full table, appended", [&](IDataArchive* p) { fill(p, 64); },
       [&](IDataArchive* p) { return Put(p, L"r5", bigger); }, L"r5", bigger},
      {"overwrite into a free chunk of its size",
       [&](IDataArchive* p) {
         fill(p, 10);
         p->RemoveResource(L"r2");
       },
       [&](IDataArchive* p) { return Put(p, L"r7", same); }, L"r7", same},
      {"overwrite cut from a larger free chunk",
       [&](IDataArchive* p) {
         fill(p, 10);
         p->RemoveResource(L"r2");
         p->RemoveResource(L"r3");
       },
       [&](IDataArchive* p) { return Put(p, L"r7", bigger); }, L"r7", bigger},
      {"removal joining two free neighbours",
       [&](IDataArchive* p) {
         fill(p, 10);
         p->RemoveResource(L"r2");
         p->RemoveResource(L"r4");
       },
       [](IDataArchive* p) { return p->RemoveResource(L"r3"); }, L"r3", "<gone>"},
      {"removal cutting the end of the file",
       [&](IDataArchive* p) {
         fill(p, 10);
         p->RemoveResource(L"r8");
       },
       [](IDataArchive* p) { return p->RemoveResource(L"r9"); }, L"r9", "<gone>"},
      {"overwrite of a base resource", [&](IDataArchive* p) { fill(p, 3); },
       [&](IDataArchive* p) { return Put(p, L"x", bigger); }, L"x", bigger},
  };
  IDataArchive* base = Create(L"base.pak");
  ASSERT_TRUE(Write(base, L"x", Pattern(50, 1)));
  mManager->CloseArchive(base);
  auto open = [&] {
    return mManager->OpenHashArchive(L"", Path(L"top.pak").c_str(), Path(L"base.pak").c_str(), 0, 0, 0, 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IDataArchive* pack =
        mManager->CreateHashArchive(L"", Path(L"top.pak").c_str(), Path(L"base.pak").c_str(), 64, 0, 0);
    ASSERT_NE(pack, nullptr);
    c.setUp(pack);
    std::map<std::wstring, std::string> old;
    for (int i = 0; i < 64; i++)
      if (pack->HasResource(Name(i).c_str())) old[Name(i)] = LoadFrom(pack, Name(i));
    old[L"x"] = LoadFrom(pack, L"x");
    mManager->CloseArchive(pack);
    const std::string start = File(L"top.pak");
    for (int allowed = 0;; allowed++) {
      SCOPED_TRACE(allowed);
      TempFolder::WriteBytes(Path(L"top.pak"), start);
      pack = open();
      ASSERT_NE(pack, nullptr);
      bool done, cutOff;
      {
        Faults faults;
        Faults::sAllowed = allowed;
        done = c.act(pack);
        mManager->CloseArchive(pack);  // its closing flag may be cut off too
        cutOff = Faults::sCutOff;
      }
      pack = open();
      ASSERT_NE(pack, nullptr) << "the cut-off pack opens";
      std::string now = pack->HasResource(c.name.c_str()) ? LoadFrom(pack, c.name) : "<gone>";
      std::map<std::wstring, std::string> want = old;
      if (now == c.after) {
        if (c.after == "<gone>")
          want.erase(c.name);
        else
          want[c.name] = c.after;
      } else {
        EXPECT_EQ(now, old[c.name]) << "the old version when not the new one";
      }
      ExpectContent(pack, want);
      if (!cutOff) {
        EXPECT_TRUE(done && now == c.after) << "not cut off: done";
      }
      // The pack takes a write of that resource again, and keeps it.
      ASSERT_TRUE(Write(pack, c.name, "later bytes"));
      mManager->CloseArchive(pack);
      pack = open();
      ASSERT_NE(pack, nullptr);
      want[c.name] = "later bytes";
      ExpectContent(pack, want);
      mManager->CloseArchive(pack);
      if (!cutOff) break;
      ASSERT_LT(allowed, 50) << "the operation ends";
    }
  }
}

}  // namespace
