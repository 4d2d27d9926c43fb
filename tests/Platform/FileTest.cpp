// The file layer on real files in the sandboxed temporary folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>
#include <string>

#include "Common/Compression.h"
#include "Common/MD5.h"
#include "Platform/File.h"
#include "Platform/FileSystem.h"
#include "Support/TempFolder.h"

using namespace Qarno;
using QarnoTest::TempFolder;

TEST(File, ClosedFileAndAllOrNothingTransfers) {
  TempFolder dir(L"file");
  File file;
  char byte = 'x';
  // Starts at a value that no read here gives, so the zero checked below proves that Read stored
  // the count.
  _dword done = 99;
  EXPECT_TRUE(file.Read(&byte, 0, &done));  // 0 bytes succeed even closed
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(file.Write(&byte, 0));  // but a closed file takes no write
  EXPECT_EQ(file.GetSize(), 0u);

  // Create makes the parent folders and replaces a read-only file.
  std::wstring path = dir / L"a\\b\\c.bin";
  ASSERT_TRUE(file.Create(path.c_str()));
  ASSERT_TRUE(file.Write("hello", 5));
  file.Close();
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(file.Create(path.c_str()));
  // The five bytes written before are gone: creating over an existing file starts it empty.
  EXPECT_EQ(file.GetSize(), 0u);
  ASSERT_TRUE(file.Write("12345", 5));
  ASSERT_TRUE(file.Seek(0));
  char text[16] = {};
  EXPECT_FALSE(file.Read(text, 10)) << "short read without a count must fail";
  // Seeks explicitly, so the result doesn't depend on where the failed read left the position.
  // From offset 1, 5 - 1 = 4 bytes remain, and with a count to report them the short read
  // succeeds.
  ASSERT_TRUE(file.Seek(1));
  EXPECT_TRUE(file.Read(text, 10, &done));
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(std::string(text, 4), "2345");
  // Truncate keeps the position.
  ASSERT_TRUE(file.Seek(2));
  // Cuts "12345" to "123"; the position 2 still lies inside the new length.
  EXPECT_TRUE(file.Truncate(3));
  EXPECT_EQ(file.Tell(), 2u);
  EXPECT_EQ(file.GetSize(), 3u);
  ASSERT_TRUE(file.Seek(0));
  Buffer all;
  EXPECT_TRUE(file.ReadAll(all));
  EXPECT_EQ(std::string((char*)all.GetBuffer(), all.GetSize()), "123");
  // A file of 2^31 bytes is too large to read whole (sparse: nothing is
  // written, nothing is read).
  ASSERT_TRUE(file.Truncate(0x80000000ull));
  ASSERT_TRUE(file.Seek(0));
  EXPECT_FALSE(file.ReadAll(all));
  // The 3 is the size left by the earlier ReadAll, so the size check has to come before the buffer
  // is resized or released.
  EXPECT_EQ(all.GetSize(), 3u) << "the buffer was touched";
  ASSERT_TRUE(file.Truncate(0));
  file.Close();
  EXPECT_FALSE(file.OpenRead((dir / L"missing").c_str()));
  EXPECT_FALSE(file.IsOpen());
}

