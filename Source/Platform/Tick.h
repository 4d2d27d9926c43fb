// The engine's time base: the multimedia timer's millisecond tick and the
// local date and time. Any thread may read both.
#pragma once

#include "Common/Engine.h"

namespace Qarno {

// Local date and time in the Windows SYSTEMTIME field order.
struct LocalTime {
  _word mYear = 0, mMonth = 0, mDayOfWeek = 0, mDay = 0;
  _word mHour = 0, mMinute = 0, mSecond = 0, mMilliseconds = 0;
};

namespace Platform {
// Unsigned 32-bit milliseconds (timeGetTime), read afresh on every call;
// it wraps after about 49.7 days, so take differences modulo 2^32.
_dword GetTickCount();
// Fills and returns `time` with the current local date and time.
LocalTime& GetLocalTime(LocalTime& time);

// Test seam: while a source is set, GetTickCount answers it instead of
// the multimedia timer (null restores the timer).
typedef _dword (*TickSource)();
void SetTickSource(TickSource source);
}  // namespace Platform

}  // namespace Qarno
