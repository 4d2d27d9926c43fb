// Class registration, object binding and object lifetime.
//
// Design notes:
// - Tables: a class table (global of the class name: "new", statics,
//   class constants) whose base link is a holder table naming the class
//   metatable at light userdata 1; the class metatable (registry entry of
//   the class name) holding methods, instance constants and the property
//   accessors under light-userdata keys; one object table per bound object
//   whose user area holds the tag "SPT" (0x545053) and the object pointer,
//   whose metatable is the class metatable and whose base link is the
//   class metatable (or a peer table based on it). Method calls are plain
//   raw lookups along the base links; only properties cost a metamethod.
// - Property keys: the address of the interned name string's text (kept
//   alive by a registry reference); setters under key | 0x80000000; the
//   catch-all accessors under the address of the class metatable's user
//   area. Interning makes any script string of the same name answer the
//   same address, so a property lookup compares no text.
// - Lifetime: the weak object map {object pointer -> table} has the
//   finalize hook; when a table dies the hook deletes the object unless a
//   native reference holds it. The strong map holds a new object until it
//   is first handed to a script or to an owner.
// - Unbinding (the destructor of every ScriptObject) clears the table's
//   tag and pointer, both map entries and the script references, and gives
//   the table the dead-object metatable, so a script that still holds the
//   table gets a script error instead of reaching freed memory, and the
//   collector never deletes the object again. Inside the finalize hook the
//   collector is walking the maps: there unbinding only clears the user
//   area and remembers the object; the hook answers "clear" for it, and the
//   next native call retires its table (SettleUnbound).
// - Accessors run directly in the index handlers' frame (no nested
//   lua_call): the handler hands the closure's member to GetCallee through
//   mDirectCallee and calls the thunk's C function itself.
#include "Script/LuaScriptManager.h"

#include <lua.hpp>

#include "Common/Assert.h"
#include "Common/Log.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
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

namespace {

const _dword _OBJECT_TAG = 0x545053;  // "SPT"
const _dword _SETTER_BIT = 0x80000000;
const wchar_t _FILE[] = L"Script/LuaScriptClasses.cpp";

// Key of the dead-object metatable in the registry.
char sDeadMetatableKey;

void* SetterKey(const void* key) { return (void*) ((uintptr_t) key | _SETTER_BIT); }

LuaScriptManager* Manager() { return static_cast<LuaScriptManager*>(GetEngine()->mScriptManager); }

}  // namespace

// ---- registration ---------------------------------------------------------------

void LuaScriptManager::BeginClass(const char* className, ScriptNativeFunction constructor) {
  lua_State* L = mLuaState;
  if (mClassName != _null) AssertFailed(L"mClassName == _null", _FILE, __LINE__);
  mClassName = className;

  // The class table {new = constructor}, a global of the class name.
  lua_newtable(L);
  int classTable = lua_gettop(L);
  lua_pushcfunction(L, constructor);
  lua_rawsetfield(L, classTable, "new", -1);
  lua_pop(L, 1);
  lua_rawsetfield(L, LUA_GLOBALSINDEX, className, classTable);

  // The class metatable (an existing one is reused) with its handlers.
  luaL_newmetatable(L, className);
  int meta = lua_gettop(L);
  lua_pushcfunction(L, &LuaScriptManager::MetaIndex);
  lua_rawsetfield(L, meta, "__index", -1);
  lua_pushcfunction(L, &LuaScriptManager::MetaNewIndex);
  lua_rawsetfield(L, meta, "__newindex", -1);
  lua_pushcfunction(L, &LuaScriptManager::MetaToString);
  lua_rawsetfield(L, meta, "__tostring", -1);
  lua_pop(L, 3);
  lua_rawsetfield(L, meta, "__metatable", classTable);

  // The class table's metatable, and its holder naming the class metatable.
  lua_rawgeti(L, LUA_REGISTRYINDEX, mClassMetaRef);
  lua_setmetatable(L, classTable);
  lua_newtable(L);
  lua_pushlightuserdata(L, (void*) 1);
  lua_pushvalue(L, meta);
  lua_rawset(L, -3);
  lua_setbasetable(L, classTable);

  // Only the class metatable stays on the stack until EndClass.
  lua_remove(L, classTable);
  AddNativeProfile((const void*) constructor, "new");
}

