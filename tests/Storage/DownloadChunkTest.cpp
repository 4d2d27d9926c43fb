// The resource downloader without a network: the chunk/fragment model fed
// straight through the data callback, resource records and tasks, digest
// failures and resets, the speed window, names refused, leak reports.
#include "Storage/DownloadTestSupport.h"

#include "Storage/Downloader.h"

using namespace QarnoTest;
using Qarno::DownloadRes;
using Qarno::DownloadTask;
using Qarno::ResourceDownloader;

namespace {

// Tests the resource downloader by calling its callbacks by hand: bytes go in through
// OnDownloaderData, requests are prompted by OnDownloaderReady and given up through
// OnDownloaderDrop. Most tests build a DataSet, let Start load its manifest and open the chunk
// table, add resources to a task, then compare chunk flags, fragment lists, written files and log
// lines. Where requests matter, a paused copy downloader serves as the one that asks. Start
// overwrites the fixture's downloader and manifest pointers, so a test that starts twice must
// delete both first, and tasks are released before their downloader goes because its destructor
// reports leaks.
const _dword _CHUNK = ResourceDownloader::_CHUNK_SIZE;

class Chunks : public DownloadTest {
 protected:
  // The name is compared exactly, including case and the folder prefix. 0xDEAD for a missing name
  // keeps a misspelt one from passing as a resource with 0 bytes finished.
  static _dword Finished(Qarno::IDownloadTask* task, const wchar_t* name) {
    for (_dword i = 0; i < task->GetResourceCount(); i++)
      if (std::wstring(task->GetResourceName(i).GetData()) == name) return task->GetResourceFinished(i);
    return 0xDEAD;
  }
  // Delivers the half-open range [from, to) of the data file; the last argument is the piece's
  // offset in that file, which decides the chunks it falls into.
  void Feed(const DataSet& set, _dword from, _dword to) {
    mDownloader->OnDownloaderData(nullptr, nullptr, set.mFile.data() + from, to - from, from);
  }
  // An absent chunk and a chunk whose list was cleared both give an empty result, so tests that
  // must tell them apart look at GetChunk first.
  std::vector<std::pair<_dword, int>> Frags(_dword id) {
    std::vector<std::pair<_dword, int>> out;
    const ResourceDownloader::Chunk* chunk = mDownloader->GetChunk(id);
    for (_dword i = 0; chunk != nullptr && i < chunk->mFrags.Length(); i++)
      out.push_back({chunk->mFrags[i].mOffset, chunk->mFrags[i].mFlag});
    return out;
  }
};

TEST_F(Chunks, TableSizeFollowsTheDataLength) {
  DataSet set = DataSet::Make({2 * _CHUNK + _CHUNK / 2});
  Start(set);
  EXPECT_EQ(mDownloader->GetChunkCount(), 3u);
  ASSERT_NE(mDownloader->GetChunk(2), nullptr);
  // A fresh chunk has one missing run: mFrags[0] marks its start and mFrags[1] its end, which here
  // is the end of the data and not the chunk border.
  EXPECT_EQ(mDownloader->GetChunk(2)->mFrags[1].mOffset, 2 * _CHUNK + _CHUNK / 2) << "the last chunk is half a chunk";
  delete mDownloader;
  delete mManifest;
  DataSet exact = DataSet::Make({2 * _CHUNK});
  Start(exact);
  // The table has one entry more than the whole chunks in the data: 2.5 chunks and exactly 2
  // chunks both give 3, and in the second case the last entry stays null.
  EXPECT_EQ(mDownloader->GetChunkCount(), 3u);
  EXPECT_EQ(mDownloader->GetChunk(2), nullptr) << "never used";
}

// Fragments are read in pairs: flag 0 opens a run of missing bytes and flag -1 closes it. {0, 0},
// {_CHUNK / 2, -1} therefore means that the first half is still missing, and received bytes are
// what no pair covers.
TEST_F(Chunks, PiecesMergeOnceInAnyOrderAndFinishResourcesAcrossChunks) {
  // r0 in chunk 0, r1 spans chunks 0-3, r2 (compressed) after it.
  DataSet set = DataSet::Make({_CHUNK / 2, 3 * _CHUNK, 1000});
  Start(set);
  Qarno::IDownloadTask* task = TaskOfAll();
  const _dword r1 = set.mItems[1].mOffset, end = (_dword) set.mFile.size();

  // The second half of chunk 0 first: (begin, 0), (middle, -1).
  Feed(set, _CHUNK / 2, _CHUNK);
  EXPECT_EQ(Frags(0), (std::vector<std::pair<_dword, int>>{{0, 0}, {_CHUNK / 2, -1}}));
  // r1 starts at _CHUNK / 2, so the whole piece is credited to it and none to r0.
  EXPECT_EQ(Finished(task, L"d\\r1.bin"), _CHUNK / 2);
  // Repeated bytes change nothing and credit nothing.
  Feed(set, _CHUNK / 2 + 10, _CHUNK - 10);
  EXPECT_EQ(Finished(task, L"d\\r1.bin"), _CHUNK / 2);
  // This counter adds up what came in, repeats included: half a chunk, then the same half less 10
  // bytes at each end. Only the credit of a resource ignores repeats.
  EXPECT_EQ(mDownloader->GetReceivedBytes(), _CHUNK / 2 + _CHUNK / 2 - 20);
  // The first half completes chunk 0 and r0.
  Feed(set, 0, _CHUNK / 2);
  // A complete chunk stays in memory while an unfinished resource still needs its bytes; here r1
  // runs on into chunk 3.
  ASSERT_NE(mDownloader->GetChunk(0), nullptr) << "r1 still spans it";
  EXPECT_EQ(mDownloader->GetChunk(0)->mFlag, -1) << "complete";
  EXPECT_EQ(mDownloader->GetChunk(0)->mFrags.Length(), 0u);
  EXPECT_TRUE(Written(L"r0.bin") == set.mItems[0].mContent);

  // A piece across a boundary and one inside a run.
  Feed(set, 2 * _CHUNK - 100, 2 * _CHUNK + 100);
  // The 200 bytes are split at the border: chunk 1 loses the last 100 bytes of its missing run,
  // chunk 2 the first 100.
  EXPECT_EQ(Frags(1), (std::vector<std::pair<_dword, int>>{{_CHUNK, 0}, {2 * _CHUNK - 100, -1}}));
  EXPECT_EQ(Frags(2), (std::vector<std::pair<_dword, int>>{{2 * _CHUNK + 100, 0}, {3 * _CHUNK, -1}}));
  Feed(set, 2 * _CHUNK + 1000, 2 * _CHUNK + 2000);
  // A piece inside a missing run splits it in two: 100 to 1000 and 2000 to the chunk's end are
  // still missing, counted from the start of chunk 2.
  EXPECT_EQ(Frags(2), (std::vector<std::pair<_dword, int>>{
                          {2 * _CHUNK + 100, 0}, {2 * _CHUNK + 1000, -1}, {2 * _CHUNK + 2000, 0}, {3 * _CHUNK, -1}}));
  // One piece over everything else: r1 is finished only now, whatever brought its bytes.
  EXPECT_EQ(TempFolder::Exists(Path(L"out\\d\\r1.bin")), false);
  Feed(set, _CHUNK, end);
  EXPECT_TRUE(Written(L"d\\r1.bin") == set.mItems[1].mContent);
  EXPECT_TRUE(Written(L"r2.bin") == set.mItems[2].mContent) << "decompressed when stored";
  // With each resource stored, no chunk is needed any longer and every entry is null again.
  for (_dword c = 0; c < mDownloader->GetChunkCount(); c++) EXPECT_EQ(mDownloader->GetChunk(c), nullptr) << c;
  EXPECT_EQ(task->GetProgress(), 1.0f);
  (void) r1;
  mDownloader->ReleaseTask(&task);
}

TEST_F(Chunks, ABadDigestSendsTheChunksBackAndTheRightBytesFinishLater) {
  DataSet set = DataSet::Make({_CHUNK / 4, _CHUNK, _CHUNK / 4});
  Start(set);
  // Logging must be on before the task is filled, because the start line is written as resources
  // are added.
  mDownloader->SetLogging(true);
  Qarno::IDownloadTask* task = TaskOfAll();
  EXPECT_EQ(mLog.Count(L"[DL] Start to download : d\\r1.bin (d\\r1.bin) (Normal)"), 1u);
  std::string bad = set.mFile;
  // One flipped bit inside r1 breaks its digest only; the bytes of r0 and r2 stay right.
  bad[set.mItems[1].mOffset + 5] ^= 1;
  // Up to the middle of r2: r1 completes and fails, r2 holds 100 bytes of chunk 1.
  const _dword cut = set.mItems[2].mOffset + 100;
  // Feed reads from the set's own good file, so the damaged copy has to go to the callback
  // directly.
  mDownloader->OnDownloaderData(nullptr, nullptr, bad.data(), cut, 0);
  EXPECT_EQ(mLog.Count(L"[DL] Bad checksum : d\\r1.bin - "), 1u);
  EXPECT_EQ(mLog.Count(L"[DL] Bad checksum : ", 2), 1u) << "to the error log too";
  EXPECT_FALSE(TempFolder::Exists(Path(L"out\\d\\r1.bin"))) << "nothing written";
  EXPECT_TRUE(Written(L"r0.bin") == set.mItems[0].mContent) << "finished before r1 failed";
  ASSERT_NE(mDownloader->GetChunk(1), nullptr);
  // Flag 0 is also what a fresh chunk has; the empty fragment list is what sets a reset chunk
  // apart.
  EXPECT_EQ(mDownloader->GetChunk(1)->mFlag, 0) << "to be fetched again";
  EXPECT_EQ(mDownloader->GetChunk(1)->mFrags.Length(), 0u);
  // Chunk 1 is thrown away whole, so the 100 good bytes of r2 in it must be fetched again and may
  // not stay counted.
  EXPECT_EQ(Finished(task, L"r2.bin"), 0u) << "r2's credit from the reset chunk is taken back";
  // Data for a chunk that is not requested is dropped; once requested, the right bytes finish.
  Feed(set, 0, (_dword) set.mFile.size());
  EXPECT_FALSE(TempFolder::Exists(Path(L"out\\d\\r1.bin")));
  mDownloader->CreateCopyDownloader(Path(L"none").c_str())->SetPaused(true);
  ::Sleep(250);  // r1's back-off after its failed check
  // Each call asks for one chunk. r1 runs from _CHUNK / 4 to 5 * _CHUNK / 4, so chunks 0 and 1
  // must both be requested before the bytes are fed again.
  mDownloader->OnDownloaderReady(mDownloader->GetDownloader(0));
  mDownloader->OnDownloaderReady(mDownloader->GetDownloader(0));
  Feed(set, 0, (_dword) set.mFile.size());
  EXPECT_TRUE(Written(L"d\\r1.bin") == set.mItems[1].mContent);
  EXPECT_TRUE(Written(L"r2.bin") == set.mItems[2].mContent);
  EXPECT_EQ(mLog.Count(L"[DL] Finish resource : d\\r1.bin - "), 1u);
  mDownloader->ReleaseTask(&task);
}

TEST_F(Chunks, SchedulingTakesFreshHighThenInFlightHighThenFreshLow) {
  // r0 in chunk 0 (low task), r1 in chunks 1-2 (high task).
  DataSet set = DataSet::Make({_CHUNK, 2 * _CHUNK});
  Start(set);
  Qarno::IDownloadTask* low = mDownloader->NewTask(0, 1);
  low->AddResource(L"r0.bin", L"");
  Qarno::IDownloadTask* high = mDownloader->NewTask(3, 1);
  high->AddResource(L"d\\r1.bin", L"");
  Qarno::IDownloader* dl = mDownloader->CreateCopyDownloader(Path(L"none").c_str());
  dl->SetPaused(true);
  // Flags of the three chunks: 0 is not asked for yet, a positive number is how often it was asked
  // for, and -9 stands for an absent chunk.
  auto flags = [&]() {
    std::vector<int> out;
    for (_dword c = 0; c < 3; c++) out.push_back(mDownloader->GetChunk(c) ? mDownloader->GetChunk(c)->mFlag : -9);
    return out;
  };
  mDownloader->OnDownloaderReady(dl);
  EXPECT_EQ(flags(), (std::vector<int>{0, 1, 0})) << "the high task's first chunk";
  mDownloader->OnDownloaderReady(dl);
  EXPECT_EQ(flags(), (std::vector<int>{0, 1, 1})) << "then its next fresh chunk";
  mDownloader->OnDownloaderReady(dl);
  // Both high chunks have one request by now, and the tie goes to the lower one.
  EXPECT_EQ(flags(), (std::vector<int>{0, 2, 1})) << "an in-flight high chunk before a fresh low one";
  high->Pause();
  mDownloader->OnDownloaderReady(dl);
  EXPECT_EQ(flags(), (std::vector<int>{1, 2, 1})) << "paused tasks are passed over";
  mDownloader->OnDownloaderReady(dl);
  EXPECT_EQ(flags(), (std::vector<int>{2, 2, 1})) << "an in-flight low chunk last";
  // Five ready calls make five requests, and the paused downloader keeps them all in its queue.
  EXPECT_EQ(static_cast<Qarno::Downloader*>(dl)->GetQueueLength(), 5u);
  mDownloader->ReleaseTask(&low);
  mDownloader->ReleaseTask(&high);
}

TEST_F(Chunks, ResourcesAreSharedAndCountedByTasks) {
  DataSet set = DataSet::Make({1000});
  // No chunk table is opened, as this test deals only with records, names and counts.
  Start(set, false);
  DownloadTask* a = static_cast<DownloadTask*>(mDownloader->NewTask(3, 1));
  EXPECT_TRUE(a->AddResource(L"r0.bin", L""));
  // Keys match without regard to case. Adding one again succeeds but leaves a single entry.
  EXPECT_TRUE(a->AddResource(L"R0.BIN", L""));
  EXPECT_TRUE(a->AddResource(L"http://127.0.0.1:1/x.bin", L"x.bin"));
  EXPECT_EQ(a->GetResourceCount(), 2u) << "the same key once";
  EXPECT_EQ(a->GetTotalBytes(), 1000u);
  // The order of these checks matters: the total is 1000 before GetProgress and 263144 after it,
  // as that call brings in the estimate for the unknown length.
  EXPECT_EQ(a->GetProgress(), 0.0f);
  EXPECT_EQ(a->GetTotalBytes(), 262144u + 1000u) << "256 KiB for the unknown length";
  Qarno::IDownloadTask* b = mDownloader->NewTask(1, 0);
  b->AddResource(L"r0.bin", L"");
  // Both tasks point to one record, so its reference count rises while the record count stays at
  // 2.
  EXPECT_EQ(a->mReses[0]->mRefCount, 2u);
  EXPECT_EQ(mDownloader->GetResourceRecordCount(), 2u);
  EXPECT_EQ(std::wstring(a->GetResourceName(0).GetData()), L"r0.bin");
  EXPECT_EQ(a->GetResourceLength(1), DownloadRes::_UNKNOWN);
  // An index out of range gives 0, which differs from the _UNKNOWN of a resource whose length is
  // not known yet.
  EXPECT_EQ(a->GetResourceLength(9), 0u);

  // Names that would leave the target root are refused.
  for (const wchar_t* name : {L"..\\up.bin", L"c:\\windows\\x.dll", L"\\\\host\\share\\x", L"..\\..\\x"})
    EXPECT_FALSE(a->AddResource(name, L"")) << std::wstring(name).c_str();
  // The target name is checked as well as the source, so a plain URL does not let a climbing
  // target through.
  EXPECT_FALSE(a->AddResource(L"http://127.0.0.1:1/x.bin", L"..\\..\\x.bin"));
  EXPECT_EQ(a->GetResourceCount(), 2u);

  // The callback is a static function without an object, so the address of the collector travels
  // in the user value.
  struct Listed {
    std::vector<std::wstring> sources;
    static void Each(const wchar_t* source, _dword, _dword, _dword, _dword, _dword user) {
      ((Listed*) (uintptr_t) user)->sources.push_back(source);
    }
  } listed;
  mDownloader->EnumDownloads(&Listed::Each, (_dword) (uintptr_t) &listed);
  EXPECT_EQ(listed.sources.size(), 2u) << "kind 0 tasks are left out";
  mDownloader->ReleaseTask(&b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(a->mReses[0]->mRefCount, 1u);
  // ReleaseTask nulls the interface pointer it is given, so it needs one of that exact type; a
  // itself keeps its old value and must not be used afterwards.
  Qarno::IDownloadTask* ia = a;
  mDownloader->ReleaseTask(&ia);
  EXPECT_EQ(mDownloader->GetResourceRecordCount(), 0u);
}

// A tag counts only as a whole word, in any case and with blanks around it: "a:needed" and "
// NEEDED " match, "neededx" does not.
TEST_F(Chunks, TagsComeFromTheSuffixWords) {
  std::string digest(32, '0');
  std::string text = "a.bin|" + digest + "|#0|1|a:needed\r\nb.bin|" + digest + "|#1|1|neededx\r\nc.bin|" + digest +
                     "|#2|1| NEEDED \r\n";
  mManifest = new Qarno::ResourceManifest();
  Qarno::TextReader reader;
  reader.Assign(text.data(), (_dword) text.size(), true);
  ASSERT_TRUE(mManifest->LoadText(reader));
  mDownloader = new ResourceDownloader();
  Qarno::IDownloadTask* task = mDownloader->NewTask(2, 1);
  task->AddNeededResources();
  Qarno::Array<Qarno::String> names = task->GetResourceNames();
  ASSERT_EQ(names.Length(), 2u);
  EXPECT_EQ(std::wstring(names[0].GetData()), L"a.bin");
  EXPECT_EQ(std::wstring(names[1].GetData()), L"c.bin");
  mDownloader->ReleaseTask(&task);
}

// No data ever arrives for a resource of length 0, so its check has to run when it is added;
// nothing is fed or requested between AddAllResources and the expectations.
TEST_F(Chunks, EmptyResourcesFinishOnceOrFailOnceWithoutLooping) {
  Qarno::String emptyDigest = DigestOf("").ToText();
  std::string right(emptyDigest.GetData(), emptyDigest.GetData() + 32);
  std::string text = "good.bin|" + right + "|#0|0\r\nbad.bin|0123456789abcdef0123456789abcdef|#0|0\r\nfree.bin|" +
                     std::string(32, '0') + "|#0|0\r\n";
  mManifest = new Qarno::ResourceManifest();
  Qarno::TextReader reader;
  reader.Assign(text.data(), (_dword) text.size(), true);
  ASSERT_TRUE(mManifest->LoadText(reader));
  mDownloader = new ResourceDownloader();
  mDownloader->OpenChunks();
  Qarno::IDownloadTask* task = mDownloader->NewTask(2, 1);
  task->AddAllResources();
  EXPECT_EQ(Written(L"good.bin"), "");
  EXPECT_EQ(Written(L"free.bin"), "") << "an all-zero digest always passes";
  EXPECT_FALSE(TempFolder::Exists(Path(L"out\\bad.bin")));
  EXPECT_EQ(mLog.Count(L"[DL] Bad checksum : bad.bin - "), 1u) << "once, not for ever";
  EXPECT_EQ(task->GetFinishedNames().Length(), 2u);
  EXPECT_EQ(task->GetUnfinishedNames().Length(), 1u);
  // All three lengths are 0, so bytes alone could not show that bad.bin is unfinished; progress
  // must still stay below 1.
  EXPECT_LT(task->GetProgress(), 1.0f);
  mDownloader->ReleaseTask(&task);
}

TEST_F(Chunks, LoadTasksHandOverStreamsWhenResumedAndComplete) {
  DataSet set = DataSet::Make({3000});
  Start(set);
  struct Done {
    int calls = 0;
    std::string bytes;
    static void Finish(Qarno::IDownloadTask* task, _dword user) {
      Done* done = (Done*) (uintptr_t) user;
      done->calls++;
      Qarno::IDataStream* stream = task->GetStream(0);
      Qarno::Buffer b;
      if (stream != nullptr && stream->ReadAll(b, false)) done->bytes.assign((const char*) b.GetBuffer(), b.GetSize());
    }
  } done;
  Qarno::IDownloadTask* task = mDownloader->NewLoadTask(3, 1, &Done::Finish, (_dword) (uintptr_t) &done);
  EXPECT_TRUE(task->IsPaused());
  task->AddResource(L"r0.bin", L"");
  // The resource is complete before the task is resumed, so the pause alone holds the callback
  // back.
  Feed(set, 0, (_dword) set.mFile.size());
  Qarno::IDownloader* copy = mDownloader->CreateCopyDownloader(Path(L"none").c_str());
  copy->SetPaused(true);
  mDownloader->OnDownloaderReady(copy);
  EXPECT_EQ(done.calls, 0) << "paused";
  task->Resume();
  mDownloader->OnDownloaderReady(copy);
  EXPECT_EQ(done.calls, 1);
  EXPECT_TRUE(done.bytes == set.mItems[0].mContent);
  // A further ready call must not hand over the same resource again.
  mDownloader->OnDownloaderReady(copy);
  EXPECT_EQ(done.calls, 1) << "loaded once";
  mDownloader->ReleaseTask(&task);
}

// The clock of the tests that install Tick. It moves only when a test sets it and keeps its value
// between tests, so each sets it before relying on it.
_dword sTick = 0;
_dword Tick() { return sTick; }

TEST_F(Chunks, SpeedWindowMovesByTheTimeThatPassed) {
  sTick = 50000;
  Qarno::Platform::SetTickSource(&Tick);
  DataSet set = DataSet::Make({4 * _CHUNK});
  Start(set);
  EXPECT_EQ(mDownloader->GetSpeed(0), 0.0f) << "no window, no division";
  EXPECT_EQ(mDownloader->GetSpeed(5), 0.0f);
  Feed(set, 0, 10240);
  sTick += 1000;
  Feed(set, 10240, 20480);
  // Speeds are in KiB per second: 10240 bytes in the last second give 10, and 20480 bytes over two
  // seconds give 10 again.
  EXPECT_FLOAT_EQ(mDownloader->GetSpeed(1), 10.0f);
  EXPECT_FLOAT_EQ(mDownloader->GetSpeed(2), 10.0f);
  // The window holds 10 seconds, so a request for 20 is cut to that: 20 KiB / 10 = 2.
  EXPECT_FLOAT_EQ(mDownloader->GetSpeed(20), 2.0f) << "over 10 seconds";
  // Three seconds in one step: the window moves three places, not one.
  sTick += 3000;
  // The second piece is now in the fourth place back and the first has left the range: 10 KiB / 4
  // = 2.5. A window moved by one place would hold both and give 5.
  EXPECT_FLOAT_EQ(mDownloader->GetSpeed(4), 2.5f);
  EXPECT_FLOAT_EQ(mDownloader->GetSpeed(3), 0.0f);
  sTick += 20000;
  EXPECT_FLOAT_EQ(mDownloader->GetSpeed(10), 0.0f);
  // The total does not depend on the window, which is empty by now.
  EXPECT_EQ(mDownloader->GetReceivedBytes(), 20480u);
  mDownloader->ResetReceivedBytes();
  EXPECT_EQ(mDownloader->GetReceivedBytes(), 0u);
  // Takes the fake clock out again; later tests would otherwise run on a time that stands still.
  Qarno::Platform::SetTickSource(nullptr);
}

// Back-offs of resources and chunks set either side of 2^31 and just
// before the wrap end after their wait, and stay ended however long ago
// that was (a stored deadline compared by its signed difference reads one
// left behind by 2^31 ms or more as far in the future).
TEST_F(Chunks, BackOffsEndAfterTheirWaitAtEveryUptime) {
  // 2^31 + 1, the smallest step here for which a signed difference turns negative.
  const _dword stale = 0x80000001u;
  Qarno::Platform::SetTickSource(&Tick);
  // The last start wraps during the first wait: 0xFFFFFFFF - 100 + 200 is 99.
  for (_dword start : {0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu - 100}) {
    SCOPED_TRACE(start);
    DownloadRes res(nullptr, L"k", L"k", false, 10, 0, Qarno::MD5Code());
    EXPECT_TRUE(res.IsDue(start)) << "nothing failed yet";
    res.Failed(start);
    EXPECT_FALSE(res.IsDue(start + 199));
    // The wait is over at exactly 200 ms, not one tick later.
    EXPECT_TRUE(res.IsDue(start + 200));
    res.Failed(start + 200);
    EXPECT_FALSE(res.IsDue(start + 200 + 399)) << "twice as long";
    EXPECT_TRUE(res.IsDue(start + 200 + 400 + stale));

    DataSet set = DataSet::Make({100});
    Start(set);
    // The downloader's own worker may pass once before it is paused: with
    // no task yet it finds nothing to ask for, and only this test asks.
    Qarno::IDownloader* dl = mDownloader->CreateCopyDownloader(Path(L"none").c_str());
    dl->SetPaused(true);
    Qarno::IDownloadTask* task = TaskOfAll();
    auto flag = [&] { return mDownloader->GetChunk(0)->mFlag; };
    sTick = start;
    mDownloader->OnDownloaderReady(dl);
    ASSERT_EQ(flag(), 1) << "asked at once";
    mDownloader->OnDownloaderDrop(dl, nullptr, 0, 100);  // given up: 200 ms
    sTick = start + 199;
    mDownloader->OnDownloaderReady(dl);
    // A drop does not lower the flag, so 1 means that no new request was made before the wait
    // ended.
    EXPECT_EQ(flag(), 1);
    sTick = start + 200;
    mDownloader->OnDownloaderReady(dl);
    EXPECT_EQ(flag(), 2);
    mDownloader->OnDownloaderDrop(dl, nullptr, 0, 100);  // again: 400 ms
    sTick = start + 200 + 400 + stale;
    mDownloader->OnDownloaderReady(dl);
    EXPECT_EQ(flag(), 3) << "left behind by 2^31 + 1 ms";
    // Each round builds its own downloader and manifest. The pointers are nulled because TearDown
    // deletes them once more after the last round.
    mDownloader->ReleaseTask(&task);
    delete mDownloader;
    mDownloader = nullptr;
    delete mManifest;
    mManifest = nullptr;
  }
  Qarno::Platform::SetTickSource(nullptr);
}

TEST_F(Chunks, LeakReportAtDestruction) {
  DataSet set = DataSet::Make({100});
  Start(set);
  // Left unreleased on purpose, to be the one leak that is reported.
  mDownloader->NewTask(1, 1);
  delete mDownloader;
  mDownloader = nullptr;
  EXPECT_EQ(mLog.Count(L"[RD] Caution! DownloadTask leaks : 1"), 1u);
  EXPECT_EQ(mLog.Count(std::wstring(76, L'-')), 2u);
  EXPECT_EQ(mLog.Count(L"[RD] Caution! DownloadTask leaks : 1", 2), 1u);
  // The destructor also withdraws the downloader from the engine, so no stale pointer stays
  // behind.
  EXPECT_EQ(Qarno::GetEngine()->mResourceDownloader, nullptr);
  // The log keeps its earlier lines, so a count of 1 below also shows that the leaking downloader
  // did not write the line about no leaks.
  mDownloader = new ResourceDownloader();
  mDownloader->OpenChunks();
  delete mDownloader;
  mDownloader = nullptr;
  EXPECT_EQ(mLog.Count(L"[RD] Congratulations! No resource loader leaks!"), 1u) << "the internal task is not counted";
}

}  // namespace
