// Class registration: class tables, metatables, methods, properties,
// constants and global instances.
//
// Design notes for the class machinery (this file, LuaScriptBinding.cpp,
// LuaScriptFinalize.cpp, LuaScriptMetamethods.cpp):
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
#include "Script/LuaScriptClassDetail.h"
#include "Script/ScriptObject.h"

namespace Qarno {

using namespace LuaScriptClassDetail;

namespace {

const wchar_t _FILE[] = L"Script/LuaScriptClasses.cpp";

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

}  // namespace Qarno
