// Qarno::StringFormatter - the engine's text operations: printf-style
// formatting, hex and decimal numbers, splitting, command lines and path
// text (file name, extension, folder, joining, the engine path key).
//
// Formats are the run-time library's wide printf formats ("%ls" for a wide
// text, "%d", "%.8x", ...). Every formatted text is built in a buffer of
// 8192 characters: longer output is cut to 8191 characters and the result
// is always terminated. Formatting never fails towards its caller; a missing
// format or buffer goes to the assertion report and yields an empty text.
#pragma once

#include <stdarg.h>

#include "Common/Array.h"
#include "Common/String.h"

namespace Qarno {
namespace StringFormatter {

// Characters of the formatting buffer, terminator included.
const _dword _FORMAT_BUFFER_LENGTH = 8192;

// The formatted text as an owned string.
String FormatString(const wchar_t* format, ...);

// Formats into the caller's buffer of `length` characters, terminated at
// index length - 1 at the latest; returns the buffer.
StringPtr FormatStringV(wchar_t* buffer, _dword length, const wchar_t* format, va_list arguments);

// Formats into the caller's buffer of `length` characters; returns it.
StringPtr FormatBuffer(wchar_t* buffer, _dword length, const wchar_t* format, ...);

// "%.8x" of one word.
String FormatHex(_dword value);
// u32 read as the run-time library's unsigned conversion reads it (leading
// blanks skipped, reading stops at the first non-digit, 0 without digits).
_dword ParseHex(StringPtr text);
_dword ParseDecimal(StringPtr text);

// Appends the pieces of `text` between divider characters, each trimmed
// with `trim`: "a,,b" gives a, "", b; "a,b," gives a, b, ""; "" gives "".
void SplitString(StringPtr text, Array<String>& pieces, StringPtr dividers, StringPtr trim);
// Appends the blank- or tab-separated arguments; a double quote switches
// quoting and is dropped; there is no escape character.
void ParseCommandLine(StringPtr text, Array<String>& arguments);

// Path text. Separators are '\', then '/', then ':' (the first kind found).
String GetFileName(StringPtr path, bool keepExtension, bool keepFolder);
// The text before the last (fromEnd) or first separator; empty without one.
String GetPathName(StringPtr path, bool fromEnd);
String RemoveExtension(StringPtr path);
String GetExtension(StringPtr path);
// Begins with two backslashes, or with an ASCII letter and ':'.
bool IsFullPath(StringPtr path);

// The path operations below write into the caller's buffer of `size`
// characters and return a pointer into it (past a leading ".\" or
// "http://"). A result that does not fit is refused: the buffer then holds
// the empty text.
//
// Lower-cased copy with '\' separators and no trailing separators.
StringPtr NormalizePath(wchar_t* destination, _dword size, StringPtr path);
// The engine path key of folder + "\" + name (the name alone when it is a
// full path or the folder is empty or ".").
StringPtr CombinePath(wchar_t* destination, _dword size, StringPtr folder, StringPtr name);
// The engine path key of one path: lower case, '\' separators, "." and ".."
// segments resolved; for "http://" texts the rest with '\', '/', ':' as '#'.
StringPtr NormalizeLowerPath(wchar_t* destination, _dword size, StringPtr path);

template <_dword N>
StringPtr NormalizePath(wchar_t (&destination)[N], StringPtr path) {
  return NormalizePath(destination, N, path);
}
template <_dword N>
StringPtr CombinePath(wchar_t (&destination)[N], StringPtr folder, StringPtr name) {
  return CombinePath(destination, N, folder, name);
}
template <_dword N>
StringPtr NormalizeLowerPath(wchar_t (&destination)[N], StringPtr path) {
  return NormalizeLowerPath(destination, N, path);
}

}  // namespace StringFormatter
}  // namespace Qarno