TEST(File, TextFileWritesEachEncodingWithoutMark) {
  TempFolder dir(L"text");
  // The characters take one, two and three bytes in UTF-8. The last has no place in code page
  // 1252, so the ANSI case expects a question mark for it.
  const wchar_t* text = L"A\u00e9\u4e2d";
  struct Case {
    _dword mEncoding;
    // The UTF-16 row passes its length of 6, because a string built from the literal alone would
    // end at the first zero byte, after "A".
    std::string mBytes;
  } cases[] = {
      {TextFile::_UTF16, std::string("A\0\xe9\0\x2d\x4e", 6)},
      {TextFile::_UTF8, "A\xc3\xa9\xe4\xb8\xad"},
      {TextFile::_ANSI, "A\xe9?"},  // the ANSI code page (1252 in the sandbox)
  };
  for (auto& c : cases) {
    std::wstring path = dir / (L"t" + std::to_wstring(c.mEncoding));
    TextFile file;
    file.SetEncoding(c.mEncoding);
    ASSERT_TRUE(file.Create(path.c_str()));
    EXPECT_TRUE(file.WriteText(text));
    // An empty text succeeds and adds nothing, not even a terminator, as the exact byte comparison
    // below shows.
    EXPECT_TRUE(file.WriteText(L""));
    file.Close();
    EXPECT_EQ(TempFolder::ReadBytes(path), c.mBytes) << c.mEncoding;
  }
  TextFile closed;
  EXPECT_FALSE(closed.WriteText(L"x"));
}

TEST(FileSystem, WriteFileSetsTheExactLength) {
  TempFolder dir(L"write");
  std::wstring path = dir / L"sub\\f.bin";
  // A null source with a length gives that many zero bytes, and the missing folder "sub" is made
  // on the way.
  EXPECT_TRUE(Platform::WriteFile(path.c_str(), nullptr, 100));
  EXPECT_EQ(TempFolder::ReadBytes(path), std::string(100, '\0'));
  // The new content is shorter than the 100 bytes in place, so a write that kept the old tail
  // would fail the next check.
  EXPECT_TRUE(Platform::WriteFile(path.c_str(), "abc", 3));
  EXPECT_EQ(TempFolder::ReadBytes(path), "abc");
  Buffer buffer;
  ASSERT_TRUE(Platform::ReadFile(path.c_str(), buffer));
  // ReadFile also names the buffer after the path it was read from.
  EXPECT_EQ(buffer.GetName(), String(path.c_str()));
  EXPECT_TRUE(Platform::WriteBuffer(buffer, (dir / L"copy").c_str()));
  EXPECT_TRUE(Platform::CompareFiles(path.c_str(), (dir / L"copy").c_str()));
  EXPECT_TRUE(Platform::FileExists(path.c_str()));
  EXPECT_FALSE(Platform::DirectoryExists(path.c_str()));
  EXPECT_TRUE(Platform::DirectoryExists(dir.Path().c_str()));
}

TEST(FileSystem, CopyMoveDeleteAndCompare) {
  TempFolder dir(L"copy");
  // Both texts are 10 bytes long and differ in the last one only, so neither the size nor a look
  // at the start can tell them apart.
  TempFolder::WriteBytes(dir / L"a", "same data!");
  TempFolder::WriteBytes(dir / L"b", "same data?");
  TempFolder::WriteBytes(dir / L"e1", "");
  TempFolder::WriteBytes(dir / L"e2", "");
  EXPECT_TRUE(Platform::CompareFiles((dir / L"e1").c_str(), (dir / L"e2").c_str()));
  EXPECT_FALSE(Platform::CompareFiles((dir / L"a").c_str(), (dir / L"b").c_str())) << "last byte differs";
  EXPECT_FALSE(Platform::CompareFiles((dir / L"a").c_str(), (dir / L"e1").c_str()));
  // A file that can't be opened counts as different.
  EXPECT_FALSE(Platform::CompareFiles((dir / L"a").c_str(), (dir / L"none").c_str()));

  // The folders x and x\y don't exist yet; the copy has to make them.
  EXPECT_TRUE(Platform::CopyFile((dir / L"a").c_str(), (dir / L"x\\y\\a").c_str()));
  EXPECT_TRUE(Platform::CopyFile((dir / L"b").c_str(), (dir / L"x\\y\\a").c_str())) << "replaces";
  EXPECT_EQ(TempFolder::ReadBytes(dir / L"x\\y\\a"), "same data?");
  EXPECT_FALSE(Platform::CopyFile((dir / L"none").c_str(), (dir / L"z").c_str()));
  // The target holds the content of b by now, so the move must replace an existing file and remove
  // its source.
  EXPECT_TRUE(Platform::MoveFile((dir / L"a").c_str(), (dir / L"x\\y\\a").c_str()));
  EXPECT_EQ(TempFolder::ReadBytes(dir / L"x\\y\\a"), "same data!");
  EXPECT_FALSE(TempFolder::Exists(dir / L"a"));
  ::SetFileAttributesW((dir / L"b").c_str(), FILE_ATTRIBUTE_READONLY);
  // The Win32 call refuses to delete a read-only file, so success here needs the attribute dealt
  // with first.
  EXPECT_TRUE(Platform::DeleteFile((dir / L"b").c_str()));
  EXPECT_FALSE(TempFolder::Exists(dir / L"b"));
}