void LuaScriptManager::EndClass() {
  if (mClassName == _null) {
    AssertFailed(L"mClassName != _null", _FILE, __LINE__);
    return;
  }
  mClassName = _null;
  lua_pop(mLuaState, 1);
}

void LuaScriptManager::AddMethod(const char* name, const void* member, ScriptNativeFunction thunk, bool isStatic) {
  lua_State* L = mLuaState;
  int target;
  if (isStatic) {
    if (mClassName == _null) {
      AssertFailed(L"mClassName != _null", _FILE, __LINE__);
      return;
    }
    lua_getfield(L, LUA_GLOBALSINDEX, mClassName);
    if (lua_type(L, -1) != LUA_TTABLE) {
      AssertFailed(L"lua_type( mLuaState, -1 ) == LUA_TTABLE", _FILE, __LINE__);
      lua_pop(L, 1);
      return;
    }
    target = lua_gettop(L);
  } else {
    target = mClassName != _null ? lua_gettop(L) : LUA_GLOBALSINDEX;
  }
  // Only the member pointer's first word, its code address, is kept.
  lua_pushlightuserdata(L, member != _null ? *(void* const*) member : _null);
  lua_pushcclosure(L, thunk, 1);
  lua_rawsetfield(L, target, name, -1);
  lua_pop(L, isStatic ? 2 : 1);
  AddNativeProfile(member != _null ? *(void* const*) member : _null, name);
}

static void AddAccessors(lua_State* L, const char* name, const void* getter, ScriptNativeFunction getterThunk,
                         const void* setter, ScriptNativeFunction setterThunk, bool withSetter) {
  int meta = lua_gettop(L);
  const void* key;
  if (name[0] != 0) {
    // The interned name's text address; the registry keeps the string alive.
    lua_pushstring(L, name);
    key = lua_tostring(L, -1);
    luaL_ref(L, LUA_REGISTRYINDEX);
  } else {
    key = lua_topointer(L, meta);
  }
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_pushlightuserdata(L, getter != _null ? *(void* const*) getter : _null);
  lua_pushcclosure(L, getterThunk, 1);
  lua_rawset(L, meta);
  if (!withSetter) return;
  lua_pushlightuserdata(L, SetterKey(key));
  lua_pushlightuserdata(L, setter != _null ? *(void* const*) setter : _null);
  lua_pushcclosure(L, setterThunk, 1);
  lua_rawset(L, meta);
}

void LuaScriptManager::AddProperty(const char* name, const void* getter, ScriptNativeFunction getterThunk,
                                   const void* setter, ScriptNativeFunction setterThunk, _dword) {
  if (mClassName == _null) {
    AssertFailed(L"mClassName != _null", _FILE, __LINE__);
    return;
  }
  AddAccessors(mLuaState, name, getter, getterThunk, setter, setterThunk, true);
  AddNativeProfile(getter != _null ? *(void* const*) getter : _null, name, "get");
  AddNativeProfile(setter != _null ? *(void* const*) setter : _null, name, "set");
}

void LuaScriptManager::AddReadOnlyProperty(const char* name, const void* getter, ScriptNativeFunction getterThunk,
                                           _dword) {
  if (mClassName == _null) {
    AssertFailed(L"mClassName != _null", _FILE, __LINE__);
    return;
  }
  AddAccessors(mLuaState, name, getter, getterThunk, _null, _null, false);
  AddNativeProfile(getter != _null ? *(void* const*) getter : _null, name, "get");
}

void LuaScriptManager::AddConstant(const char* name, const Variable& value, _dword, bool inClassTable) {
  lua_State* L = mLuaState;
  if (mClassName == _null) {
    AssertFailed(L"mClassName != _null", _FILE, __LINE__);
    return;
  }
  int target = lua_gettop(L);
  if (inClassTable) {
    lua_getfield(L, LUA_GLOBALSINDEX, mClassName);
    if (lua_type(L, -1) != LUA_TTABLE) {
      AssertFailed(L"lua_type( mLuaState, -1 ) == LUA_TTABLE", _FILE, __LINE__);
      lua_pop(L, 1);
      return;
    }
    target = lua_gettop(L);
  }
  PushVariable(value, _null);
  lua_rawsetfield(L, target, name, -1);
  lua_pop(L, inClassTable ? 2 : 1);
}

