/*
 * Reads the tick from a replaceable source or the multimedia timer, and copies the system's local
 * time field by field into the engine's own structure.
 */
#include "Platform/Tick.h"

#include <windows.h>
#include <mmsystem.h>

namespace Qarno {

// While this is null, the timer answers.
static Platform::TickSource sTickSource = _null;

_dword Platform::GetTickCount() { return sTickSource ? sTickSource() : ::timeGetTime(); }

void Platform::SetTickSource(TickSource source) { sTickSource = source; }

LocalTime& Platform::GetLocalTime(LocalTime& time) {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  time.mYear = st.wYear;
  time.mMonth = st.wMonth;
  time.mDayOfWeek = st.wDayOfWeek;
  time.mDay = st.wDay;
  time.mHour = st.wHour;
  time.mMinute = st.wMinute;
  time.mSecond = st.wSecond;
  time.mMilliseconds = st.wMilliseconds;
  return time;
}

}  // namespace Qarno
