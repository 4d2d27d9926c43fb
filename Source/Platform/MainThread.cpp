/*
 * Shares one thread id through a volatile static, without a lock.
 */
#include "Platform/MainThread.h"

namespace Qarno {

static volatile _dword sMainThreadId = 0;

_dword Platform::GetMainThreadId() { return sMainThreadId; }
void Platform::SetMainThreadId(_dword id) { sMainThreadId = id; }

}  // namespace Qarno