void LuaScriptManager::CreateGlobalInstance(const char* globalName, const char* className) {
  lua_State* L = mLuaState;
  int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, className);
  if (lua_type(L, -1) != LUA_TTABLE) {
    AssertFailed(L"lua_type( mLuaState, -1 ) == LUA_TTABLE", _FILE, __LINE__);
    lua_settop(L, top);
    return;
  }
  lua_getfield(L, -1, "new");
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    AssertFailed(L"lua_type( mLuaState, -1 ) == LUA_TFUNCTION", _FILE, __LINE__);
    lua_settop(L, top);
    return;
  }
  // Protected: a constructor that fails is reported like any script error
  // instead of ending the process.
  int status = ProtectedCall(0);
  if (CaptureError(status)) {
    ReportError();
    lua_settop(L, top);
    return;
  }
  lua_rawsetfield(L, LUA_GLOBALSINDEX, globalName, -1);
  lua_settop(L, top);
}

// ---- binding ----------------------------------------------------------------------

const LuaScriptManager::StateEntry* LuaScriptManager::HandleState(const ScriptHandle* handle) const {
  if (handle->mStateIndex < 0 || (_dword) handle->mStateIndex >= mStates.Length()) return _null;
  return &mStates[(_dword) handle->mStateIndex];
}

ScriptObject* LuaScriptManager::BindObject(const char* className, ScriptObject* object, bool withPeer) {
  if (object == _null || object->mScriptHandle != _null) return object;
  lua_State* L = mLuaState;
  int top = lua_gettop(L);
  luaL_getmetatable(L, className);
  if (!lua_istable(L, -1)) {
    // Binding needs the class registered in this state.
    wchar_t* wide = StringEncoding::UTF8ToUTF16(_null, 0, className);
    Log::Trace(L"[LS] Can't bind an object to the unregistered class %ls", wide != _null ? wide : L"");
    delete[] wide;
    lua_settop(L, top);
    return object;
  }
  int meta = lua_gettop(L);

  // A freed object's address may come back: forget what the hook kept.
  for (_dword i = mUnboundInHook.Length(); i > 0; --i) {
    if (mUnboundInHook[i - 1].mObject == object) mUnboundInHook.RemoveAt(i - 1);
  }

  lua_newtable(L);
  int table = lua_gettop(L);
  if (withPeer) {
    lua_newtable(L);
    lua_pushvalue(L, meta);
    lua_setbasetable(L, -2);
    lua_setbasetable(L, table);
  } else {
    lua_pushvalue(L, meta);
    lua_setbasetable(L, table);
  }
  lua_pushvalue(L, meta);
  lua_setmetatable(L, table);

  lua_rawgeti(L, LUA_REGISTRYINDEX, mWeakMapRef);
  lua_pushlightuserdata(L, object);
  lua_pushvalue(L, table);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, mStrongMapRef);
  lua_pushlightuserdata(L, object);
  lua_pushvalue(L, table);
  lua_rawset(L, -3);
  lua_pop(L, 1);

  _dword* user = (_dword*) lua_topointer(L, table);
  user[0] = _OBJECT_TAG;
  user[1] = (_dword) (uintptr_t) object;

  ScriptHandle* handle = new ScriptHandle();
  handle->mHeldStrongly = 1;
  handle->mHasPeer = withPeer ? 1 : 0;
  handle->mUserArea = user;
  int index = -1;
  for (_dword i = 0; i < mStates.Length(); ++i) {
    if (mStates[i].mState == L) {
      index = (int) i;
      break;
    }
  }
  handle->mStateIndex = index;
  object->mScriptHandle = handle;
  lua_settop(L, top);
  return object;
}