TEST(FileSystem, FileDigestReadsInBlocks) {
  TempFolder dir(L"md5");
  TempFolder::WriteBytes(dir / L"empty", "");
  // This isn't the text that standard MD5 tools print for empty input; compare engine digests only
  // with each other.
  EXPECT_EQ(Platform::GetFileMD5((dir / L"empty").c_str()).ToText(), String(L"7e42f8ec980980e904b2008fd98c1dd4"));
  // A missing file gives the default code, which differs from the digest of an empty file.
  EXPECT_EQ(Platform::GetFileMD5((dir / L"missing").c_str()), MD5Code());
  std::string big(200001, 0);
  // From one 64 KiB block to the next, i * 31 repeats modulo 256, but i / 7 grows by 9362 or 9363,
  // which is 146 or 147 modulo 256. Blocks that are swapped or read twice therefore change the
  // data. The size, 3 * 65536 + 3393, leaves a partial block at the end.
  for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 31 + i / 7);
  TempFolder::WriteBytes(dir / L"big", big);
  EXPECT_EQ(Platform::GetFileMD5((dir / L"big").c_str()), MD5::Calculate(big.data(), (_dword)big.size()));
  // A whole number of 64 KiB blocks: the engine digest has no padding block.
  std::string blocks(131072, 'q');
  // 131072 is 2 * 65536, so the last read that returns data fills its block completely and the end
  // of the file shows up only afterwards.
  TempFolder::WriteBytes(dir / L"blocks", blocks);
  EXPECT_EQ(Platform::GetFileMD5((dir / L"blocks").c_str()), MD5::Calculate(blocks.data(), (_dword)blocks.size()));
}

TEST(FileSystem, DirectoryTreeCreateAndPaths) {
  TempFolder dir(L"tree");
  // An empty path is refused, while a bare drive and a folder that already exists count as
  // success.
  EXPECT_FALSE(Platform::CreateDirectoryTree(L""));
  EXPECT_TRUE(Platform::CreateDirectoryTree(L"C:"));
  EXPECT_TRUE(Platform::CreateDirectoryTree(dir.Path().c_str()));
  std::wstring deep = dir / L"One/Two\\Three";
  EXPECT_TRUE(Platform::CreateDirectoryTree(deep.c_str()));
  EXPECT_TRUE(Platform::DirectoryExists(deep.c_str()));

  String before = Platform::GetCurrentDirectory();
  EXPECT_GT(before.Length(), 0u);
  // The call makes the missing folder and returns its path in lower case without the trailing
  // backslash. The current folder must be the same afterwards.
  String full = Platform::GetFullDirectoryPath((dir / L"New\\Folder\\").c_str());
  EXPECT_TRUE(Platform::DirectoryExists((dir / L"New\\Folder").c_str()));
  EXPECT_EQ(Platform::GetCurrentDirectory(), before);
  String expected = String((dir / L"new\\folder").c_str());
  expected.Lowercase();
  EXPECT_EQ(full, expected);
  // Pushing makes the missing folder, enters it and returns the folder that was current before,
  // which the caller keeps for the way back.
  String previous = Platform::PushCurrentDirectory((dir / L"pushed").c_str());
  EXPECT_EQ(previous, before);
  EXPECT_TRUE(Platform::DirectoryExists((dir / L"pushed").c_str()));
  // Windows doesn't remove a folder while it is a process's current one, so the test leaves it
  // before the temporary folder is cleaned up.
  Platform::PushCurrentDirectory(previous);

  std::wstring probe = dir / L"probe\\deeper";
  EXPECT_GT(Platform::GetFreeDiskSpace(probe.c_str()), 0u);
  EXPECT_FALSE(TempFolder::Exists(probe)) << "the probe folder stays behind";
}

