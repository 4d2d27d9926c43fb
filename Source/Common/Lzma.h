// Qarno::Lzma - one-call LZMA packing and unpacking over the LZMA SDK.
//
// Raw LZMA streams without end marker; the 5 property bytes travel beside
// the stream (the compressed-block header keeps them). Results are the
// SDK's SRes codes (0 = SZ_OK). Work memory comes from the C heap.
#pragma once

#include "Common/Engine.h"

namespace Qarno {
namespace Lzma {

// Packs srcLen bytes into dest (room *destLen; set to the packed size) and
// writes the *propsSize (5) property bytes into outProps. numThreads is
// accepted for the settings' sake; the coder is built single-threaded.
int LzmaCompress(_byte* dest, _dword* destLen, const _byte* src, _dword srcLen,
                 _byte* outProps, _dword* outPropsSize, int level, _dword dictSize,
                 int lc, int lp, int pb, int fb, int numThreads);

// Unpacks *srcLen bytes of a stream into dest (room *destLen). On return
// *destLen holds the bytes produced and *srcLen the bytes consumed. A stream
// that ends before the room is filled is SZ_ERROR_INPUT_EOF. With
// `exactSize` the stream must also end where the room ends (its range coder
// finished there), else SZ_ERROR_DATA: a damaged stream rarely passes that.
int LzmaUncompress(_byte* dest, _dword* destLen, const _byte* src, _dword* srcLen,
                   const _byte* props, _dword propsSize, bool exactSize = false);

}  // namespace Lzma
}  // namespace Qarno
