// Two passes per conversion: count what fits, then write it. The UTF-8
// coder never reads past the source's end or its first 0 byte, and never
// writes past the destination's size (one unit always stays for the
// terminator, and a size of 0 receives nothing at all).
#include "Common/StringEncoding.h"

#include <new>
#include <windows.h>

#include "Common/Assert.h"

namespace Qarno {
namespace StringEncoding {

namespace {
// Stands in for the room when there is no destination, so the block is sized by the count alone.
const _dword _UNLIMITED = 0xFFFFFFFF;

// Must agree with the branches that write the bytes in UTF16ToUTF8, since the block is sized from
// these counts: 0x7F takes one byte, 0x80 to 0x7FF two, 0x800 and above three.
inline _dword Utf8Size(wchar_t c) { return c < 0x80 ? 1 : (c > 0x7FF ? 3 : 2); }
}  // namespace

// The code-page pair shares one body: `convert(out, capacity)` is the
// system call (capacity 0 asks for the size). The system refuses a short
// destination, so a cut conversion is made whole and its head kept.
template <typename Out, typename Convert>
Out* ConvertWithSystem(Out* destination, _dword size, Convert convert, _dword* produced) {
  int needed = convert((Out*) _null, 0);
  if (needed < 0) needed = 0;
  int length = needed;
  if (destination != _null) {
    if (size == 0) {
      if (produced) *produced = 0;
      return destination;
    }
    // One unit stays for the terminator. "abc" with count -1 needs 4 units, so a size of 4 gives
    // length 3 and takes the cutting path, which still keeps all three letters.
    if ((_dword) length > size - 1) length = (int) (size - 1);
  } else {
    destination = new (std::nothrow) Out[needed + 1];
    if (destination == _null) {
      if (produced) *produced = 0;
      return _null;
    }
  }
  int written = 0;
  // A capacity of 0 would ask for the size again instead of writing, so an empty result goes
  // straight to the terminator.
  if (length > 0) {
    if (length == needed) {
      written = convert(destination, length);
    } else {
      Out* whole = new (std::nothrow) Out[needed];
      if (whole != _null) {
        written = convert(whole, needed);
        if (written > length) written = length;
        for (int i = 0; i < written; i++) destination[i] = whole[i];
        delete[] whole;
      }
    }
  }
  destination[written] = 0;
  // A terminator converted along with the text is not counted: "abc" with count -1 writes 4 units
  // when they fit, and produced becomes 3.
  if (produced) *produced = (written > 0 && destination[written - 1] == 0) ? written - 1 : written;
  return destination;
}

// Shared answer to a null source. A given buffer with room is emptied; without a buffer the result
// is null and no block is made, so callers that ask for a block must expect null.
template <typename Out>
Out* RefuseNullSource(Out* destination, _dword size, _dword* produced, int line) {
  AssertFailed(L"str != _null", L"Source/Common/StringEncoding", line);
  if (produced) *produced = 0;
  if (destination && size > 0) destination[0] = 0;
  return destination;
}

wchar_t* AnsiToUTF16(wchar_t* destination, _dword size, const char* source, int count,
                     _dword* produced) {
  if (source == _null) return RefuseNullSource(destination, size, produced, 15);
  auto convert = [&](wchar_t* out, int capacity) {
    // The system call treats a count of 0 as an error, so an empty range is answered here, for the
    // size request and the conversion alike.
    return count == 0 ? 0 : ::MultiByteToWideChar(CP_ACP, 0, source, count, out, capacity);
  };
  return ConvertWithSystem(destination, size, convert, produced);
}

char* UTF16ToAnsi(char* destination, _dword size, const wchar_t* source, int count,
                  _dword* produced) {
  if (source == _null) return RefuseNullSource(destination, size, produced, 56);
  auto convert = [&](char* out, int capacity) {
    return count == 0 ? 0
                      : ::WideCharToMultiByte(CP_ACP, 0, source, count, out, capacity, _null, _null);
  };
  return ConvertWithSystem(destination, size, convert, produced);
}

wchar_t* UTF8ToUTF16(wchar_t* destination, _dword size, const char* source, int count,
                     _dword* produced, _byte* truncated) {
  if (truncated) *truncated = 0;
  if (source == _null) return RefuseNullSource(destination, size, produced, 96);
  const _byte* bytes = (const _byte*) source;
  _dword room = destination != _null ? size : _UNLIMITED;

  // The source ends at its first 0 byte or after count bytes.
  _dword end = 0;
  while ((count < 0 || end < (_dword) count) && bytes[end] != 0) end++;

  _dword characters = 0;
  for (_dword i = 0; i < end;) {
    _byte b = bytes[i];
    _dword width = b < 0x80 ? 1 : ((b & 0xE0) == 0xC0 ? 2 : ((b & 0xF0) == 0xE0 ? 3 : 0));
    // Bytes 80 to BF and F0 to FF have no width and are stepped over one at a time, so F0 9F 98 80
    // adds no character.
    if (width == 0) {
      i++;
      continue;
    }
    // A form cut off by the source's end is not counted. The writing pass stops on the character
    // count, so it does not reach those bytes either.
    if (end - i < width) break;
    characters++;
    i += width;
  }
  _dword limit = room == 0 ? 0 : room - 1;
  if (characters > limit) {
    if (truncated) *truncated = 1;
    characters = limit;
  }
  if (destination == _null) {
    destination = new (std::nothrow) wchar_t[characters + 1];
    if (destination == _null) {
      if (produced) *produced = 0;
      return _null;
    }
  }
  if (produced) *produced = characters;

  _dword written = 0;
  // Bounded by characters and not by end, so the tests here must keep matching the widths counted
  // above. E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is 0x20AC.
  for (_dword i = 0; written < characters;) {
    _byte b = bytes[i];
    if (b < 0x80) {
      destination[written++] = b;
      i += 1;
    } else if ((b & 0xE0) == 0xC0) {
      destination[written++] = (wchar_t) (((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
      i += 2;
    } else if ((b & 0xF0) == 0xE0) {
      destination[written++] =
          (wchar_t) (((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
      i += 3;
    } else {
      i += 1;
    }
  }
  if (room != 0) destination[written] = 0;
  return destination;
}

char* UTF16ToUTF8(char* destination, _dword size, const wchar_t* source, int count,
                  _dword* produced, _byte* truncated) {
  if (truncated) *truncated = 0;
  if (source == _null) return RefuseNullSource(destination, size, produced, 175);
  _dword room = destination != _null ? size : _UNLIMITED;

  _dword total = 0, characters = 0;
  for (; (count < 0 || characters < (_dword) count) && source[characters] != 0; characters++) {
    _dword need = Utf8Size(source[characters]);
    // Equality counts as too long because the terminator needs a byte. With size 4, "ab" and 0xE9
    // come to 2 + 2 = 4, so only "ab" is kept and no form is split.
    if (total + need >= room) {
      if (truncated) *truncated = 1;
      break;
    }
    total += need;
  }
  if (destination == _null) {
    destination = new (std::nothrow) char[total + 1];
    if (destination == _null) {
      if (produced) *produced = 0;
      return _null;
    }
  }
  _byte* out = (_byte*) destination;
  _dword w = 0;
  // characters now holds just the units that fitted, so this pass needs no size test. 0xE9 becomes
  // C3 A9.
  for (_dword i = 0; i < characters; i++) {
    wchar_t c = source[i];
    if (c < 0x80) {
      out[w++] = (_byte) c;
    } else if (c > 0x7FF) {
      out[w++] = (_byte) (0xE0 | ((c >> 12) & 0x0F));
      out[w++] = (_byte) (0x80 | ((c >> 6) & 0x3F));
      out[w++] = (_byte) (0x80 | (c & 0x3F));
    } else {
      out[w++] = (_byte) (0xC0 | ((c >> 6) & 0x1F));
      out[w++] = (_byte) (0x80 | (c & 0x3F));
    }
  }
  if (room != 0) out[w] = 0;
  if (produced) *produced = w;
  return destination;
}

}  // namespace StringEncoding
}  // namespace Qarno