// The free-space probe makes a missing folder tree for the query and
// removes only what it made: never a folder that was there, one that was
// filled meanwhile, a drive root or a drive's current folder.
TEST(FileSystem, FreeSpaceProbeRemovesOnlyTheFoldersItMade) {
  TempFolder dir(L"space");
  // Three levels are missing, so the cleanup has to climb from "deepest" up to "made" and stop at
  // the folder that was there before.
  std::wstring probe = dir / L"made\\deeper\\deepest";
  EXPECT_GT(Platform::GetFreeDiskSpace(probe.c_str()), 0u);
  EXPECT_FALSE(TempFolder::Exists(dir / L"made")) << "every folder the probe made goes";
  EXPECT_TRUE(TempFolder::Exists(dir.Path()));

  // Drives: the root and a drive-relative path answer for the drive and
  // touch nothing, also when the drive's current folder is ours.
  ::CreateDirectoryW((dir / L"current").c_str(), nullptr);
  TempFolder::WriteBytes(dir / L"current\\kept.txt", "kept");
  ASSERT_TRUE(TempFolder::Exists(dir / L"current\\kept.txt"));
  String previous = Platform::PushCurrentDirectory((dir / L"current").c_str());
  // "c:" without a slash means the current folder of that drive, and "c:rel\sub" is relative to
  // it. Taken as ordinary folders to make and remove, they would act on "current".
  for (const wchar_t* drive : {L"c:", L"c:\\", L"c:/", L"c:rel\\sub"}) {
    SCOPED_TRACE(drive);
    EXPECT_GT(Platform::GetFreeDiskSpace(drive), 0u);
    EXPECT_TRUE(TempFolder::Exists(dir / L"current\\kept.txt"));
    EXPECT_FALSE(TempFolder::Exists(dir / L"current\\rel"));
  }
  Platform::PushCurrentDirectory(previous);

  // A file that another thread puts into the probe's folder while the probe
  // runs stays, and so does its folder.
  int filled = 0;
  // Whether the filler hits the short life of the folder is up to the scheduler, so the loop tries
  // up to 300 rounds and stops after 5 hits. The count printed at the end tells how many rounds
  // tested the case.
  for (int round = 0; round < 300 && filled < 5; ++round) {
    std::wstring folder = dir / (L"race" + std::to_wstring(round) + L"\\inner");
    std::wstring file = folder + L"\\theirs.txt";
    std::atomic<bool> stop{false}, made{false};
    std::thread filler([&] {
      while (!stop) {
        // CREATE_NEW fails as long as the folder is missing, so the thread spins until the probe
        // has made it. Success means the file got in before the folder was removed.
        HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
          ::CloseHandle(h);
          made = true;
          return;
        }
      }
    });
    ::Sleep(0);
    Platform::GetFreeDiskSpace(folder.c_str());
    stop = true;
    // The thread must have ended before the result is read, or a file could still appear after the
    // check.
    filler.join();
    if (!made) continue;
    ++filled;
    EXPECT_TRUE(TempFolder::Exists(file)) << "round " << round;
  }
  std::printf("probe folders filled meanwhile: %d\n", filled);
}

