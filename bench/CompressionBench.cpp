// Compressed-block decoding against the bare coders on the same blocks:
// Decompress (header parse, allocation, size check) against zlib's
// uncompress and the LZMA SDK's LzmaDecode into ready buffers.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <zlib.h>
extern "C" {
#include "LzmaDec.h"
}

#include "BenchTimer.h"
#include "Common/Compression.h"
#include "Support/SampleText.h"

using namespace Qarno;

namespace {
void* Alloc(void*, size_t size) { return malloc(size); }
void Free(void*, void* p) { free(p); }
// LzmaDecode takes its working memory through this table and hands the table back as the first
// argument, which both functions ignore.
ISzAlloc sAlloc = {Alloc, Free};


// Keeps the lowest time, since other work on the machine can only lengthen a pass; with no passes
// the 1e30 start value comes back.
template <typename F>
double Best(int passes, F f) {
  double best = 1e30;
  for (int i = 0; i < passes; i++) {
    BenchTimer timer;
    f();
    double s = timer.Seconds();
    if (s < best) best = s;
  }
  return best;
}
}  // namespace

int main() {
  const size_t _SIZE = 16 << 20;
  std::vector<_byte> plain = QarnoTest::SampleText(_SIZE, true);
  std::vector<_byte> out(_SIZE);
  for (int lzma = 0; lzma < 2; lzma++) {
    Buffer buffer;
    buffer.Assign(plain.data(), (_dword) plain.size(), true);
    if (!Compression::Compress(buffer, lzma == 1)) return 3;
    // Copied out once, so that both sides decode the very same block.
    std::vector<_byte> block(buffer.GetBuffer(), buffer.GetBuffer() + buffer.GetSize());
    const char* name = lzma ? "lzma" : "zlib";

    bool ok = true;
    double engine = Best(5, [&] {
      Buffer b;
      b.Assign(block.data(), (_dword) block.size(), false);
      // The compare is timed too, but covers just the first 4096 bytes of 16 MiB. After a failure
      // `ok` skips the later decodes, and main returns 4 before printing their times.
      ok = ok && Compression::Decompress(b) && b.GetSize() == _SIZE &&
           memcmp(b.GetBuffer(), plain.data(), 4096) == 0;
    });
    double bare = Best(5, [&] {
      if (lzma) {
        // LzmaDecode overwrites both sizes, so each pass sets them anew. The packed data starts at
        // byte 20, and the five property bytes sit at offset 8.
        SizeT outSize = _SIZE, inSize = block.size() - 20;
        ELzmaStatus status;
        ok = ok && LzmaDecode(out.data(), &outSize, block.data() + 20, &inSize, block.data() + 8, 5,
                              LZMA_FINISH_ANY, &status, &sAlloc) == SZ_OK;
      } else {
        uLongf outSize = _SIZE;
        ok = ok && uncompress(out.data(), &outSize, block.data() + 20, block.size() - 20) == Z_OK;
      }
    });
    if (!ok) return 4;
    printf("%s_block_bytes %u\n", name, (unsigned) block.size());
    printf("%s_decompress_seconds %.6f\n", name, engine);
    printf("%s_bare_seconds %.6f\n", name, bare);
  }
  return 0;
}