void LuaScriptManager::PushDeadMetatable(lua_State* L) {
  lua_pushlightuserdata(L, &sDeadMetatableKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushcfunction(L, &LuaScriptManager::DeadObjectAccess);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, &LuaScriptManager::DeadObjectAccess);
  lua_setfield(L, -2, "__newindex");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_pushlightuserdata(L, &sDeadMetatableKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void LuaScriptManager::RetireTable(const StateEntry& entry, ScriptObject* object, const void* userArea) {
  // The object's entries leave both maps; a script that still holds its
  // table meets an error from then on, not the class's members.
  lua_State* L = entry.mState;
  int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, entry.mWeakMapRef);
  lua_pushlightuserdata(L, object);
  lua_rawget(L, -2);
  if (lua_istable(L, -1) && (userArea == _null || lua_topointer(L, -1) == userArea)) {
    int table = lua_gettop(L);
    PushDeadMetatable(L);
    lua_pushvalue(L, -1);
    lua_setbasetable(L, table);
    lua_setmetatable(L, table);
    lua_pushlightuserdata(L, object);
    lua_pushnil(L);
    lua_rawset(L, table - 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry.mStrongMapRef);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);
    if (lua_rawequal(L, -1, table)) {
      lua_pop(L, 1);
      lua_pushlightuserdata(L, object);
      lua_pushnil(L);
      lua_rawset(L, -3);
    }
  }
  lua_settop(L, top);
}

void LuaScriptManager::SettleUnbound() {
  while (mUnrefsInHook.Length() > 0) {
    PendingUnref reference = mUnrefsInHook[mUnrefsInHook.Length() - 1];
    mUnrefsInHook.RemoveAt(mUnrefsInHook.Length() - 1);
    if (reference.mStateIndex >= 0 && (_dword) reference.mStateIndex < mStates.Length())
      luaL_unref(mStates[(_dword) reference.mStateIndex].mState, LUA_REGISTRYINDEX, reference.mReference);
  }
  while (mUnboundInHook.Length() > 0) {
    UnboundEntry unbound = mUnboundInHook[mUnboundInHook.Length() - 1];
    mUnboundInHook.RemoveAt(mUnboundInHook.Length() - 1);
    if (unbound.mStateIndex < 0 || (_dword) unbound.mStateIndex >= mStates.Length()) continue;
    const StateEntry& entry = mStates[(_dword) unbound.mStateIndex];
    // Only a table whose user area was cleared is the unbound object's: the
    // address may name a new object by now.
    lua_State* L = entry.mState;
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry.mWeakMapRef);
    lua_pushlightuserdata(L, unbound.mObject);
    lua_rawget(L, -2);
    const _dword* user = lua_istable(L, -1) ? (const _dword*) lua_topointer(L, -1) : _null;
    bool cleared = user != _null && user[0] == 0;
    lua_pop(L, 2);
    if (cleared) RetireTable(entry, unbound.mObject, _null);
  }
}

bool LuaScriptManager::IsDeadObjectTable(int index) {
  lua_State* L = mLuaState;
  if (!lua_istable(L, index) || !lua_getmetatable(L, index)) return false;
  lua_pushlightuserdata(L, &sDeadMetatableKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  bool dead = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return dead;
}

void LuaScriptManager::UnbindObject(ScriptObject* object) {
  if (object == _null || object->mScriptHandle == _null) return;
  ScriptHandle* handle = object->mScriptHandle;
  const StateEntry* entry = HandleState(handle);

  if (entry != _null && handle->mUserArea != _null) {
    // The table stops naming the object.
    if (handle->mUserArea[1] == (_dword) (uintptr_t) object) {
      handle->mUserArea[0] = 0;
      handle->mUserArea[1] = 0;
    }
    if (mFinalizing > 0) {
      // The collector is walking the maps: leave them, and let the hook
      // clear the entry when it meets it.
      UnboundEntry unbound = {object, handle->mStateIndex};
      mUnboundInHook.Append(unbound);
      while (handle->mScriptRefs.Length() > 0) {
        PendingUnref reference = {handle->mScriptRefs.Front(), handle->mStateIndex};
        mUnrefsInHook.Append(reference);
        handle->mScriptRefs.Pop();
      }
    } else {
      lua_State* L = entry->mState;
      RetireTable(*entry, object, handle->mUserArea);
      while (handle->mScriptRefs.Length() > 0) {
        luaL_unref(L, LUA_REGISTRYINDEX, handle->mScriptRefs.Front());
        handle->mScriptRefs.Pop();
      }
    }
  }
  delete handle;
  object->mScriptHandle = _null;
}

void LuaScriptManager::PushObjectTable(ScriptObject* object) {
  lua_State* L = mLuaState;
  if (object == _null) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, mWeakMapRef);
  lua_pushlightuserdata(L, object);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  if (lua_type(L, -1) != LUA_TTABLE) AssertFailed(L"lua_type( mLuaState, -1 ) == LUA_TTABLE", _FILE, __LINE__);
}

