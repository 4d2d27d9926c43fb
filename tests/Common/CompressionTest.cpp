/*
 * Packs one sample with zlib and with LZMA, then checks that the whole-buffer and the streaming
 * unpackers restore it, and how they answer damaged input. The two blocks are made once for the
 * suite and shared, so a test changes only its own copy. Whole-buffer calls work in place on a
 * Buffer, while the stream form pulls from MemoryReader and pushes to Collect. The log lines are
 * part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Compression.h"
#include "Support/SampleText.h"
#include "Support/LogCapture.h"

using namespace Qarno;

namespace {

// A snapshot to compare with later; an empty buffer gives an empty vector.
std::vector<_byte> Bytes(const Buffer& buffer) {
  return std::vector<_byte>(buffer.GetBuffer(), buffer.GetBuffer() + buffer.GetSize());
}

// Copies, so that packing or unpacking in place cannot reach the shared blocks.
void Load(Buffer& buffer, const std::vector<_byte>& bytes) {
  ASSERT_TRUE(buffer.Assign(bytes.data(), (_dword) bytes.size(), true));
}


// The packed forms of one sample, made once (LZMA level 9 is slow).
class CompressedBlocks : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The loop index is both the coder choice and the
  // place in sBlock: 0 for zlib, 1 for LZMA.
  static void SetUpTestSuite() {
    sPlain = QarnoTest::SampleText(150000);
    for (int lzma = 0; lzma < 2; lzma++) {
      Buffer buffer;
      buffer.Assign(sPlain.data(), (_dword) sPlain.size(), true);
      ASSERT_TRUE(Compression::Compress(buffer, lzma == 1));
      sBlock[lzma] = Bytes(buffer);
    }
  }
  static inline std::vector<_byte> sPlain;
  static inline std::vector<_byte> sBlock[2];  // zlib, LZMA
};

// Source for the stream form. On entry `length` is the room offered, on return the bytes
// delivered, at most `piece` per call. With 1000 bytes left and a piece of 777, the calls give
// 777, 223 and then 0. The end of the data is a length of 0 with a true result, not a failure.
struct MemoryReader {
  const std::vector<_byte>* data;
  size_t position;
  _dword piece;
  static bool Read(void* context, _byte* bytes, _dword& length) {
    MemoryReader* r = (MemoryReader*) context;
    _dword left = (_dword) (r->data->size() - r->position);
    if (length > r->piece) length = r->piece;
    if (length > left) length = left;
    memcpy(bytes, r->data->data() + r->position, length);
    r->position += length;
    return true;
  }
};

// The sink: takes all it is given and leaves `length` as it came.
bool Collect(void* context, _byte* bytes, _dword& length) {
  std::vector<_byte>* out = (std::vector<_byte>*) context;
  out->insert(out->end(), bytes, bytes + length);
  return true;
}

// Clears `out` first, so it holds this run only. After a failure it may still hold what was
// unpacked before the damage was met.
bool Stream(const std::vector<_byte>& block, std::vector<_byte>& out, _dword piece = 65536) {
  MemoryReader reader{&block, 0, piece};
  out.clear();
  return Compression::DecompressStream(&MemoryReader::Read, &reader, &Collect, &out);
}

}  // namespace

TEST_F(CompressedBlocks, HeaderAndRoundTrip) {
  const std::vector<_byte>& zlib = sBlock[0];
  const std::vector<_byte>& lzma = sBlock[1];
  ASSERT_GT(zlib.size(), 20u);
  // The header is 20 bytes: the kind tag in 0 to 7, coder data in 8 to 15, the unpacked size in 16
  // to 19. Byte 15 is zero for LZMA and non-zero for zlib.
  EXPECT_NE(zlib[15], 0);
  const _byte props[] = {0x5D, 0x00, 0x00, 0x00, 0x01, 0, 0, 0};
  EXPECT_EQ(memcmp(lzma.data() + 8, props, 8), 0);
  EXPECT_EQ(memcmp(zlib.data(), lzma.data(), 8), 0);  // the same kind tag
  for (const auto* block : {&zlib, &lzma}) {
    EXPECT_TRUE(Compression::IsCompressed(block->data(), (_dword) block->size()));
    // Low byte first: a size of 150000 is stored as F0 49 02 00.
    _dword size = (*block)[16] | ((*block)[17] << 8) | ((*block)[18] << 16) | ((*block)[19] << 24);
    EXPECT_EQ(size, sPlain.size());
    EXPECT_LT(block->size(), sPlain.size() / 2);

    Buffer buffer;
    Load(buffer, *block);
    // A block is not packed again.
    EXPECT_TRUE(Compression::Compress(buffer, true));
    // The zlib block also stays as it is, although LZMA was asked for.
    EXPECT_EQ(Bytes(buffer), *block);
    ASSERT_TRUE(Compression::Decompress(buffer));
    EXPECT_EQ(Bytes(buffer), sPlain);

    std::vector<_byte> out;
    EXPECT_TRUE(Stream(*block, out, 1000));
    EXPECT_EQ(out, sPlain);
  }
}

TEST_F(CompressedBlocks, EmptyAndNonBlocksPassThrough) {
  for (bool lzma : {false, true}) {
    Buffer buffer;
    ASSERT_TRUE(Compression::Compress(buffer, lzma));
    // Empty input still becomes a full block with a body, so it can be recognised and unpacked to
    // nothing.
    EXPECT_GT(buffer.GetSize(), 20u);
    EXPECT_TRUE(Compression::IsCompressed(buffer.GetBuffer(), buffer.GetSize()));
    ASSERT_TRUE(Compression::Decompress(buffer));
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
  }
  std::vector<_byte> short19(sBlock[0].begin(), sBlock[0].begin() + 19);
  std::vector<_byte> untagged = sBlock[0];
  untagged[0] ^= 1;
  // One byte short of a header, one bit wrong in the tag, and plain text: none is a block, so
  // Decompress succeeds and changes nothing.
  for (const auto* bytes : {&short19, &untagged, &sPlain}) {
    Buffer buffer;
    Load(buffer, *bytes);
    EXPECT_TRUE(Compression::Decompress(buffer));
    EXPECT_EQ(Bytes(buffer), *bytes);
  }
}

TEST_F(CompressedBlocks, CorruptBlocksFailCleanly) {
  struct Damage {
    int coder;        // 0 zlib, 1 LZMA
    long position;    // byte to flip, or -1
    long keep;        // bytes kept, or -1 for all
    _byte flip;
  };
  std::vector<Damage> table;
  for (int coder = 0; coder < 2; coder++) {
    long size = (long) sBlock[coder].size();
    // Keeping 20 bytes leaves a header without a body; the last entries cut only the tail.
    for (long keep : {20L, 21L, 26L, 100L, size / 2, size - 8, size - 1})
      table.push_back({coder, -1, keep, 0});
    // Offsets 16 to 19 damage the stored size and the later ones the body. Bytes 0 to 7 are left
    // out because a block with a wrong tag passes through as plain data and does not fail.
    for (long position : {16L, 18L, 19L, 21L, 40L, size / 3, size / 2, size - 5, size - 1})
      table.push_back({coder, position, -1, 0x5A});
  }
  // Byte 15 goes from 0 to 0x5A, which selects the other coder.
  table.push_back({1, 15, -1, 0x5A});  // an LZMA body read as zlib
  table.push_back({0, 15, -1, 0x01});  // a zlib body read as LZMA
  table.push_back({1, 8, -1, 0xFF});   // LZMA properties out of range
  table.push_back({1, 8, -1, 0x01});  // other lc/lp/pb

  for (const Damage& d : table) {
    std::vector<_byte> bad = sBlock[d.coder];
    if (d.keep >= 0) bad.resize(d.keep);
    if (d.position >= 0) bad[d.position] ^= d.flip;
    SCOPED_TRACE(testing::Message() << "coder " << d.coder << " flip " << d.position << " keep " << d.keep);

    QarnoTest::LogCapture log;
    Buffer buffer;
    Load(buffer, bad);
    EXPECT_FALSE(Compression::Decompress(buffer));
    // A failed call must leave the packed bytes in the buffer, not a half-unpacked result.
    EXPECT_EQ(Bytes(buffer), bad);
    ASSERT_FALSE(log.trace.lines.empty());
    EXPECT_EQ(log.trace.lines[0].rfind(L"[QV] Decompress(", 0), 0u) << log.trace.lines[0];
    // With separate sinks the same lines go to both.
    EXPECT_EQ(log.error.lines, log.trace.lines);

    std::vector<_byte> out;
    EXPECT_FALSE(Stream(bad, out, 777));
    // Output may already have been passed on when the damage is found, so only its length is
    // bounded here.
    EXPECT_LE(out.size(), sPlain.size());  // never more than the header's size
  }
}

TEST_F(CompressedBlocks, DamageIsLoggedWithTheCoderCode) {
  std::vector<_byte> bad = sBlock[0];
  bad[bad.size() / 2] ^= 0xFF;
  QarnoTest::LogCapture log;
  log.ShareErrorWithTrace();
  Buffer buffer;
  Load(buffer, bad);
  EXPECT_FALSE(Compression::Decompress(buffer));
  ASSERT_EQ(log.trace.lines.size(), 1u);  // shared sinks: written once
  // Compared only as far as the minus sign, so any negative zlib code will do.
  EXPECT_EQ(log.trace.lines[0].rfind(L"[QV] Decompress(Zip) Error Code : -", 0), 0u);

  // Byte 15 alone chooses the coder: a zlib body read as LZMA.
  bad = sBlock[0];
  bad[15] = 0;
  Load(buffer, bad);
  EXPECT_FALSE(Compression::Decompress(buffer));
  // The capture still holds the first line, so this failure is the second.
  ASSERT_EQ(log.trace.lines.size(), 2u);
  EXPECT_EQ(log.trace.lines[1].rfind(L"[QV] Decompress(7z) Error Code : ", 0), 0u);
}

// A header size beyond what the packed bytes can expand to is damage, found
// before anything is allocated for it (no out-of-memory line).
TEST_F(CompressedBlocks, UnpackedSizeBeyondThePackedBytesFails) {
  // Each block is under half the sample's size. Deflate expands at most about 1032 to 1, so a body
  // below 75000 bytes cannot reach the 0x40000000 claimed in the zlib case.
  struct Case {
    int coder;
    _dword size;
    const wchar_t* line;
  } cases[] = {
      {1, 0xFFF0F0F0, L"[QV] Decompress(7z) Error Code : 1"},
      {1, 0x7FFFFFFE, L"[QV] Decompress(7z) Error Code : 1"},
      {0, 0x40000000, L"[QV] Decompress(Zip) Error Code : -3"},
  };
  for (const Case& c : cases) {
    std::vector<_byte> bad = sBlock[c.coder];
    for (int i = 0; i < 4; i++) bad[16 + i] = (_byte) (c.size >> (8 * i));
    QarnoTest::LogCapture log;
    Buffer buffer;
    Load(buffer, bad);
    EXPECT_FALSE(Compression::Decompress(buffer));
    EXPECT_EQ(Bytes(buffer), bad);
    ASSERT_EQ(log.trace.lines.size(), 1u);
    EXPECT_EQ(log.trace.lines[0], c.line);
  }
}

// The stream form's LZMA dictionary: sized by the header's size when that
// is smaller (a block packed with 16 MiB still decodes), refused over 64 MiB.
TEST_F(CompressedBlocks, StreamDictionaryIsBounded) {
  // 16 MiB, exactly the limit, one byte above it, and the largest value: the limit itself is still
  // accepted.
  for (_dword dictionary : {1u << 24, 64u << 20, (64u << 20) + 1, 0xFFFFFFFFu}) {
    std::vector<_byte> block = sBlock[1];
    // The dictionary size sits in bytes 9 to 12, low byte first, right after the property byte at
    // 8.
    for (int i = 0; i < 4; i++) block[9 + i] = (_byte) (dictionary >> (8 * i));
    SCOPED_TRACE(dictionary);
    QarnoTest::LogCapture log;
    std::vector<_byte> out;
    bool accepted = dictionary <= (64u << 20);
    EXPECT_EQ(Stream(block, out, 4096), accepted);
    if (accepted) {
      EXPECT_EQ(out, sPlain);
    } else {
      ASSERT_EQ(log.trace.lines.size(), 1u);
      EXPECT_EQ(log.trace.lines[0], L"[QV] Decompress(7z) Error Code : 4");
    }
  }
}

TEST_F(CompressedBlocks, StreamStopsAtTheUnpackedSize) {
  std::vector<_byte> padded = sBlock[1];
  // Bytes after the end of the block are not damage: the stream is done once the header's size has
  // been delivered.
  padded.insert(padded.end(), 5000, 0xAB);
  std::vector<_byte> out;
  EXPECT_TRUE(Stream(padded, out));
  EXPECT_EQ(out, sPlain);

  QarnoTest::LogCapture log;
  EXPECT_FALSE(Compression::DecompressStream(nullptr, nullptr, nullptr, nullptr));
  // One report for each null argument, the two contexts included: the checks do not stop at the
  // first failure.
  ASSERT_EQ(log.error.lines.size(), 4u);
  const wchar_t* file = L"Source/Common/Compression";
  EXPECT_TRUE(QarnoTest::IsAssertReport(log.error.lines[0], L"readfunc != _null", file, 356));
  EXPECT_TRUE(QarnoTest::IsAssertReport(log.error.lines[3], L"writedata != _null", file, 359));
}
