// The finalize hook of the weak object map: deletes an object whose table
// the collector found dead, unless native code holds it. The design of the
// class machinery is noted atop LuaScriptClasses.cpp.
#include "Script/LuaScriptManager.h"

#include <lua.hpp>

#include "Common/Assert.h"
#include "Common/Log.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Script/LuaScriptClassDetail.h"
#include "Script/ScriptObject.h"

// The runtime's 8-byte tagged value as the weak-entry hook receives it
// (32-bit build: payload word, then the type tag word).
union TValue {
  Qarno::_qword mBits;
  double mNumber;
  struct {
    Qarno::_dword mPayload;
    Qarno::_dword mTag;
  } mWords;
};

namespace Qarno {

using namespace LuaScriptClassDetail;

// ---- the finalize hook -----------------------------------------------------------------

int LuaScriptManager::ObjectFinalizeHook(lua_State*, GCtab*, TValue key, TValue, int closing) {
  // Runs inside the collector: no Lua errors, no table changes. The key is
  // the light userdata of the object pointer.
  LuaScriptManager* manager = Manager();
  if (manager == _null) return 1;
  ScriptObject* object = (ScriptObject*) (uintptr_t) key.mWords.mPayload;
  Array<UnboundEntry>& unbound = manager->mUnboundInHook;
  for (_dword i = 0; i < unbound.Length(); ++i) {
    if (unbound[i].mObject == object) {
      // Deleted while finalizing another object: only the entry is left.
      unbound.RemoveAt(i);
      return 1;
    }
  }
  ScriptHandle* handle = object->mScriptHandle;
  if (handle == _null) return 1;
  if (handle->mNativeRefs > 0) {
    if (closing) {
      // Left to native code; its state is going away.
      handle->mUserArea = _null;
      handle->mStateIndex = -1;
    }
    return 0;
  }
  manager->mFinalizing++;
  delete object;
  manager->mFinalizing--;
  // The object's own entry goes now; it needs no remembering.
  for (_dword i = unbound.Length(); i > 0; --i) {
    if (unbound[i - 1].mObject == object) {
      unbound.RemoveAt(i - 1);
      break;
    }
  }
  return 1;
}

}  // namespace Qarno
