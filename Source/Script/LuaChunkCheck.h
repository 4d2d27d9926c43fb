// Qarno::IsSoundBinaryChunk - the framing check of a precompiled LuaJIT chunk.
//
// LuaJIT 2.1's bytecode reader trusts the lengths and counts inside a
// precompiled chunk: a chunk that is cut short or garbled makes it read
// past the end of its data before it notices. This walks the chunk's
// layout (header, chunk name, every prototype with its instructions,
// upvalues, constants and debug information, the end mark) with every read
// bounded by the data, so that a chunk it accepts is read by the runtime
// within its bytes. It checks the layout only, not what the instructions do:
// a precompiled chunk is still trusted code.
//
// Cost: one pass over the bytes, no allocation.
#pragma once

#include "Common/Engine.h"

namespace Qarno {

// True when `bytes` (`size` of them, starting with the precompiled-chunk
// signature 0x1B "LJ") hold exactly one well-framed chunk for this runtime.
bool IsSoundBinaryChunk(const _byte* bytes, _dword size);

}  // namespace Qarno
