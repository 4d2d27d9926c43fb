/*
 * Checks the heap wrapper, the byte helpers and the reference-counted buffers, above all how they
 * treat refused or damaged input. A counted buffer keeps two words in front of the pointer it
 * hands out, a marker and then the count. Creating or cloning starts the count at one,
 * AddRefBuffer raises it, and ReleaseRefBuffer returns true once the last reference is dropped,
 * and also for null.
 */
#include <gtest/gtest.h>

#include "Common/Memory.h"
#include "Support/LogCapture.h"

using namespace Qarno;
using QarnoTest::IsAssertReport;
using QarnoTest::LogCapture;

TEST(Memory, HeapAllocRefusesZeroAndHugeSizesSilently) {
  LogCapture log;
  EXPECT_EQ(Memory::HeapAlloc(0), nullptr);
  // Sizes from 0x7FFFFFFF up are turned down without an attempt and without a log line;
  // 0x7FFFFFFE, used in the next test, is the largest one tried.
  EXPECT_EQ(Memory::HeapAlloc(0x7FFFFFFF), nullptr);
  EXPECT_EQ(Memory::HeapAlloc(0xFFFFFFFF), nullptr);
  EXPECT_TRUE(log.trace.lines.empty());
  EXPECT_TRUE(log.error.lines.empty());
  void* block = Memory::HeapAlloc(16);
  ASSERT_NE(block, nullptr);
  Memory::HeapFree(block);
  Memory::HeapFree(nullptr);
}

TEST(Memory, ExhaustedHeapIsLoggedAndReported) {
  LogCapture log;
  // Attempted (not refused up front); no 32-bit process heap can give it.
  void* block = Memory::HeapAlloc(0x7FFFFFFE);
  ASSERT_EQ(block, nullptr);
  ASSERT_EQ(log.trace.lines.size(), 1u);
  EXPECT_EQ(log.trace.lines[0], L"[KL] Out of memory");
  // The message goes to both sinks, but the assertion that follows it only to the error sink.
  ASSERT_EQ(log.error.lines.size(), 2u);
  EXPECT_EQ(log.error.lines[0], L"[KL] Out of memory");
  EXPECT_TRUE(IsAssertReport(log.error.lines[1], L"pointer != _null", L"Source/Common/Memory", 101));
}

TEST(Memory, ExhaustedHeapWritesOnceWhereErrorSharesTrace) {
  LogCapture log;
  log.ShareErrorWithTrace();
  EXPECT_EQ(Memory::HeapAlloc(0x7FFFFFFE), nullptr);
  // Two lines rather than three: with a shared sink the message must not be written a second time.
  ASSERT_EQ(log.trace.lines.size(), 2u);
  EXPECT_EQ(log.trace.lines[0], L"[KL] Out of memory");
  EXPECT_TRUE(IsAssertReport(log.trace.lines[1], L"pointer != _null", L"Source/Common/Memory", 101));
}

TEST(Memory, CopySetCompare) {
  char a[8] = "abcdefg", b[8];
  Memory::MemSet(b, 'x', 8);
  EXPECT_EQ(b[7], 'x');
  Memory::MemCopy(b, a, 8);
  EXPECT_TRUE(Memory::MemCompare(a, b, 8));
  b[3] = 'X';
  EXPECT_FALSE(Memory::MemCompare(a, b, 8));
  EXPECT_TRUE(Memory::MemCompare(a, b, 0));
  Memory::MemCopy(a + 1, a, 4);  // overlapping ranges
  // The copy must behave as if the source were read first. Copying byte by byte from the front
  // would spread the first letter and give "aaaaafg".
  EXPECT_STREQ(a, "aabcdfg");
}

TEST(Memory, RefBufferCounting) {
  EXPECT_EQ(Memory::CreateRefBuffer(0), nullptr);
  EXPECT_EQ(Memory::CreateRefBuffer(0x7FFFFFFF), nullptr);
  EXPECT_EQ(Memory::AddRefBuffer(nullptr), nullptr);
  EXPECT_TRUE(Memory::ReleaseRefBuffer(nullptr));

  void* once = Memory::CreateRefBuffer(4);
  ASSERT_NE(once, nullptr);
  EXPECT_TRUE(Memory::ReleaseRefBuffer(once));

  const char text[] = "data";
  // Five bytes take in the terminator, which the string comparison below relies on.
  void* shared = Memory::CloneRefBuffer(text, 5);
  ASSERT_NE(shared, nullptr);
  EXPECT_STREQ(static_cast<char*>(shared), "data");
  EXPECT_EQ(Memory::AddRefBuffer(shared), shared);
  // The count went from 1 to 2, so this release leaves one reference and the next one frees the
  // buffer.
  EXPECT_FALSE(Memory::ReleaseRefBuffer(shared));
  EXPECT_TRUE(Memory::ReleaseRefBuffer(shared));

  // A null source is allowed and still gives a buffer; its contents are not checked here.
  void* blank = Memory::CloneRefBuffer(nullptr, 3);
  ASSERT_NE(blank, nullptr);
  EXPECT_TRUE(Memory::ReleaseRefBuffer(blank));
}

// A pointer whose header is not a live counted buffer is reported and left
// alone: nothing is counted and nothing is freed (freeing this stack array
// would corrupt the heap).
TEST(Memory, BadRefBufferHeaderIsReportedAndNotTouched) {
  void* real = Memory::CreateRefBuffer(4);
  ASSERT_NE(real, nullptr);
  // Reads the marker from a live buffer so that its value need not be repeated here. This must
  // come before the release, which frees the block.
  const _dword magic = static_cast<_dword*>(real)[-2];
  Memory::ReleaseRefBuffer(real);
  std::wstring magicText = L"( (_dword*) realbuffer )[0] == 0x";
  // Appends all eight hex digits in upper case, highest first, to match the expression text in the
  // report.
  for (int shift = 28; shift >= 0; shift -= 4) magicText += L"0123456789ABCDEF"[(magic >> shift) & 0xF];

  // The first case spoils one bit of the marker and keeps a valid count; the second keeps the
  // marker but has a count of 0.
  struct Case {
    _dword header[2];
    const wchar_t* expression;
    int addLine, releaseLine;
  } cases[] = {
      {{magic ^ 1, 1}, magicText.c_str(), 154, 169},
      {{magic, 0}, L"( (_dword*) realbuffer )[1] >= 1", 155, 170},
  };
  for (const Case& c : cases) {
    // Laid out like a real buffer: marker, count, then the data whose address a caller would hold.
    _dword fake[3] = {c.header[0], c.header[1], 0};
    LogCapture log;
    // The pointer comes back even when the header is rejected, so the result does not tell whether
    // a reference was added.
    EXPECT_EQ(Memory::AddRefBuffer(&fake[2]), &fake[2]);
    EXPECT_FALSE(Memory::ReleaseRefBuffer(&fake[2]));
    EXPECT_EQ(fake[0], c.header[0]);
    EXPECT_EQ(fake[1], c.header[1]);
    EXPECT_TRUE(log.trace.lines.empty());
    ASSERT_EQ(log.error.lines.size(), 2u);
    EXPECT_TRUE(IsAssertReport(log.error.lines[0], c.expression, L"Source/Common/Memory", c.addLine));
    EXPECT_TRUE(IsAssertReport(log.error.lines[1], c.expression, L"Source/Common/Memory", c.releaseLine));
  }
}
