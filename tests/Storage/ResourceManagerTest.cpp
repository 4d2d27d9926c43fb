// The resource manager: its registry slot, the lookup order across
// archives (extension, named and unnamed stages, search folders, the
// current folder), loads with the load stack and failed-load weight, the
// side resource probe, write answers, copies and moves (also between disk
// archives, relative to their roots), stream counting and the leak report.
#include "Storage/StorageTestSupport.h"

#include "Common/Compression.h"
#include "Common/Log.h"
#include "Storage/DataStream.h"
#include "Storage/StorageName.h"

using namespace QarnoTest;
using Qarno::Buffer;
using Qarno::IDataArchive;
using Qarno::IDataStream;
using Qarno::_dword;

namespace {

// Drives one resource manager through real archives in a temporary folder and checks what it
// finds, writes, logs and counts. Tests add disk, pack and memory archives in a chosen order, put
// different bytes under the same name, and tell from the bytes that Load returns which archive
// answered. The order of creation is therefore part of each test, and moving a line that creates
// an archive can change the expected result. Log lines gathered in mLog show the effects that
// return values don't.
class Manager : public StorageTest {
 protected:
  // Without a name the archive belongs to the unnamed stage of the lookup, where one added later
  // is asked before it.
  IDataArchive* Disk(const std::wstring& folder, const wchar_t* name = L"") {
    return mManager->CreateDiskArchive(name, Path(folder).c_str());
  }
  // A null buffer reads as an empty string here, so a test that must tell the two apart looks at
  // GetBuffer itself.
  static std::string Text(const Buffer& b) {
    return b.GetBuffer() != nullptr ? std::string((const char*) b.GetBuffer(), b.GetSize()) : "";
  }
};

TEST_F(Manager, SitsInTheRegistryAndIsMadeOnFirstRequestOnly) {
  EXPECT_EQ(Qarno::GetEngine()->mResourceManager, mManager);
  EXPECT_EQ(Qarno::ResourceManager::GetInstance(), mManager);
  EXPECT_EQ(Qarno::GetResourceManager(), mManager);
  mManager->Release();
  // The pointer is dead after Release, so it is cleared until the manager made below takes its
  // place.
  mManager = nullptr;
  EXPECT_EQ(Qarno::ResourceManager::GetInstance(), nullptr);
  EXPECT_EQ(Qarno::Engine::GetResourceManager(), nullptr);
  EXPECT_EQ(mLog.Count(L"[KL] ResourceManager Created"), 0u) << "asking the registry makes none";
  // Of the ways to ask, this function creates the manager when the slot is empty; GetInstance and
  // the Engine's accessor just report what the slot holds.
  Qarno::IResourceManager* made = Qarno::GetResourceManager();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(mLog.Count(L"[KL] ResourceManager Created"), 1u);
  EXPECT_EQ(Qarno::GetEngine()->mResourceManager, made);
  EXPECT_EQ(mManager = Qarno::ResourceManager::GetInstance(), made);
  EXPECT_EQ(Qarno::Engine::GetResourceManager(), made);
  EXPECT_EQ(mManager->CreateReservedArchive(L"a", L"b"), nullptr);
}

TEST_F(Manager, LaterArchivesAreAskedFirstAndExtensionKeysInTheOrderAdded) {
  IDataArchive* first = Disk(L"one");
  IDataArchive* second = Disk(L"two");
  ASSERT_TRUE(Write(first, L"a.txt", "first"));
  ASSERT_TRUE(Write(second, L"a.txt", "second"));
  ASSERT_TRUE(Write(first, L"only.txt", "only"));
  EXPECT_EQ(Load(L"a.txt"), "second");
  EXPECT_EQ(Load(L"ONLY.TXT"), "only");

  IDataArchive* luaOne = mManager->CreateMemArchive(L"", L"lua");
  IDataArchive* luaTwo = mManager->CreateMemArchive(L"", L"LUA");
  // The keyed archives hold the bare name: "s.lua" is split into the key lua, matched without
  // regard to case, and the name s. luaOne is asked first but is still empty, so the lookup goes
  // on to luaTwo.
  ASSERT_TRUE(Write(luaTwo, L"s", "two"));
  EXPECT_EQ(Load(L"s.lua"), "two");
  ASSERT_TRUE(Write(luaOne, L"s", "one"));
  EXPECT_EQ(Load(L"s.lua"), "one") << "keyed archives in the order they were added";
  EXPECT_EQ(mManager->FindArchive(L"Lua"), luaOne);
  EXPECT_EQ(mManager->FindArchive(L""), nullptr);

  // Named archives come before unnamed ones, also before an unnamed one
  // added after them.
  IDataArchive* named = mManager->CreateMemArchive(L"ui", L"");
  IDataArchive* pack = mManager->CreateHashArchive(L"", Path(L"p.pak").c_str(), 64);
  IDataArchive* namedPack = mManager->CreateHashArchive(L"packs", Path(L"q.pak").c_str(), 64);
  ASSERT_TRUE(Write(pack, L"a.txt", "unnamed pack"));
  // namedPack is asked before this but holds nothing yet. A miss in the named stage falls through
  // to the unnamed archives, where the pack is newer than both disk folders.
  EXPECT_EQ(Load(L"a.txt"), "unnamed pack");
  ASSERT_TRUE(Write(namedPack, L"a.txt", "named pack"));
  IDataArchive* lastUnnamed = mManager->CreateMemArchive(L"", L"");
  ASSERT_TRUE(Write(lastUnnamed, L"a.txt", "newest unnamed"));
  EXPECT_EQ(Load(L"a.txt"), "named pack");
  EXPECT_EQ(mManager->GetArchiveCount(), 8u);
  // Indexes follow the order of creation from 0, whatever the lookup order: two disk archives, two
  // lua archives, then this one at 4. An index past the end gives null.
  EXPECT_EQ(mManager->GetArchive(4), named);
  EXPECT_EQ(mManager->GetArchive(8), nullptr);
  // A null list with no room just asks for the number. The terms follow the order of creation, and
  // a.txt counts once for each archive that holds it, since copies hidden by the lookup order
  // aren't merged.
  EXPECT_EQ(mManager->EnumResources(nullptr, 0, 0), 2u + 1u + 1u + 1u + 0u + 1u + 1u + 1u);
}

TEST_F(Manager, TheCurrentFolderServesFullPathsAndNamesNoArchiveHoldsUnlessADiskArchiveIsOpen) {
  TempFolder::WriteBytes(Path(L"loose.txt"), "loose");
  TempFolder other(L"elsewhere");
  TempFolder::WriteBytes(other / L"far.txt", "far");
  EXPECT_EQ(Load(L"loose.txt"), "loose") << "no archives at all";
  IDataArchive* pack = mManager->CreateHashArchive(L"", Path(L"p.pak").c_str(), 64);
  ASSERT_TRUE(Write(pack, L"loose.txt", "packed"));
  EXPECT_EQ(Load(L"loose.txt"), "packed");
  EXPECT_EQ(Load(Path(L"loose.txt")), "loose") << "a full path always goes to the file";
  // The file exists, but in another folder, so its bare name leads nowhere; the full path below
  // does reach it.
  EXPECT_EQ(Load(L"far.txt"), "<null>");
  IDataStream* farStream = mManager->OpenStream((other / L"far.txt").c_str());
  ASSERT_NE(farStream, nullptr);
  EXPECT_EQ(std::wstring(farStream->GetName().GetData()), Qarno::StorageName::Normalize((other / L"far.txt").c_str()).GetData());
  EXPECT_EQ(ReadAndRelease(mManager, farStream), "far");
  TempFolder::WriteBytes(Path(L"only-here.txt"), "here");
  EXPECT_EQ(Load(L"only-here.txt"), "here") << "only a pack open: the current folder is tried";
  Disk(L"d");
  EXPECT_EQ(Load(L"only-here.txt"), "<null>") << "a disk archive open: it is not";
  EXPECT_EQ(Load(Path(L"only-here.txt")), "here");
}

TEST_F(Manager, InfoNamesStayInTheirArchiveAndSearchFoldersAreCounted) {
  Disk(L"d");
  IDataArchive* infos = mManager->CreateMemArchive(L"", L"info");
  // The file lies in the open disk archive and would be found there if the lookup went on after
  // the archive keyed info had missed.
  TempFolder::WriteBytes(Path(L"d\\x.info"), "on disk");
  EXPECT_FALSE(mManager->HasResource(L"x.info")) << "the keyed archive answers alone";
  ASSERT_TRUE(Write(infos, L"x", "in memory"));
  EXPECT_EQ(Load(L"x.info"), "in memory");

  ASSERT_TRUE(Qarno::Platform::WriteFile(Path(L"d\\scripts\\lib\\m.lua").c_str(), "module", 6));
  EXPECT_FALSE(mManager->HasResource(L"m.lua"));
  // Both spellings normalise to scripts\lib, so the list has one folder with a count of 2. It
  // takes two removals to drop it: the first lowers the count to 1 and m.lua is still found.
  mManager->AddSearchFolder(L"scripts/lib/");
  mManager->AddSearchFolder(L"scripts\\lib");
  EXPECT_EQ(mManager->GetSearchFolderCount(), 1u);
  EXPECT_EQ(std::wstring(mManager->GetSearchFolder(0).GetData()), L"scripts\\lib");
  // An index past the end gives an empty string.
  EXPECT_EQ(std::wstring(mManager->GetSearchFolder(1).GetData()), L"");
  EXPECT_EQ(Load(L"m.lua"), "module");
  mManager->RemoveSearchFolder(L"scripts\\lib");
  EXPECT_TRUE(mManager->HasResource(L"m.lua")) << "added twice: still there";
  mManager->RemoveSearchFolder(L"scripts\\lib");
  EXPECT_FALSE(mManager->HasResource(L"m.lua"));
  EXPECT_EQ(mManager->GetSearchFolderCount(), 0u);
  mManager->AddSearchFolder(L"scripts\\lib");
  mManager->AddSearchFolder(L"other");
  mManager->ClearSearchFolders();
  EXPECT_EQ(mManager->GetSearchFolderCount(), 0u);
  EXPECT_FALSE(mManager->HasResource(L"m.lua"));
}

TEST_F(Manager, AFailedLoadReportsTheLoadStackAndWeighsByItsDepth) {
  Disk(L"d");
  mManager->PushLoadStack(L"ui.lua");
  mManager->PushLoadStack(L"button.lua");
  Buffer data;
  EXPECT_FALSE(mManager->LoadResource(L"Missing.png", data, true));
  EXPECT_EQ(mLog.Count(L"[RM] Load resource failed : Missing.png", 2), 1u);
  EXPECT_EQ(mLog.Count(L"[RM] Load Stack : [0] ui.lua", 2), 1u);
  EXPECT_EQ(mLog.Count(L"[RM] +----------- [1] button.lua", 2), 1u);
  // A failure adds the depth of the load stack, here 2 for ui.lua and button.lua, and not 1 for
  // each failed load.
  EXPECT_EQ(mManager->GetFailedLoads(), 2u);
  mManager->ResetFailedLoads();
  EXPECT_EQ(mManager->GetFailedLoads(), 2u) << "not while loads are stacked";
  mManager->PopLoadStack();
  mManager->PopLoadStack();
  mManager->PopLoadStack();  // one more than was pushed: nothing
  mManager->ResetFailedLoads();
  EXPECT_EQ(mManager->GetFailedLoads(), 0u);
  // While the log is switched off a failed load weighs nothing.
  mManager->PushLoadStack(L"quiet.lua");
  // The switch is global, so it must go back on before the next check; otherwise the second
  // failure would weigh nothing either and the count would stay 0.
  Qarno::Log::sEnabled = 0;
  EXPECT_FALSE(mManager->LoadResource(L"x", data, true));
  Qarno::Log::sEnabled = 1;
  EXPECT_EQ(mManager->GetFailedLoads(), 0u) << "the log was off";
  EXPECT_FALSE(mManager->LoadResource(L"x", data, true));
  EXPECT_EQ(mManager->GetFailedLoads(), 1u) << "the depth of the load stack";
  mManager->PopLoadStack();
  mManager->ResetFailedLoads();
  EXPECT_EQ(mManager->GetFailedLoads(), 0u);

  // A stored compressed block is unpacked when asked; the buffer takes the
  // stream's name.
  Buffer packed;
  // Nine repeats of "abc" make 27 bytes that compress well. The block is stored as it is, so
  // loading with the flag set gives the 27 bytes again, and loading without it gives the packed
  // size.
  packed.Assign("abcabcabcabcabcabcabcabcabc", 27, true);
  ASSERT_TRUE(Qarno::Compression::Compress(packed, false));
  ASSERT_TRUE(mManager->WriteResource(L"z.txt", packed, Qarno::MD5Code()));
  ASSERT_TRUE(mManager->LoadResource(L"z.txt", data, true));
  EXPECT_EQ(Text(data), "abcabcabcabcabcabcabcabcabc");
  EXPECT_EQ(std::wstring(data.GetName().GetData()), L"z.txt");
  ASSERT_TRUE(mManager->LoadResource(L"z.txt", data, false));
  EXPECT_EQ(data.GetSize(), packed.GetSize());
}

TEST_F(Manager, TheInfoSideResourceIsProbedSilently) {
  IDataArchive* disk = Disk(L"d");
  ASSERT_TRUE(Write(disk, L"tex.png.info", "side"));
  // Taken before the probe, so that even one line about the absent tex.png would show as a
  // difference.
  const size_t lines = mLog.trace.lines.size() + mLog.error.lines.size();
  Buffer data, info;
  // Finding either resource counts as success. With just the side resource there, data stays null
  // and info carries the name that was asked for, without the .info ending.
  EXPECT_TRUE(mManager->LoadResourceOrInfo(L"tex.png", data, info, false));
  EXPECT_EQ(data.GetBuffer(), nullptr);
  EXPECT_EQ(Text(info), "side");
  EXPECT_EQ(std::wstring(info.GetName().GetData()), L"tex.png");
  EXPECT_EQ(mLog.trace.lines.size() + mLog.error.lines.size(), lines) << "no line written";
  EXPECT_EQ(mManager->GetFailedLoads(), 0u);
  ASSERT_TRUE(Write(disk, L"tex.png", "main"));
  EXPECT_TRUE(mManager->LoadResourceOrInfo(L"tex.png", data, info, false));
  EXPECT_EQ(Text(data), "main");
  // Failures weigh by stack depth, so with an empty stack the count would stay 0 and prove
  // nothing. With one entry the expected 1 also shows that missing both the resource and its side
  // resource counts as a single failure.
  mManager->PushLoadStack(L"top");
  EXPECT_FALSE(mManager->LoadResourceOrInfo(L"none.png", data, info, false));
  EXPECT_EQ(mLog.Count(L"[RM] Load resource failed : none.png", 2), 1u);
  EXPECT_EQ(mManager->GetFailedLoads(), 1u);
  mManager->PopLoadStack();
}

TEST_F(Manager, WritesAnswerWithTheArchiveAndMovesRemoveOnlyAfterTheWrite) {
  IDataArchive* pack = mManager->CreateHashArchive(L"", Path(L"p.pak").c_str(), 64);
  ASSERT_TRUE(Write(pack, L"a.txt", "bytes"));
  mManager->CloseArchive(pack);
  EXPECT_EQ(pack, nullptr);
  IDataArchive* readOnly = mManager->OpenHashArchive(L"", Path(L"p.pak").c_str(), false, 0, 0);
  ASSERT_NE(readOnly, nullptr);
  // The refusal is the final answer. If the manager went on to the current folder after it, b.txt
  // would appear there and the caller would take the write for a success.
  EXPECT_FALSE(mManager->WriteResource(L"b.txt", "x", 1, Qarno::MD5Code())) << "the pack refused";
  EXPECT_FALSE(TempFolder::Exists(Path(L"b.txt"))) << "and nothing else was written";
  EXPECT_FALSE(mManager->MoveResource(L"a.txt", L"b.txt"));
  EXPECT_TRUE(mManager->HasResource(L"a.txt")) << "the source stays when the write fails";

  IDataArchive* disk = Disk(L"d");
  // The disk archive was added after the pack, so it takes the write. The removal from the
  // read-only pack then fails, but the move still answers true because the new copy is in place.
  ASSERT_TRUE(mManager->MoveResource(L"a.txt", L"c.txt"));
  EXPECT_EQ(TempFolder::ReadBytes(Path(L"d\\c.txt")), "bytes");
  EXPECT_TRUE(readOnly->HasResource(L"a.txt")) << "a read-only pack keeps its resource";
  ASSERT_TRUE(Write(disk, L"m.txt", "moved"));
  // Both names normalise to m.txt. Writing and then removing the source would delete the resource
  // just written, so a move onto itself has to leave it alone.
  ASSERT_TRUE(mManager->MoveResource(L"m.txt", L"M.TXT")) << "onto itself";
  EXPECT_EQ(Load(L"m.txt"), "moved");
  ASSERT_TRUE(mManager->MoveResource(L"m.txt", L"n.txt"));
  EXPECT_FALSE(TempFolder::Exists(Path(L"d\\m.txt")));
  // "moved" and "bytes" are both 5 bytes long, so equal sizes can't be enough for the two to count
  // as equal.
  EXPECT_TRUE(mManager->CompareResources(L"n.txt", L"c.txt") == false);
  ASSERT_TRUE(mManager->CopyResource(L"n.txt", L"n2.txt"));
  EXPECT_TRUE(mManager->CompareResources(L"n.txt", L"n2.txt"));

  // Write to folder skips packs; a memory archive is never written by name.
  IDataArchive* mem = mManager->CreateMemArchive(L"", L"");
  IDataArchive* top = mManager->CreateHashArchive(L"", Path(L"top.pak").c_str(), 64);
  // The pack on top was added last and would take an ordinary write, as g.txt shows below. This
  // call passes over it and reaches the disk folder.
  ASSERT_TRUE(mManager->WriteResourceFile(L"f.txt", "file", 4, Qarno::MD5Code()));
  EXPECT_EQ(TempFolder::ReadBytes(Path(L"d\\f.txt")), "file");
  ASSERT_TRUE(mManager->WriteResource(L"g.txt", "pack", 4, Qarno::MD5Code()));
  EXPECT_TRUE(top->HasResource(L"g.txt"));
  EXPECT_FALSE(mem->HasResource(L"g.txt"));
  EXPECT_TRUE(mManager->RemoveResource(L"g.txt"));
  EXPECT_FALSE(mManager->RemoveResource(L"g.txt"));
}

TEST_F(Manager, ArchivesCopyAndMoveBetweenDiskRootsWhateverTheCurrentFolder) {
  IDataArchive* from = mManager->OpenDiskArchive(L"from", Path(L"").c_str(), L"", nullptr);
  mManager->CloseArchive(from);
  ASSERT_TRUE(Qarno::Platform::CreateDirectoryTree(Path(L"src").c_str()));
  from = mManager->OpenDiskArchive(L"src", Path(L"src").c_str(), L"", nullptr);
  IDataArchive* to = mManager->CreateDiskArchive(L"dst", Path(L"dst").c_str());
  ASSERT_NE(from, nullptr);
  ASSERT_NE(to, nullptr);
  ASSERT_TRUE(Write(from, L"a.txt", "a"));
  ASSERT_TRUE(Write(from, L"sub\\b.txt", "b"));
  TempFolder elsewhere(L"cwd");
  // The current folder belongs to the whole process. It is pointed away from both roots, so a path
  // used without its root would miss the source or put files in the wrong place. The call returns
  // the folder it replaced, which must be set again before the test ends because bare names are
  // looked up there.
  Qarno::String saved = Qarno::Platform::PushCurrentDirectory(elsewhere.Path().c_str());
  mManager->CopyArchive(from, to);
  EXPECT_EQ(TempFolder::ReadBytes(Path(L"dst\\a.txt")), "a");
  EXPECT_EQ(TempFolder::ReadBytes(Path(L"dst\\sub\\b.txt")), "b");
  EXPECT_TRUE(TempFolder::Exists(Path(L"src\\a.txt")));
  IDataArchive* moved = mManager->CreateDiskArchive(L"moved", Path(L"moved").c_str());
  // The copy above left the source complete, so both files are still there to move.
  mManager->MoveArchive(from, moved);
  EXPECT_EQ(TempFolder::ReadBytes(Path(L"moved\\sub\\b.txt")), "b");
  EXPECT_FALSE(TempFolder::Exists(Path(L"src\\a.txt")));
  EXPECT_FALSE(TempFolder::Exists(elsewhere / L"moved"));
  Qarno::Platform::PushCurrentDirectory(saved);

  // Pack to pack, the preload road: names by code.
  IDataArchive* a = mManager->CreateHashArchive(L"", Path(L"a.pak").c_str(), 64);
  IDataArchive* b = mManager->CreateHashArchive(L"", Path(L"b.pak").c_str(), 64);
  ASSERT_TRUE(Write(a, L"x", "xx"));
  ASSERT_TRUE(Write(a, L"y", "yy"));
  mManager->MoveArchive(a, b);
  EXPECT_EQ(a->EnumResources(nullptr, 0, 0), 0u);
  EXPECT_EQ(LoadFrom(b, L"x"), "xx");
  EXPECT_EQ(LoadFrom(b, L"y"), "yy");
  Qarno::MD5Code digest;
  _dword size;
  ASSERT_TRUE(b->GetResourceInfo(L"y", size, digest));
  // The digest given at the write into the first pack must arrive with the bytes, or the moved
  // resource would no longer match its own check value.
  EXPECT_EQ(digest, DigestOf("yy"));
  // A null source must be tolerated.
  mManager->CopyArchive(nullptr, b);
}

TEST_F(Manager, StreamsAreCountedReleasedOnlyByTheLastReferenceAndReportedAsLeaks) {
  Buffer bytes;
  bytes.Assign("memory", 6, true);
  IDataStream* mem = mManager->CreateMemStream(L"M", bytes, DigestOf("memory"));
  // This form makes a stream of a fixed size: 4 bytes at offset 0 fill it, and a write of 5 is
  // refused instead of growing it.
  IDataStream* sized = mManager->CreateMemStream(L"s", 4, Qarno::MD5Code());
  EXPECT_EQ(mManager->GetStreamCount(), 2u);
  EXPECT_EQ(std::wstring(mem->GetName().GetData()), L"m");
  EXPECT_TRUE(sized->Write("abcd", 4, 0));
  EXPECT_FALSE(sized->Write("abcde", 5, 0));
  EXPECT_FALSE(sized->IsCompressed()) << "shorter than a block header";
  IDataStream* second = mManager->AddRefStream(mem);
  // False means that another reference remains. The caller's pointer is cleared all the same, and
  // the count stays 2 because it counts streams, not references.
  EXPECT_FALSE(mManager->ReleaseStream(second));
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(mManager->GetStreamCount(), 2u);
  EXPECT_TRUE(mManager->ReleaseStream(sized));
  EXPECT_FALSE(mManager->ReleaseStream(sized)) << "a null pointer";
  EXPECT_EQ(mManager->AddRefStream(nullptr), nullptr);

  // A manager destroyed with streams alive reports them, and the streams
  // no longer reach its lock or the archive files.
  IDataArchive* pack = mManager->CreateHashArchive(L"", Path(L"p.pak").c_str(), 64);
  ASSERT_TRUE(Write(pack, L"a", "pack bytes"));
  IDataStream* packed = pack->OpenStream(L"a");
  ASSERT_NE(packed, nullptr);
  // Two streams are still alive, mem and packed, since sized was released above. That is the 2 in
  // the leak line.
  mManager->Release();
  mManager = nullptr;
  EXPECT_EQ(mLog.Count(L"[RD] Caution! DataStream leaks : 2", 2), 1u);
  EXPECT_EQ(mLog.Count(std::wstring(76, L'-'), 2), 2u);
  char buffer[10];
  EXPECT_FALSE(packed->Read(buffer, 10, 0)) << "its archive is gone";
  // A memory stream holds its own bytes, so it still reads after the manager and its archives are
  // gone.
  EXPECT_TRUE(mem->Read(buffer, 6, 0));
  EXPECT_EQ(std::string(buffer, 6), "memory");
  // With no manager left to call ReleaseStream on, the static DropStream frees the streams. This
  // has to come before the next manager is made, whose report must find none.
  Qarno::ResourceManager::DropStream(packed);
  Qarno::ResourceManager::DropStream(mem);

  mManager = new Qarno::ResourceManager();
  mManager->Release();
  mManager = nullptr;
  EXPECT_EQ(mLog.Count(L"[RD] Congratulations! No data stream leaks!"), 1u);
}

TEST_F(Manager, AStreamOfAClosedArchiveFailsToReadInsteadOfTouchingIt) {
  IDataArchive* pack = mManager->CreateHashArchive(L"", Path(L"p.pak").c_str(), 64);
  ASSERT_TRUE(Write(pack, L"a", "bytes"));
  IDataStream* stream = pack->OpenStream(L"a");
  mManager->CloseArchive(pack);
  // The stream outlives its archive, so reading has to fail cleanly, and the manager must still
  // accept the release afterwards.
  char buffer[5];
  EXPECT_FALSE(stream->Read(buffer, 5, 0));
  mManager->ReleaseStream(stream);
}

TEST_F(Manager, TheOpenCallbackSeesEveryOpenedStreamByItsNormalisedName) {
  // The callback captures nothing, so it can't reach a local variable and the list has to be
  // static. It is cleared first because a static keeps its content if the test runs again in the
  // same process.
  static std::vector<std::wstring> seen;
  seen.clear();
  mManager->SetOpenStreamCallback([](const wchar_t* name, IDataStream*) { seen.push_back(name); });
  IDataArchive* disk = Disk(L"d");
  ASSERT_TRUE(Write(disk, L"Dir/File.TXT", "x"));
  EXPECT_EQ(Load(L"DIR/file.txt"), "x");
  Load(L"none");
  // Exactly one name is expected: neither the write nor the failed load of "none" may report a
  // stream.
  EXPECT_EQ(seen, std::vector<std::wstring>{L"dir\\file.txt"});
}

// An archive copied or moved onto itself would read its own writes for
// ever (a memory archive also its freed keys): refused, with a line, and
// the archive keeps what it held.
TEST_F(Manager, AnArchiveIsNeverCopiedOrMovedOntoItself) {
  struct Case {
    const char* kind;
    IDataArchive* archive;
  } cases[] = {
      {"memory", mManager->CreateMemArchive(L"mem", L"")},
      {"hash pack", mManager->CreateHashArchive(L"pack", Path(L"self.pak").c_str(), 64)},
      {"disk", mManager->CreateDiskArchive(L"disk", Path(L"self disk").c_str())},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.archive, nullptr) << c.kind;
    ASSERT_TRUE(Write(c.archive, L"one.txt", "one")) << c.kind;
    ASSERT_TRUE(Write(c.archive, L"two.txt", "two")) << c.kind;
  }
  // The first pass copies and the second moves. The archives are shared by both, so the second
  // pass also relies on the first having left the two resources in place.
  for (int move = 0; move < 2; move++) {
    const wchar_t* line = move ? L"[RM] Move archive onto itself refused : " : L"[RM] Copy archive onto itself refused : ";
    for (const Case& c : cases) {
      const size_t before = mLog.Count(line + std::wstring(c.archive->GetName().GetData()), 2);
      if (move)
        mManager->MoveArchive(c.archive, c.archive);
      else
        mManager->CopyArchive(c.archive, c.archive);
      EXPECT_EQ(mLog.Count(line + std::wstring(c.archive->GetName().GetData()), 2), before + 1) << c.kind;
      EXPECT_EQ(c.archive->EnumResources(nullptr, 0, 0), 2u) << c.kind;
      EXPECT_EQ(LoadFrom(c.archive, L"one.txt"), "one") << c.kind;
      EXPECT_EQ(LoadFrom(c.archive, L"two.txt"), "two") << c.kind;
    }
  }
}

