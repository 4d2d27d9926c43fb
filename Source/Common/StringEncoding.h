// Qarno::StringEncoding - UTF-16 <-> 8-bit text.
//
// UTF-8 goes through the engine's own coder: one-, two- and three-byte
// forms only; each UTF-16 surrogate is written as a three-byte form of its
// own; invalid bytes (stray continuation bytes, four-byte leads) are
// skipped. ANSI goes through the system code page (CP_ACP).
//
// Every conversion takes a destination with its size in destination units
// (bytes for 8-bit text, characters for UTF-16) or none: without one the
// result is a new block of the exact size plus a terminator from operator
// new[], which the caller frees with delete[]. Counts of -1 mean "up to the
// source's terminator". Nothing fails towards the caller: a text that does
// not fit is cut (and the UTF-8 coder sets *truncated); a null source is
// reported to the assertion report.
#pragma once

#include "Common/Engine.h"

namespace Qarno {
namespace StringEncoding {

char* UTF16ToUTF8(char* destination, _dword size, const wchar_t* source, int count = -1,
                  _dword* produced = _null, _byte* truncated = _null);
wchar_t* UTF8ToUTF16(wchar_t* destination, _dword size, const char* source, int count = -1,
                     _dword* produced = _null, _byte* truncated = _null);
char* UTF16ToAnsi(char* destination, _dword size, const wchar_t* source, int count = -1,
                  _dword* produced = _null);
wchar_t* AnsiToUTF16(wchar_t* destination, _dword size, const char* source, int count = -1,
                     _dword* produced = _null);

}  // namespace StringEncoding
}  // namespace Qarno
