/*
 * Wraps the one-call coder and decoder of the LZMA SDK, widening sizes to SizeT on the way in and
 * narrowing them on the way out. Both directions take work memory from one shared allocator and
 * hand back the SDK's result code.
 */
#include "Common/Lzma.h"

#include <stdlib.h>

extern "C" {
#include "LzmaDec.h"
#include "LzmaEnc.h"
}

namespace Qarno {
namespace Lzma {

namespace {
void* SzAlloc(void*, size_t size) { return size == 0 ? _null : malloc(size); }
void SzFree(void*, void* address) { free(address); }
ISzAlloc sAllocator = {SzAlloc, SzFree};
}  // namespace

int LzmaCompress(_byte* dest, _dword* destLen, const _byte* src, _dword srcLen,
                 _byte* outProps, _dword* outPropsSize, int level, _dword dictSize,
                 int lc, int lp, int pb, int fb, int numThreads) {
  CLzmaEncProps props;
  // Puts every setting at its default first, so those not assigned below are chosen by the SDK.
  LzmaEncProps_Init(&props);
  props.level = level;
  props.dictSize = dictSize;
  props.lc = lc;
  props.lp = lp;
  props.pb = pb;
  props.fb = fb;
  props.numThreads = numThreads;

  SizeT outSize = *destLen;
  SizeT propsSize = *outPropsSize;
  // The 0 leaves out the end marker, so whoever unpacks must know the unpacked size.
  int result = LzmaEncode(dest, &outSize, src, srcLen, &props, outProps, &propsSize, 0,
                          _null, &sAllocator, &sAllocator);
  *destLen = (_dword) outSize;
  *outPropsSize = (_dword) propsSize;
  return result;
}

int LzmaUncompress(_byte* dest, _dword* destLen, const _byte* src, _dword* srcLen,
                   const _byte* props, _dword propsSize, bool exactSize) {
  SizeT outSize = *destLen;
  SizeT inSize = *srcLen;
  ELzmaStatus status;
  int result = LzmaDecode(dest, &outSize, src, &inSize, props, propsSize,
                          exactSize ? LZMA_FINISH_END : LZMA_FINISH_ANY,
                          &status, &sAllocator);
  *destLen = (_dword) outSize;
  *srcLen = (_dword) inSize;
  // Input that runs out early must not pass as success, even where the decoder itself reports
  // SZ_OK.
  if (result == SZ_OK && status == LZMA_STATUS_NEEDS_MORE_INPUT) result = SZ_ERROR_INPUT_EOF;
  return result;
}

}  // namespace Lzma
}  // namespace Qarno