// A side resource is asked of the ".info" archives in the order they were
// added, and the first that lacks it ends the lookup: a later one is not
// asked, nor any other archive.
TEST_F(Manager, TheFirstInfoArchiveThatLacksASideResourceEndsTheLookup) {
  IDataArchive* first = mManager->CreateMemArchive(L"", L"info");
  IDataArchive* second = mManager->CreateMemArchive(L"", L"info");
  ASSERT_TRUE(Write(first, L"a", "first"));
  ASSERT_TRUE(Write(second, L"a", "second"));
  ASSERT_TRUE(Write(second, L"b", "second only"));
  EXPECT_EQ(Load(L"a.info"), "first");
  EXPECT_EQ(Load(L"b.info"), "<null>");
  // Loading, asking whether a resource exists and asking for its size and digest must all stop at
  // the same archive; otherwise a resource could be reported as present and then fail to load.
  EXPECT_FALSE(mManager->HasResource(L"b.info"));
  _dword size = 0;
  Qarno::MD5Code digest;
  EXPECT_FALSE(mManager->GetResourceInfo(L"b.info", size, digest));
  // Other keys go on to the next keyed archive.
  IDataArchive* luaOne = mManager->CreateMemArchive(L"", L"lua");
  IDataArchive* luaTwo = mManager->CreateMemArchive(L"", L"lua");
  ASSERT_NE(luaOne, nullptr);
  ASSERT_TRUE(Write(luaTwo, L"s", "two"));
  // luaOne is empty and is asked first, just as the first info archive was for b.info, but with
  // this key the miss passes the question on to luaTwo.
  EXPECT_EQ(Load(L"s.lua"), "two");
}

}  // namespace
