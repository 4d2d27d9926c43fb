// The framing check of a precompiled LuaJIT chunk.
//
// Design note: the walk mirrors the runtime's reader (lj_bcread.c) step by
// step. Every prototype is checked inside the length that precedes it, as
// the reader only makes sure that many bytes are there and then reads
// without bounds. Numbers are ULEB128 of at most five bytes (what the
// runtime's writer produces); the reader itself would go on as long as the
// continuation bit is set. Constants that need the FFI are accepted only
// when the header says so, since only then does the reader set the FFI up.
#include "Script/LuaChunkCheck.h"

namespace Qarno {

namespace {

// The dump format of LuaJIT 2.1 (lj_bcdump.h, lj_debug.h).
const _byte _HEAD[4] = {0x1B, 'L', 'J', 2};  // signature and format version
const _dword _FLAG_STRIP = 0x02;              // no chunk name, no debug information
const _dword _FLAG_FFI = 0x04;                // FFI constants inside
enum { _CONST_CHILD, _CONST_TABLE, _CONST_INT64, _CONST_UINT64, _CONST_COMPLEX, _CONST_STRING };
enum { _TABLE_NIL, _TABLE_FALSE, _TABLE_TRUE, _TABLE_INT, _TABLE_NUMBER, _TABLE_STRING };
const _byte _VAR_NAME_MAX = 7;  // fixed names of loop variables below, 0 ends

class ChunkReader {
 public:
  ChunkReader(const _byte* at, const _byte* end) : mAt(at), mEnd(end) {}

  _dword Left() const { return (_dword) (mEnd - mAt); }
  const _byte* At() const { return mAt; }

  bool Byte(_dword& value) {
    if (mAt >= mEnd) return false;
    value = *mAt++;
    return true;
  }

  bool Uleb(_dword& value) {
    value = 0;
    for (int shift = 0; shift < 35 && mAt < mEnd; shift += 7) {
      _byte b = *mAt++;
      value |= (_dword) (b & 0x7F) << shift;
      if (b < 0x80) return true;
    }
    return false;
  }

  bool Uleb() {
    _dword ignored;
    return Uleb(ignored);
  }

  // A number constant: 33 bits whose lowest one tells whether the high
  // word follows as a second ULEB128.
  bool Number() {
    if (mAt >= mEnd) return false;
    bool twoWords = (*mAt & 1) != 0;
    _byte b = *mAt++;
    for (int n = 1; b >= 0x80; n++) {
      if (n == 5 || mAt >= mEnd) return false;
      b = *mAt++;
    }
    return !twoWords || Uleb();
  }

  bool Skip(uint64_t count) {
    if (count > Left()) return false;
    mAt += count;
    return true;
  }

  // A zero-terminated text inside the data.
  bool Text() {
    while (mAt < mEnd)
      if (*mAt++ == 0) return true;
    return false;
  }

 private:
  const _byte* mAt;
  const _byte* mEnd;
};

bool TableItem(ChunkReader& in, bool isKey) {
  _dword type;
  if (!in.Uleb(type)) return false;
  if (type >= _TABLE_STRING) return in.Skip(type - _TABLE_STRING);
  if (type == _TABLE_INT) return in.Uleb();
  if (type == _TABLE_NUMBER) return in.Uleb() && in.Uleb();
  return !(isKey && type == _TABLE_NIL);
}

bool Constants(ChunkReader& in, _dword count, _dword flags, _dword& protos) {
  if (count > in.Left()) return false;
  for (_dword i = 0; i < count; i++) {
    _dword type;
    if (!in.Uleb(type)) return false;
    if (type >= _CONST_STRING) {
      if (!in.Skip(type - _CONST_STRING)) return false;
    } else if (type == _CONST_TABLE) {
      _dword items, pairs;
      if (!in.Uleb(items) || !in.Uleb(pairs)) return false;
      if (items > in.Left() || pairs > in.Left() / 2) return false;
      for (_dword k = 0; k < items; k++)
        if (!TableItem(in, false)) return false;
      for (_dword k = 0; k < pairs; k++)
        if (!TableItem(in, true) || !TableItem(in, false)) return false;
    } else if (type == _CONST_CHILD) {
      if (protos == 0) return false;  // a child made earlier in the chunk
      protos--;
    } else {
      if ((flags & _FLAG_FFI) == 0) return false;
      int words = type == _CONST_COMPLEX ? 4 : 2;
      for (int w = 0; w < words; w++)
        if (!in.Uleb()) return false;
    }
  }
  return true;
}

// Line numbers, upvalue names, then variable entries up to their end mark.
bool DebugInfo(ChunkReader in, uint64_t instructions, _dword lines, _dword upvalues) {
  int shift = lines < 256 ? 0 : lines < 65536 ? 1 : 2;
  if (!in.Skip(instructions << shift)) return false;
  for (_dword i = 0; i < upvalues; i++)
    if (!in.Text()) return false;
  for (;;) {
    _dword name;
    if (!in.Byte(name)) return false;
    if (name == 0) return true;
    if (name >= _VAR_NAME_MAX && !in.Text()) return false;
    if (!in.Uleb() || !in.Uleb()) return false;
  }
}

bool Prototype(ChunkReader& in, _dword flags, _dword& protos) {
  _dword protoFlags, params, frameSize, upvalues, constants, numbers, instructions;
  if (!in.Byte(protoFlags) || !in.Byte(params) || !in.Byte(frameSize) || !in.Byte(upvalues)) return false;
  if (!in.Uleb(constants) || !in.Uleb(numbers) || !in.Uleb(instructions)) return false;
  _dword debugSize = 0, firstLine = 0, lines = 0;
  if ((flags & _FLAG_STRIP) == 0 && !in.Uleb(debugSize)) return false;
  if (debugSize != 0 && (!in.Uleb(firstLine) || !in.Uleb(lines))) return false;
  if (!in.Skip((uint64_t) instructions * 4) || !in.Skip((uint64_t) upvalues * 2)) return false;
  if (!Constants(in, constants, flags, protos)) return false;
  if (numbers > in.Left()) return false;
  for (_dword i = 0; i < numbers; i++)
    if (!in.Number()) return false;
  if (debugSize > in.Left()) return false;
  if (debugSize != 0 && !DebugInfo(ChunkReader(in.At(), in.At() + debugSize), instructions, lines, upvalues))
    return false;
  in.Skip(debugSize);
  protos++;
  return true;
}

}  // namespace

bool IsSoundBinaryChunk(const _byte* bytes, _dword size) {
  if (bytes == _null || size < sizeof _HEAD) return false;
  for (_dword i = 0; i < sizeof _HEAD; i++)
    if (bytes[i] != _HEAD[i]) return false;
  ChunkReader in(bytes + sizeof _HEAD, bytes + size);
  _dword flags, nameLength;
  if (!in.Uleb(flags)) return false;
  if ((flags & _FLAG_STRIP) == 0 && (!in.Uleb(nameLength) || !in.Skip(nameLength))) return false;
  _dword protos = 0;
  for (;;) {
    _dword length;
    if (!in.Uleb(length)) return false;  // no end mark
    if (length == 0) break;
    if (length > in.Left()) return false;
    ChunkReader proto(in.At(), in.At() + length);
    if (!Prototype(proto, flags, protos) || proto.Left() != 0) return false;
    in.Skip(length);
  }
  return in.Left() == 0 && protos == 1;
}

}  // namespace Qarno
