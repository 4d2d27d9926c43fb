// Compressed blocks, whole (Decompress on a buffer) and streamed
// (DecompressStream through read and write functions in odd-sized pieces).
// Seeds: zlib and LZMA blocks of sample text packed by the engine, an
// empty block and bytes that are no block.
#include <string.h>

#include "Common/Compression.h"
#include "Fuzz/Fuzz.h"
#include "Support/SampleText.h"

using namespace Qarno;

namespace {

std::string Pack(const std::vector<_byte>& plain, bool lzma) {
  Buffer buffer;
  if (!plain.empty()) buffer.Assign(plain.data(), (_dword) plain.size(), true);
  Compression::Compress(buffer, lzma);
  return std::string((const char*) buffer.GetBuffer(), buffer.GetSize());
}

QarnoFuzz::Corpus Seeds() {
  QarnoFuzz::Corpus seeds;
  for (int lzma = 0; lzma < 2; ++lzma) {
    seeds.push_back(Pack(QarnoTest::SampleText(600), lzma == 1));
    seeds.push_back(Pack(QarnoTest::SampleText(3000, true), lzma == 1));
    seeds.push_back(Pack(std::vector<_byte>(5000, 'q'), lzma == 1));
    seeds.push_back(Pack({}, lzma == 1));
  }
  seeds.push_back("plain bytes, no block");
  return seeds;
}

_dword HeaderSize(const _byte* data) {
  return data[16] | (data[17] << 8) | (data[18] << 16) | ((_dword) data[19] << 24);
}

void Whole(const _byte* data, size_t size) {
  Buffer buffer;
  if (size > 0) buffer.Assign(data, (_dword) size, true);
  bool block = Compression::IsCompressed(data, (_dword) size);
  if (Compression::Decompress(buffer)) {
    if (block && buffer.GetSize() != HeaderSize(data)) QarnoFuzz::Fail("decoded size differs from the header's");
  } else if (buffer.GetSize() != size || (size > 0 && memcmp(buffer.GetBuffer(), data, size) != 0)) {
    QarnoFuzz::Fail("a failed decode changed the buffer");
  }
}

struct Source {
  const _byte* mAt;
  size_t mLeft;
  _dword mPiece;
};

bool Read(void* context, _byte* bytes, _dword& length) {
  Source* source = (Source*) context;
  // Pieces of varying size, never more than asked for.
  _dword n = source->mPiece < length ? source->mPiece : length;
  if (n > source->mLeft) n = (_dword) source->mLeft;
  memcpy(bytes, source->mAt, n);
  source->mAt += n;
  source->mLeft -= n;
  source->mPiece = source->mPiece * 7 % 9973 + 1;
  length = n;
  return true;
}

bool Write(void* context, _byte*, _dword& length) {
  *(_qword*) context += length;
  return true;
}

void Streamed(const _byte* data, size_t size) {
  if (!Compression::IsCompressed(data, (_dword) size)) return;
  Source source = {data, size, (_dword) (size % 4000 + 1)};
  _qword written = 0;
  if (Compression::DecompressStream(&Read, &source, &Write, &written) && written != HeaderSize(data))
    QarnoFuzz::Fail("streamed size differs from the header's");
}

}  // namespace

// A whole block may claim what its packed bytes can expand to, and LZMA
// properties may ask for a probability table of up to 6 MiB (lc + lp = 12);
// the stream form's own cost is also the dictionary (at most 64 MiB).
const size_t _LZMA_TABLES = 7 << 20;
QARNO_FUZZ_TARGET("compression-whole", Seeds, Whole, 16384, _LZMA_TABLES + QarnoFuzz::_ALLOWANCE);
QARNO_FUZZ_TARGET("compression-streamed", Seeds, Streamed, 0, (64 << 20) + _LZMA_TABLES + QarnoFuzz::_ALLOWANCE);
