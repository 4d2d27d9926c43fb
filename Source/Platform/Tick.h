// The engine's time base: the multimedia timer's millisecond tick, the
// arithmetic every comparison of ticks goes through (spans, start ticks,
// deadlines: a few instructions, no state), and the local date and time.
// Any thread may read the tick and the time.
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

// Tick arithmetic. Every comparison of ticks goes through these, so that
// it stays right past 2^31 ms of uptime (24.9 days, where a signed view
// of the tick turns negative) and across the wrap at 2^32 (49.7 days).
// Never compare two ticks with < or >, nor the signed difference of a
// tick and a stored deadline: a deadline left behind by more than 2^31 ms,
// or one of 0 standing for "none", then reads as far in the future.

// Milliseconds from `since` to `now`, modulo 2^32: right for any span
// below 49.7 days, across the wrap too.
inline _dword TicksSince(_dword since, _dword now) { return now - since; }

// For a tick kept where 0 stands for "not started": `now`, or the tick
// before it when the tick reads 0 (a start at the wrap is then not lost,
// and spans from it are 1 ms longer, never wrapped round).
inline _dword StartTick(_dword now) { return now != 0 ? now : 0xFFFFFFFF; }

// A moment some work waits for, kept as the tick it was set at and the
// wait rather than as a tick to compare with: it is reached once `wait` ms
// have passed since it was set, however the tick wrapped meanwhile. The
// default deadline (None) waits for nothing and is always reached. 49.7
// days after it was set the span itself wraps, and a deadline then reads
// as unreached again for at most its wait.
class TickDeadline {
 public:
  TickDeadline() : mSince(0), mWait(0) {}
  TickDeadline(_dword now, _dword wait) : mSince(now), mWait(wait) {}
  static TickDeadline None() { return TickDeadline(); }

  bool IsReached(_dword now) const { return TicksSince(mSince, now) >= mWait; }

 private:
  _dword mSince;
  _dword mWait;
};
}  // namespace Platform

}  // namespace Qarno