void LuaScriptManager::ReleaseStrongHold(ScriptObject* object) {
  if (object == _null || object->mScriptHandle == _null || !object->mScriptHandle->mHeldStrongly) return;
  lua_State* L = mLuaState;
  lua_rawgeti(L, LUA_REGISTRYINDEX, mStrongMapRef);
  lua_pushlightuserdata(L, object);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  object->mScriptHandle->mHeldStrongly = 0;
}

// Stores the child's table in the owner's table under the child's light
// userdata key (attach), or clears that entry; either way the child's own
// strong hold is given up. False when either side is not bound.
bool LuaScriptManager::SetChildEntry(ScriptObject* owner, ScriptObject* child, bool attach) {
  if (child == _null || child->mScriptHandle == _null) return false;
  if (owner == _null || owner->mScriptHandle == _null) {
    AssertFailed(L"owner->mScriptHandle != _null", _FILE, __LINE__);
    return false;
  }
  lua_State* L = mLuaState;
  PushObjectTable(owner);
  if (lua_istable(L, -1)) {
    lua_pushlightuserdata(L, child);
    if (attach) PushObjectTable(child);
    else lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  ReleaseStrongHold(child);
  return true;
}

ScriptObject* LuaScriptManager::AttachChild(ScriptObject* owner, ScriptObject* child) {
  return SetChildEntry(owner, child, true) ? child : _null;
}

void LuaScriptManager::DetachChild(ScriptObject* owner, ScriptObject* child) {
  SetChildEntry(owner, child, false);
}

ScriptObject* LuaScriptManager::AddScriptRef(ScriptObject* object) {
  if (object == _null || object->mScriptHandle == _null) return _null;
  PushObjectTable(object);
  object->mScriptHandle->mScriptRefs.Push(luaL_ref(mLuaState, LUA_REGISTRYINDEX));
  return object;
}

void LuaScriptManager::ReleaseScriptRef(ScriptObject* object) {
  if (object == _null || object->mScriptHandle == _null) return;
  Queue<int>& refs = object->mScriptHandle->mScriptRefs;
  if (refs.Length() == 0) return;
  luaL_unref(mLuaState, LUA_REGISTRYINDEX, refs.Front());
  refs.Pop();
}

ScriptObject* LuaScriptManager::AddNativeRef(ScriptObject* object) {
  if (object == _null || object->mScriptHandle == _null) return _null;
  object->mScriptHandle->mNativeRefs++;
  return object;
}

void LuaScriptManager::ReleaseNativeRef(ScriptObject* object) {
  if (object == _null || object->mScriptHandle == _null) return;
  if (object->mScriptHandle->mNativeRefs > 0) object->mScriptHandle->mNativeRefs--;
}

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

// ---- the class metatable's handlers -------------------------------------------------------

inline bool LuaScriptManager::CallAccessorDirectly(lua_State* L, int arguments, int& results,
                                                   lua_CFunction function) {
  // The accessor on top: one of the manager's native closures (a C
  // function whose upvalue 1 is the member's light userdata) runs in this
  // very frame, with exactly `arguments` values below it; anything else is
  // called the ordinary way by the caller. `function` is the accessor's C
  // function when the caller has it already.
  LuaScriptManager* manager = Manager();
  if (function == _null) function = lua_tocfunction(L, -1);
  if (manager == _null || function == _null || lua_getupvalue(L, -1, 1) == _null) return false;
  void* member = lua_islightuserdata(L, -1) ? lua_touserdata(L, -1) : _null;
  if (member == _null) {
    lua_pop(L, 1);
    return false;
  }
  lua_settop(L, arguments);
  manager->mDirectCallee = member;
  results = function(L);
  manager->mDirectCallee = _null;
  return true;
}

int LuaScriptManager::MetaIndex(lua_State* L) {
  // (object table, key): the accessors are in the object's metatable, the
  // class metatable, whether or not the object has a peer.
  // The metatable stays right below what is looked up in it (index -2).
  if (!lua_getmetatable(L, 1)) return 0;
  // A number key turns into its string in place; other keys have no text
  // (the runtime's conversion answers null for them).
  const char* text = lua_tostring(L, 2);
  lua_pushlightuserdata(L, (void*) text);
  lua_rawget(L, -2);
  bool catchAll = false;
  // A native accessor (the usual case) is known by its C function, with no
  // type test first.
  lua_CFunction function = lua_tocfunction(L, -1);
  if (function == _null && !lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    lua_pushlightuserdata(L, const_cast<void*>(lua_topointer(L, -1)));
    lua_rawget(L, -2);
    if (!lua_isfunction(L, -1)) return 0;
    catchAll = true;
  }
  int results = 0;
  if (CallAccessorDirectly(L, catchAll ? 2 : 1, results, catchAll ? _null : function)) return results;
  lua_pushvalue(L, 1);
  if (catchAll) lua_pushvalue(L, 2);
  lua_call(L, catchAll ? 2 : 1, 1);
  return 1;
}

int LuaScriptManager::MetaNewIndex(lua_State* L) {
  // (object table, key, value)
  lua_getbasetable(L, 1);
  if (!lua_istable(L, -1)) return 0;
  lua_pop(L, 1);
  if (!lua_getmetatable(L, 1)) return 0;
  int meta = lua_gettop(L);
  // The key's text from a copy, so a number key is stored as a number.
  bool stringKey = lua_type(L, 2) == LUA_TSTRING;
  lua_pushvalue(L, 2);
  size_t length = 0;
  const char* text = stringKey || lua_type(L, -1) == LUA_TNUMBER ? lua_tolstring(L, -1, &length) : _null;
  lua_pushlightuserdata(L, SetterKey(text));
  lua_rawget(L, meta);
  bool catchAll = false;
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    lua_pushlightuserdata(L, SetterKey(lua_topointer(L, meta)));
    lua_rawget(L, meta);
    catchAll = lua_isfunction(L, -1);
  }
  if (lua_isfunction(L, -1)) {
    int results = 0;
    if (catchAll) {
      // (object table, key, value) below the setter.
      if (!CallAccessorDirectly(L, 3, results)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 3, 1);
        results = 1;
      }
      if (results > 0 && !lua_isnil(L, -1)) return 0;
    } else if (stringKey) {
      // (object table, value) below the setter. The key is a registered
      // name, kept alive by the registry, and pushed again when needed.
      lua_pushvalue(L, 3);
      lua_replace(L, 2);
      lua_replace(L, 3);
      lua_settop(L, 3);
      if (!CallAccessorDirectly(L, 2, results)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
        results = 1;
      }
      if (results > 0 && !lua_isnil(L, -1)) return 0;
      lua_settop(L, 2);
      lua_pushlstring(L, text, length);
      lua_insert(L, 2);
    } else {
      int function = lua_gettop(L);
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 3);
      lua_call(L, 2, 1);
      if (!lua_isnil(L, -1)) return 0;
      lua_settop(L, function - 1);
    }
  }
  // No setter, or one that answered nil: the value lands raw, in the peer
  // table when the object has one (its base link is then not the class
  // metatable).
  lua_settop(L, 3);
  lua_getbasetable(L, 1);
  lua_getmetatable(L, 1);
  int target = lua_rawequal(L, 4, 5) ? 1 : 4;
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_rawset(L, target);
  return 0;
}

int LuaScriptManager::MetaToString(lua_State* L) {
  if (lua_getmetatable(L, 1)) {
    lua_pushstring(L, "tostring");
    lua_rawget(L, -2);
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_call(L, 1, 1);
      return 1;
    }
    lua_settop(L, 1);
  }
  void* object = _null;
  if (lua_type(L, 1) == LUA_TTABLE) {
    const _dword* user = (const _dword*) lua_topointer(L, 1);
    if (user != _null && user[0] == _OBJECT_TAG) object = (void*) (uintptr_t) user[1];
  }
  wchar_t wide[64];
  char text[64];
  StringFormatter::FormatBuffer(wide, 64, L"table: 0x%p", object);
  StringEncoding::UTF16ToUTF8(text, sizeof(text), wide);
  lua_pushstring(L, text);
  return 1;
}

int LuaScriptManager::DeadObjectAccess(lua_State* L) {
  lua_pushstring(L, "Internal Error : object deleted");
  return lua_error(L);
}

}  // namespace Qarno
