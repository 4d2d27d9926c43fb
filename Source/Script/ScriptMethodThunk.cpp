// The thunk definitions: the one slot of String results (UI thread only,
// like every thunk), the global-function thunk, and the thunk of every
// member signature the launcher's script classes use.
#include "Script/ScriptMethodThunkBody.h"

namespace Qarno {
namespace ScriptThunkDetail {

namespace {
// Raw aligned bytes, so no String is constructed at program start or destroyed at exit. The flag
// below alone tells whether a live String occupies them.
alignas(String) unsigned char sSlot[sizeof(String)];
bool sConstructed = false;
}  // namespace

// Runs before the arguments are read. Done first frees a String that a raising push left behind;
// otherwise the placement new into this storage would overwrite it and leak its text.
void* StringResultSlot::Prepare() {
  Done();
  return sSlot;
}

// Called only once the placement new has finished. If reading an argument raises, the flag stays
// false and Done never destroys raw bytes.
void StringResultSlot::Constructed() { sConstructed = true; }

// Valid only between Constructed and Done.
String& StringResultSlot::Get() { return *reinterpret_cast<String*>(sSlot); }

void StringResultSlot::Done() {
  if (!sConstructed) return;
  // Cleared before the destructor runs, so a second Done does nothing.
  sConstructed = false;
  Get().~String();
}

}  // namespace ScriptThunkDetail
int ScriptFunctionThunk::Call(lua_State*) {
  IScriptManager* m = GetEngine()->mScriptManager;
  if (m == _null) return 0;
  // The pointer's static type picks the instantiation of Run: this one binds directly to
  // LuaScriptManager, the one below goes through the interface.
  if (m == LuaScriptManager::sInstance) return Run(LuaScriptManager::sInstance);
  return Run(m);
}

// The signatures of the launcher's script members, in the order of their
// table. A member of any other signature is registered from a file that
// includes ScriptMethodThunkBody.h.
namespace {
typedef StringPtr S;
typedef _dword U;
typedef _word W;
}  // namespace

// The result type comes first, then the parameters. Each line emits Call, which in turn
// instantiates Run for both manager types. List a signature once: a repeated explicit
// instantiation is an error.
template struct ScriptMethodThunk<String>;
template struct ScriptMethodThunk<int>;
template struct ScriptMethodThunk<double>;
template struct ScriptMethodThunk<void, S>;
template struct ScriptMethodThunk<S>;
template struct ScriptMethodThunk<void, U>;
template struct ScriptMethodThunk<void, int>;
template struct ScriptMethodThunk<bool>;
template struct ScriptMethodThunk<void, bool>;
template struct ScriptMethodThunk<void>;
template struct ScriptMethodThunk<void, S, bool>;
// Ten texts at positions 0 to 9, Lua indexes 2 to 11. Each one present holds its own lent buffer
// until the frame closes.
template struct ScriptMethodThunk<void, S, S, S, S, S, S, S, S, S, S>;
template struct ScriptMethodThunk<void, int, int>;
template struct ScriptMethodThunk<void, U, S, int, int, int, int, U>;
template struct ScriptMethodThunk<void, int, int, int, int, U>;
template struct ScriptMethodThunk<void, S, U>;
template struct ScriptMethodThunk<void, S, S, S>;
template struct ScriptMethodThunk<void, int, int, int, int>;
template struct ScriptMethodThunk<void, U, W, U>;
template struct ScriptMethodThunk<void, S, S>;
template struct ScriptMethodThunk<void, S, S, S, S>;
template struct ScriptMethodThunk<String, S, S, S>;
template struct ScriptMethodThunk<bool, S>;
template struct ScriptMethodThunk<void, int, int, int, int, S, S, S, U>;
template struct ScriptMethodThunk<void, U, int, int, int, int, S, U, U, U, U>;
template struct ScriptMethodThunk<void, U, int, int, int, int, S, S, U, U, U, U>;
template struct ScriptMethodThunk<void, U, int, int, int, int, U>;
template struct ScriptMethodThunk<void, U, int, int, int, int, S, U, U, U, S, S, U>;
template struct ScriptMethodThunk<ScriptObject*, int, int, int, int, S, S, S, U, U>;
template struct ScriptMethodThunk<void, int, int, int, int, S, U, bool, U>;
template struct ScriptMethodThunk<void, S, U, bool>;
// String differs from S here: it is read as a StringPtr, then copied once all five arguments are
// in.
template struct ScriptMethodThunk<void, U, S, String, U, bool>;
template struct ScriptMethodThunk<void, S, S, U, bool>;
template struct ScriptMethodThunk<void, bool, W, U, S, S, S, S, S, U, S>;
template struct ScriptMethodThunk<void, bool, W, S, S, S, S, U>;
template struct ScriptMethodThunk<void, bool, W, S, S, S, S, S, S, U, S>;
template struct ScriptMethodThunk<void, bool, W, S, S, S, S, S, S>;
template struct ScriptMethodThunk<void, bool, W, S, S, S, S, S, S, U, S, S>;
template struct ScriptMethodThunk<void, bool, W, S, S, S, S, U, S>;
template struct ScriptMethodThunk<void, bool, W, S, S, S, S>;
template struct ScriptMethodThunk<void, W, S, S, S, S>;
template struct ScriptMethodThunk<void, U, U, U, U, U, U, S, S>;
template struct ScriptMethodThunk<void, S, S, U, U>;
template struct ScriptMethodThunk<void, S, S, S, S, S, S>;
// Kept apart from the int thunk because the result type selects the pusher, here ReturnUInt32.
template struct ScriptMethodThunk<U>;

}  // namespace Qarno
