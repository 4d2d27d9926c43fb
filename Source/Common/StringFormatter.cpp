#include "Common/StringFormatter.h"

#include <wchar.h>

#include "Common/Assert.h"

namespace Qarno {

namespace {
const wchar_t* const sSourceFile = L"Source/Common/StringFormatter";
}

String StringFormatter::FormatString(const wchar_t* format, ...) {
  if (format == _null) {
    AssertFailed(L"format != _null", sSourceFile, 19);
    return String();
  }
  wchar_t buffer[_FORMAT_BUFFER_LENGTH];
  va_list arguments;
  va_start(arguments, format);
  StringPtr text = FormatStringV(buffer, _FORMAT_BUFFER_LENGTH, format, arguments);
  va_end(arguments);
  return String(text.GetData());
}

StringPtr StringFormatter::FormatStringV(wchar_t* buffer, _dword length, const wchar_t* format,
                                         va_list arguments) {
  if (buffer == _null || length == 0 || format == _null || arguments == _null) {
    AssertFailed(L"buffer != _null && length != 0 && format != _null && arguments != _null", sSourceFile, 104);
    if (buffer != _null && length != 0) buffer[0] = 0;
    return StringPtr(buffer);
  }
  // The C99 formatter: cuts at length - 1 and terminates; "%s" is narrow.
  if (__mingw_vsnwprintf(buffer, length, format, arguments) < 0) buffer[0] = 0;
  buffer[length - 1] = 0;
  return StringPtr(buffer);
}

}  // namespace Qarno
