// The one slot of String results (UI thread only, like every thunk).
#include "Script/ScriptMethodThunk.h"

namespace Qarno {
namespace ScriptThunkDetail {

namespace {
alignas(String) unsigned char sSlot[sizeof(String)];
bool sConstructed = false;
}  // namespace

void* StringResultSlot::Prepare() {
  Done();
  return sSlot;
}

void StringResultSlot::Constructed() { sConstructed = true; }

String& StringResultSlot::Get() { return *reinterpret_cast<String*>(sSlot); }

void StringResultSlot::Done() {
  if (!sConstructed) return;
  sConstructed = false;
  Get().~String();
}

}  // namespace ScriptThunkDetail
}  // namespace Qarno