namespace {
// The listing callback is a plain function that gets two _dword values besides the path, so the
// set to fill is reached through this pointer. It must be set before a listing that reports
// anything.
std::set<std::wstring>* sSeen;
void Collect(const wchar_t* path, _dword user1, _dword user2) {
  // The two user values must arrive unchanged from the listing call.
  EXPECT_EQ(user1, 11u);
  EXPECT_EQ(user2, 22u);
  sSeen->insert(path);
}
}  // namespace

TEST(FileSystem, ListingReportsRelativePaths) {
  TempFolder dir(L"list");
  Platform::CreateDirectoryTree((dir / L"sub\\inner").c_str());
  Platform::CreateDirectoryTree((dir / L"other").c_str());
  TempFolder::WriteBytes(dir / L"top.txt", "1");
  TempFolder::WriteBytes(dir / L"sub\\mid.txt", "2");
  TempFolder::WriteBytes(dir / L"sub\\inner\\low.txt", "3");
  std::set<std::wstring> seen;
  sSeen = &seen;
  EXPECT_EQ(Platform::ListFiles(dir.Path().c_str(), false, Collect, 11, 22), 1u);
  EXPECT_EQ(seen, std::set<std::wstring>({L"top.txt"}));
  seen.clear();
  // The trailing separator must neither be doubled nor show up in the reported paths; the call
  // below does the same with a forward slash.
  EXPECT_EQ(Platform::ListFiles((dir.Path() + L"\\").c_str(), true, Collect, 11, 22), 3u);
  EXPECT_EQ(seen, std::set<std::wstring>({L"top.txt", L"sub\\mid.txt", L"sub\\inner\\low.txt"}));
  seen.clear();
  // Directories are listed one level deep: "sub\inner" isn't reported.
  EXPECT_EQ(Platform::ListDirectories((dir.Path() + L"/").c_str(), Collect, 11, 22), 2u);
  EXPECT_EQ(seen, std::set<std::wstring>({L"sub", L"other"}));
  // An empty path lists nothing; it doesn't stand for the current folder.
  EXPECT_EQ(Platform::ListFiles(L"", true, Collect, 11, 22), 0u);
  sSeen = nullptr;
}

TEST(FileSystem, DecompressFileReplacesOnlyWhenComplete) {
  TempFolder dir(L"unpack");
  std::string plain(300000, 0);
  // The 12-character phrase makes the data compress well, and the shift by 0, 1 or 2 every 4096
  // bytes keeps it from being the same throughout.
  for (size_t i = 0; i < plain.size(); i++) plain[i] = (char)("engine data "[i % 12] + (i / 4096) % 3);
  for (bool lzma : {false, true}) {
    Buffer block;
    block.Assign(plain.data(), (_dword)plain.size(), true);
    // Compress replaces the content of the block in place, so the packed bytes are copied out of
    // the same buffer.
    ASSERT_TRUE(Compression::Compress(block, lzma));
    std::string packed((char*)block.GetBuffer(), block.GetSize());
    std::wstring path = dir / L"packed.bin";

    TempFolder::WriteBytes(path, packed);
    EXPECT_TRUE(Platform::IsCompressedFile(path.c_str()));
    EXPECT_TRUE(Platform::DecompressFile(path.c_str())) << lzma;
    EXPECT_EQ(TempFolder::ReadBytes(path), plain) << lzma;
    EXPECT_FALSE(TempFolder::Exists(path + L".tmp"));
    // Decompressing a plain file does nothing.
    EXPECT_TRUE(Platform::DecompressFile(path.c_str()));
    EXPECT_EQ(TempFolder::ReadBytes(path), plain);

    // A cut-off block and a damaged one leave the original as it was.
    std::string cut = packed.substr(0, packed.size() / 2);
    std::string damaged = packed;
    // The first 40 bytes stay intact. The file must still be recognised as compressed, because a
    // plain file would make DecompressFile return true.
    for (size_t i = 40; i < damaged.size(); i += 7) damaged[i] ^= 0x5a;
    for (const std::string& bad : {cut, damaged}) {
      TempFolder::WriteBytes(path, bad);
      EXPECT_FALSE(Platform::DecompressFile(path.c_str())) << lzma;
      EXPECT_EQ(TempFolder::ReadBytes(path), bad) << lzma;
      EXPECT_FALSE(TempFolder::Exists(path + L".tmp")) << lzma;
    }
  }
  EXPECT_FALSE(Platform::IsCompressedFile((dir / L"none").c_str()));
}

