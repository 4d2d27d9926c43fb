// Object binding and lifetime: object tables, the weak and strong maps,
// unbinding and retiring tables, child entries and the reference counts.
// The design of the class machinery is noted atop LuaScriptClasses.cpp.
#include "Script/LuaScriptManager.h"

#include <lua.hpp>

#include "Common/Assert.h"
#include "Common/Log.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Script/LuaScriptClassDetail.h"
#include "Script/ScriptObject.h"

namespace Qarno {

using namespace LuaScriptClassDetail;

namespace {

// Ties native objects to Lua tables and takes them apart again. BindObject makes the table, enters
// it under the object's address in the weak and strong registry maps and hangs a ScriptHandle on
// the object; later operations check that handle and find the table through the weak map. The
// strong entry keeps the table alive until ReleaseStrongHold removes it, and AddScriptRef adds
// registry references beside it. UnbindObject undoes the binding at once or, while mFinalizing is
// above zero, queues the Lua work for SettleUnbound.
const wchar_t _FILE[] = L"Script/LuaScriptBinding.cpp";

// Key of the dead-object metatable in the registry.
char sDeadMetatableKey;

}  // namespace

// ---- binding ----------------------------------------------------------------------

const LuaScriptManager::StateEntry* LuaScriptManager::HandleState(const ScriptHandle* handle) const {
  // BindObject leaves index -1 when the current state is not in mStates; it ends here as null, and
  // UnbindObject then drops the handle without touching Lua.
  if (handle->mStateIndex < 0 || (_dword) handle->mStateIndex >= mStates.Length()) return _null;
  return &mStates[(_dword) handle->mStateIndex];
}

// A bound object comes back unchanged, so a second call with another class name has no effect. The
// object is also the answer when the class is missing; a set mScriptHandle is what tells success.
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
    // Going from the back, a removal does not disturb the indexes still to be visited.
    if (mUnboundInHook[i - 1].mObject == object) mUnboundInHook.RemoveAt(i - 1);
  }

  lua_newtable(L);
  int table = lua_gettop(L);
  // With a peer the chain of base tables is object table, peer, class metatable; without one the
  // object table leads straight to the class metatable. lua_setbasetable pops the value it sets,
  // so the peer is on top again for the second call.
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

  // These two words lead from the table back to its object. RetireTable later compares the same
  // address to tell this table from another one stored under a reused object address.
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

// Leaves the metatable on top of the stack, made on first use in a state and taken from that
// state's registry afterwards.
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
  // False is still a non-nil field: a script's getmetatable answers false and its setmetatable
  // raises an error, so it cannot take the dead marking off.
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_pushlightuserdata(L, &sDeadMetatableKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// A non-null userArea limits the work to the table at that address. Null accepts whatever table
// the weak map holds, for SettleUnbound, which has checked the user area itself.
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
    // The base table is replaced too, or class members could still be reached through the old
    // chain.
    lua_setbasetable(L, table);
    lua_setmetatable(L, table);
    lua_pushlightuserdata(L, object);
    lua_pushnil(L);
    // With an empty stack at entry the weak map sits at 1 and the object table at 2, so table - 1
    // is the map.
    lua_rawset(L, table - 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry.mStrongMapRef);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);
    // The strong entry may already be gone through ReleaseStrongHold, so it is cleared just when
    // it holds this very table.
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
  // The length is read anew each round, so references appended meanwhile are released too.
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
    // BindObject writes _OBJECT_TAG here and UnbindObject writes 0, so the table of a newer object
    // at the same address fails this test and stays bound.
    bool cleared = user != _null && user[0] == 0;
    lua_pop(L, 2);
    if (cleared) RetireTable(entry, unbound.mObject, _null);
  }
}

bool LuaScriptManager::IsDeadObjectTable(int index) {
  lua_State* L = mLuaState;
  // Without a metatable lua_getmetatable pushes nothing, so this exit needs no pop.
  if (!lua_istable(L, index) || !lua_getmetatable(L, index)) return false;
  lua_pushlightuserdata(L, &sDeadMetatableKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  bool dead = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return dead;
}

// Clearing mScriptHandle at the end makes a repeated unbind do nothing and lets the object be
// bound again. The native count is not consulted.
void LuaScriptManager::UnbindObject(ScriptObject* object) {
  if (object == _null || object->mScriptHandle == _null) return;
  ScriptHandle* handle = object->mScriptHandle;
  const StateEntry* entry = HandleState(handle);

  if (entry != _null && handle->mUserArea != _null) {
    // The table stops naming the object.
    if (handle->mUserArea[1] == (_dword) (uintptr_t) object) {
      // Zeroing comes before either branch because SettleUnbound retires just those tables whose
      // first word is 0.
      handle->mUserArea[0] = 0;
      handle->mUserArea[1] = 0;
    }
    if (mFinalizing > 0) {
      // The collector is walking the maps: leave them, and let the hook
      // clear the entry when it meets it.
      UnboundEntry unbound = {object, handle->mStateIndex};
      mUnboundInHook.Append(unbound);
      while (handle->mScriptRefs.Length() > 0) {
        // The references move to the manager's list because the handle that holds them is deleted
        // below.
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

// Leaves one value on the stack, nil for a null object, so callers have one to pop.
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

// The flag makes a second call do nothing. Afterwards the table lives through other references,
// such as an owner's entry or those of AddScriptRef; without one it can be collected.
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
  // An unbound child is refused quietly, while an unbound owner raises an assertion.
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
  // The owner's entry has to be in place first, or an attached child's table could be left without
  // a reference in between.
  ReleaseStrongHold(child);
  return true;
}

ScriptObject* LuaScriptManager::AttachChild(ScriptObject* owner, ScriptObject* child) {
  return SetChildEntry(owner, child, true) ? child : _null;
}

void LuaScriptManager::DetachChild(ScriptObject* owner, ScriptObject* child) {
  // After an attach the strong hold is already gone, so clearing the entry leaves the table to its
  // remaining references.
  SetChildEntry(owner, child, false);
}

ScriptObject* LuaScriptManager::AddScriptRef(ScriptObject* object) {
  if (object == _null || object->mScriptHandle == _null) return _null;
  PushObjectTable(object);
  // luaL_ref pops the table and makes a new reference per call: two calls queue two, and two
  // releases are needed to give both up.
  object->mScriptHandle->mScriptRefs.Push(luaL_ref(mLuaState, LUA_REGISTRYINDEX));
  return object;
}

void LuaScriptManager::ReleaseScriptRef(ScriptObject* object) {
  if (object == _null || object->mScriptHandle == _null) return;
  Queue<int>& refs = object->mScriptHandle->mScriptRefs;
  if (refs.Length() == 0) return;
  // The oldest reference goes first; those queued by AddScriptRef stand for the same table, so the
  // order does not matter.
  luaL_unref(mLuaState, LUA_REGISTRYINDEX, refs.Front());
  refs.Pop();
}

ScriptObject* LuaScriptManager::AddNativeRef(ScriptObject* object) {
  if (object == _null || object->mScriptHandle == _null) return _null;
  // A plain count in the handle: no Lua reference is made here.
  object->mScriptHandle->mNativeRefs++;
  return object;
}

void LuaScriptManager::ReleaseNativeRef(ScriptObject* object) {
  if (object == _null || object->mScriptHandle == _null) return;
  // Stopping at zero keeps an unmatched release from making the count negative; reaching zero
  // starts no unbinding here.
  if (object->mScriptHandle->mNativeRefs > 0) object->mScriptHandle->mNativeRefs--;
}

}  // namespace Qarno
