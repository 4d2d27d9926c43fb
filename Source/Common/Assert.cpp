/*
 * Formats a failed check as one error-log entry of three CRLF-separated lines, then returns to the
 * caller; the date is the day this source file itself was compiled.
 */
#include "Common/Assert.h"

#include "Common/Log.h"
#include "Common/String.h"
#include "Common/StringFormatter.h"

namespace Qarno {

void AssertFailed(const wchar_t* expression, const wchar_t* file, _dword line) {
  String report = StringFormatter::FormatString(L"Build Date : %ls\r\nAssertion Failed : %ls\r\n%ls:%d",
                                                L"" __DATE__, StringPtr(expression).GetData(),
                                                StringPtr(file).GetData(), (int) line);
  Log::Error(L"%ls", report.GetData());
}

}  // namespace Qarno