namespace {
// Links to a folder outside a tree. Wine cannot make NTFS junctions, and
// starting Unix programs from a test wedges the Wine server now and then,
// so ctest's fixture (make-links.sh) makes Unix symbolic links beforehand,
// which Wine shows as directory reparse points; QARNO_LINK_FIXTURE names
// their folder as a Unix path (drive Z: is the Unix root).
std::wstring LinkFixture() {
  wchar_t unixPath[1024];
  DWORD n = ::GetEnvironmentVariableW(L"QARNO_LINK_FIXTURE", unixPath, 1024);
  // The call returns 0 for an unset variable and the needed size when the buffer is too small.
  // Both give an empty path, on which the test skips.
  if (n == 0 || n >= 1024) return std::wstring();
  // "/tmp/x" becomes "Z:\tmp\x".
  std::wstring path = L"Z:" + std::wstring(unixPath, n);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}
bool IsReparsePoint(const std::wstring& path) {
  DWORD a = ::GetFileAttributesW(path.c_str());
  // The failure value has all bits set, so without the first test a missing path would pass as a
  // reparse point.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}
}  // namespace

TEST(FileSystem, RemoveDirectoryTreeRemovesPlainTrees) {
  TempFolder dir(L"remove");
  EXPECT_FALSE(Platform::RemoveDirectoryTree(L""));
  EXPECT_FALSE(Platform::RemoveDirectoryTree((dir / L"missing").c_str()));
  std::wstring tree = dir / L"tree";
  Platform::CreateDirectoryTree((tree + L"\\a\\b").c_str());
  TempFolder::WriteBytes(tree + L"\\top", "1");
  TempFolder::WriteBytes(tree + L"\\a\\b\\low", "2");
  ::SetFileAttributesW((tree + L"\\a\\b\\low").c_str(), FILE_ATTRIBUTE_READONLY);
  // The read-only file two levels down must not stop the removal.
  EXPECT_TRUE(Platform::RemoveDirectoryTree(tree.c_str()));
  EXPECT_FALSE(TempFolder::Exists(tree));
}

TEST(FileSystem, RemoveDirectoryTreeNeverEntersReparsePoints) {
  std::wstring fixture = LinkFixture();
  if (fixture.empty()) GTEST_SKIP() << "QARNO_LINK_FIXTURE is not set (run through ctest)";
  std::wstring tree = fixture + L"\\tree", outside = fixture + L"\\precious";
  // If the links didn't show as reparse points, the checks below would prove nothing about them.
  ASSERT_TRUE(IsReparsePoint(tree + L"\\sub\\link"));
  ASSERT_TRUE(IsReparsePoint(fixture + L"\\direct"));

  // A tree holding a link to a folder outside it.
  Platform::RemoveDirectoryTree(tree.c_str());
  EXPECT_EQ(TempFolder::ReadBytes(outside + L"\\keep.txt"), "keep me");
  // The plain file beside the link is gone, so the removal did work in the folder that holds the
  // link.
  EXPECT_FALSE(TempFolder::Exists(tree + L"\\sub\\gone.txt"));
  // The link itself as the tree: removed as a link, if at all.
  Platform::RemoveDirectoryTree((fixture + L"\\direct").c_str());
  EXPECT_EQ(TempFolder::ReadBytes(outside + L"\\keep.txt"), "keep me");
}
