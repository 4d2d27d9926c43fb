/*
 * Checks the two MD5 variants, the text form of a digest, the codes made from resource names, and
 * the word scrambling. Calculate and CalculateAnsi agree on lengths such as 55 or 65 but differ on
 * 56, 64, 120 and 128 bytes, so a digest from one cannot stand in for the other. ToText writes the
 * digest bytes in reverse of the usual order; Standard turns the text round, and ToStandardOrder
 * does the same to the digest itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Encryption.h"
#include "Common/MD5.h"

using namespace Qarno;

namespace {
std::wstring Text(const String& s) { return std::wstring(s.GetData(), s.Length()); }
std::wstring EngineText(const std::string& bytes) {
  return Text(MD5::Calculate(bytes.data(), (_dword) bytes.size()).ToText());
}
std::wstring AnsiText(const std::string& bytes) {
  return Text(MD5::CalculateAnsi(bytes.data(), (_dword) bytes.size()).ToText());
}
// The RFC 1321 digest in its usual byte order, from the reversed text.
std::wstring Standard(const std::wstring& reversed) {
  std::wstring out;
  // Takes the digit pairs from the last to the first but keeps the order inside a pair, so a text
  // ending in "500190" starts as "900150".
  for (int i = 30; i >= 0; i -= 2) out += reversed.substr(i, 2);
  return out;
}
}  // namespace

TEST(MD5, KnownDigests) {
  EXPECT_EQ(EngineText(""), L"7e42f8ec980980e904b2008fd98c1dd4");
  EXPECT_EQ(EngineText("abc"), L"727fe1287d3f96d6b04fd23c98500190");
  EXPECT_EQ(Standard(EngineText("abc")), L"900150983cd24fb0d6963f7d28e17f72");
  // The engine's own forms for a whole block and for a 56-byte tail.
  EXPECT_EQ(EngineText(std::string(64, 'a')), L"0033e32569cade33125cd96289d4ff56");
  EXPECT_EQ(EngineText(std::string(56, 'a')), L"bb5988ca0a8bedaa49314d8c52299795");
  // RFC 1321 test suite, through the standard form.
  EXPECT_EQ(Standard(AnsiText("")), L"d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Standard(AnsiText("message digest")), L"f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(Standard(AnsiText("12345678901234567890123456789012345678901234567890123456789012345678901234567890")),
            L"57edf4a22be3c955ac49da2e2107b67a");
  EXPECT_EQ(Standard(AnsiText(std::string(64, 'a'))), L"014842d480b571495a4a0363793f7367");
  EXPECT_EQ(Standard(AnsiText(std::string(56, 'a'))), L"3b0c8ac703f828b04c6c197006d17218");
}

TEST(MD5, EngineDigestDiffersOnlyForWholeBlocksAnd56) {
  // These lengths surround the padding limits: a tail of 55 bytes is the longest that still leaves
  // room for the padding byte and the 8-byte length in the same block.
  for (size_t n : {1, 55, 57, 63, 65, 119, 121, 127, 129}) {
    std::string bytes(n, 'q');
    EXPECT_EQ(EngineText(bytes), AnsiText(bytes)) << n;
  }
  // 56 and 120 leave a tail of 56 bytes; 64 and 128 leave none.
  for (size_t n : {56, 64, 120, 128}) {
    std::string bytes(n, 'q');
    EXPECT_NE(EngineText(bytes), AnsiText(bytes)) << n;
  }
}

TEST(MD5, PiecesOf64KiBMatchOneCall) {
  std::vector<_byte> data(200001);
  // The shifted term keeps the data from simply repeating every 256 bytes.
  for (size_t i = 0; i < data.size(); i++) data[i] = (_byte) (i * 131 + (i >> 9));
  const _dword total = (_dword) data.size();
  MD5Code whole = MD5::Calculate(data.data(), total);
  // The total goes into each call because MD5's final block holds the length of the whole input,
  // not of a piece. The first three pieces are multiples of 64 bytes, and the last is 200001 -
  // 196608 = 3393.
  MD5Code state = MD5::Calculate(data.data(), 65536, total);
  state = MD5::Continue(state, data.data() + 65536, 65536, total);
  state = MD5::Continue(state, data.data() + 131072, 65536, total);
  state = MD5::Continue(state, data.data() + 196608, 3393, total);
  EXPECT_EQ(state, whole);
  // An input that is itself a multiple of 64 chains the same way.
  MD5Code two = MD5::Continue(MD5::Calculate(data.data(), 65536, 131072), data.data() + 65536, 65536, 131072);
  EXPECT_EQ(two, MD5::Calculate(data.data(), 131072));
}

TEST(MD5, DigestText) {
  MD5Code code(0x11223344, 0x55667788, 0x99aabbcc, 0xddeeff00);
  // The words are written from the last to the first, eight digits each.
  EXPECT_EQ(Text(code.ToText()), L"ddeeff0099aabbcc5566778811223344");
  EXPECT_EQ(MD5Code::FromText(code.ToText()), code);
  EXPECT_EQ(MD5Code::FromText(L"1f"), MD5Code(0x1F, 0, 0, 0));
  // Digits are grouped in eights from the right end, so the four extra ones on the left are
  // ignored. In the same way "123456789" gives 0x23456789 for word 0 and 1 for word 1.
  EXPECT_EQ(MD5Code::FromText(L"ABCDddeeff0099aabbcc5566778811223344"), code);
  EXPECT_EQ(MD5Code::FromText(L"0000000100000002"), MD5Code(2, 1, 0, 0));
  EXPECT_EQ(MD5Code::FromText(L"123456789"), MD5Code(0x23456789, 1, 0, 0));
  // Malformed texts: a non-hex character ends its group; nothing crashes.
  EXPECT_EQ(MD5Code::FromText(L"zz"), MD5Code());
  EXPECT_EQ(MD5Code::FromText(L""), MD5Code());
  EXPECT_EQ(MD5Code::FromText(L"12zz5678"), MD5Code(0x12, 0, 0, 0));
  // A minus sign is accepted and the value wraps, so -1 becomes 0xFFFFFFFF.
  EXPECT_EQ(MD5Code::FromText(L"-0000001"), MD5Code(0xFFFFFFFF, 0, 0, 0));
}

TEST(MD5, ResourceCodeOfAName) {
  wchar_t scratch[1024];
  // The name is joined to the root, lowered in case and given backslashes before it is hashed, so
  // both spellings yield the same code. Three different hashes of that key fill the first three
  // words, and the fourth is 0.
  MD5Code a = MD5Code::FromName(scratch, L"Data\\A.TXT", L"Root");
  MD5Code b = MD5Code::FromName(scratch, L"data/a.txt", L"root");
  EXPECT_EQ(a, b);
  StringPtr key(L"root\\data\\a.txt");
  EXPECT_EQ(a, MD5Code(key.Hash(), key.Hash31(), key.HashSum(), 0));
  // A leading "<" means that the rest is already a digest text, which is parsed instead of hashed.
  EXPECT_EQ(MD5Code::FromName(scratch, L"<0000000100000002", L"root"), MD5Code(2, 1, 0, 0));
}

TEST(Encryption, ScrambleWordsIsPositional) {
  MD5Code key(0x04030201, 0x08070605, 0x0c0b0a09, 0x100f0e0d);
  _byte data[24] = {}, split[24] = {};
  Encryption::ScrambleWords(data, 16, key, 0);
  // Starting from zeros shows the pattern itself: in each 8-byte block the first four bytes are
  // XORed with one key word, low byte first, and the other four are left alone.
  const _byte expected[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(data, expected, 16), 0);
  // Splits the data inside the first block; the last argument gives the position in the whole
  // stretch, so both pieces together must match the single call.
  Encryption::ScrambleWords(split, 6, key, 0);
  Encryption::ScrambleWords(split + 6, 10, key, 6);
  EXPECT_EQ(memcmp(data, split, 16), 0);
  // Applying the same XOR again restores the zeros.
  Encryption::ScrambleWords(data, 16, key, 0);
  const _byte zeros[16] = {};
  EXPECT_EQ(memcmp(data, zeros, 16), 0);
  // A stretch at offset 32 uses word 0 again (block 4).
  _byte late[4] = {};
  Encryption::ScrambleWords(late, 4, key, 32);
  EXPECT_EQ(late[0], 1);
}

TEST(MD5, StandardOrderTextIsTheUsualRfc1321Text) {
  MD5Code abc = MD5::CalculateAnsi("abc", 3);
  // For ToText to give the usual text, the four words must change places and the bytes within each
  // be reversed. Both steps undo themselves when repeated.
  EXPECT_EQ(Text(MD5Code::ToStandardOrder(abc).ToText()), L"900150983cd24fb0d6963f7d28e17f72");
  std::string s56(56, 'a');
  EXPECT_EQ(Text(MD5Code::ToStandardOrder(MD5::CalculateAnsi(s56.data(), 56)).ToText()),
            L"3b0c8ac703f828b04c6c197006d17218");
  // Twice gives the digest back.
  EXPECT_EQ(MD5Code::ToStandardOrder(MD5Code::ToStandardOrder(abc)), abc);
}
