// Qarno::StringFormatter - printf-style formatting of wide text.
//
// Formats are the run-time library's wide printf formats ("%ls" for a wide
// text, "%d", "%.8x", ...). Every formatted text is built in a buffer of
// 8192 characters: longer output is cut to 8191 characters and the result
// is always terminated. Formatting never fails towards its caller; a missing
// format or buffer goes to the assertion report and yields an empty text.
#pragma once

#include <stdarg.h>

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

}  // namespace StringFormatter
}  // namespace Qarno
