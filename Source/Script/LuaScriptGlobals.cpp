// Script globals, kept script functions and calls into scripts.
//
// Design notes:
// - A kept function is named by (owner, key): with an owner, the raw field
//   of the owner's object table under the light userdata of the key; with
//   no owner, the registry value under the key (a registry reference).
// - Reads that may run script code (a global read with metamethods, a
//   property getter of an owner) and calls run through the protected call:
//   nothing that scripts do raises into native code; a failure is captured,
//   logged, and answers the null Variable.
#include "Script/LuaScriptManager.h"

#include <lua.hpp>

#include "Common/StringEncoding.h"
#include "Script/ScriptObject.h"

namespace Qarno {

namespace {

const _dword _NAME_BUFFER = 1024;

// (table, name): the field read with metamethods, as a protected function.
int ReadField(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

}  // namespace

// ---- globals ---------------------------------------------------------------------------

void LuaScriptManager::SetGlobal(ScriptObject* owner, const char* name, const Variable& value) {
  lua_State* L = mLuaState;
  int top = lua_gettop(L);
  if (owner == _null) {
    PushVariable(value, _null);
    lua_rawsetfield(L, LUA_GLOBALSINDEX, name, -1);
  } else {
    // Raw in the object's own table: past the property setters and the peer.
    PushObjectTable(owner);
    if (lua_istable(L, -1)) {
      PushVariable(value, _null);
      lua_rawsetfield(L, -2, name, -1);
    }
  }
  lua_settop(L, top);
}

void LuaScriptManager::SetGlobal(ScriptObject* owner, StringPtr name, const Variable& value) {
  char narrow[_NAME_BUFFER];
  StringEncoding::UTF16ToUTF8(narrow, _NAME_BUFFER, name.GetData());
  SetGlobal(owner, narrow, value);
}

Variable LuaScriptManager::GetGlobal(ScriptObject* owner, const char* name) {
  lua_State* L = mLuaState;
  int top = lua_gettop(L);
  lua_pushcfunction(L, &ReadField);
  if (owner == _null) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
  } else {
    PushObjectTable(owner);
    if (!lua_istable(L, -1)) {
      lua_settop(L, top);
      return Variable(Variable::sNull);
    }
  }
  lua_pushstring(L, name);
  int status = ProtectedCall(2);
  if (CaptureError(status)) {
    ReportError();
    lua_settop(L, top);
    return Variable(Variable::sNull);
  }
  Variable result;
  ToVariable(result, -1);
  lua_settop(L, top);
  return result;
}

Variable LuaScriptManager::GetGlobal(ScriptObject* owner, StringPtr name) {
  char narrow[_NAME_BUFFER];
  StringEncoding::UTF16ToUTF8(narrow, _NAME_BUFFER, name.GetData());
  return GetGlobal(owner, narrow);
}

// ---- kept functions ------------------------------------------------------------------------

int LuaScriptManager::SetCallHandler(const void* member, ScriptNativeFunction thunk) {
  lua_State* L = mLuaState;
  lua_pushlightuserdata(L, member != _null ? *(void* const*) member : _null);
  lua_pushcclosure(L, thunk, 1);
  AddNativeProfile(member != _null ? *(void* const*) member : _null, "__call");
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

_dword LuaScriptManager::StoreFunctionArg(ScriptObject* owner, _dword key, _dword position) {
  if (owner == _null) return 0;
  int index = ArgIndex(position);
  lua_State* L = mLuaState;
  if (index == 0 || !lua_isfunction(L, index)) return 0;
  PushObjectTable(owner);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return 0;
  }
  lua_pushlightuserdata(L, (void*) (uintptr_t) key);
  lua_pushvalue(L, index);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return key;
}

int LuaScriptManager::RefFunctionArg(_dword position) {
  int index = ArgIndex(position);
  lua_State* L = mLuaState;
  if (index == 0 || !lua_isfunction(L, index)) return 0;
  lua_pushvalue(L, index);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

void LuaScriptManager::ClearFunction(ScriptObject* owner, _dword* key) {
  if (owner == _null || key == _null) return;
  lua_State* L = mLuaState;
  PushObjectTable(owner);
  if (lua_istable(L, -1)) {
    lua_pushlightuserdata(L, (void*) (uintptr_t) *key);
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  *key = 0;
}

void LuaScriptManager::UnrefFunction(int* reference) {
  if (reference == _null || *reference == 0) return;
  luaL_unref(mLuaState, LUA_REGISTRYINDEX, *reference);
  *reference = 0;
}

_dword LuaScriptManager::StoreFunctionRef(ScriptObject* owner, _dword key, int reference) {
  if (owner == _null) return 0;
  lua_State* L = mLuaState;
  PushObjectTable(owner);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return 0;
  }
  lua_pushlightuserdata(L, (void*) (uintptr_t) key);
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  luaL_unref(L, LUA_REGISTRYINDEX, reference);
  return key;
}

// ---- calls -----------------------------------------------------------------------------------

// Pushes the kept function (owner, key); false (nothing pushed) when it is
// not a function.
static bool PushKeptFunction(LuaScriptManager* manager, lua_State* L, ScriptObject* owner, _dword key) {
  int top = lua_gettop(L);
  if (owner == _null) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, (int) key);
  } else {
    manager->PushObjectTable(owner);
    if (lua_istable(L, -1)) {
      lua_pushlightuserdata(L, (void*) (uintptr_t) key);
      lua_rawget(L, -2);
      lua_remove(L, -2);
    }
  }
  if (lua_isfunction(L, -1)) return true;
  lua_settop(L, top);
  return false;
}

Variable LuaScriptManager::CallKept(ScriptObject* owner, _dword key, const Variable* arguments, _dword count) {
  if (key == 0 || !PushKeptFunction(this, mLuaState, owner, key)) return Variable(Variable::sNull);
  for (_dword i = 0; i < count; ++i) PushVariable(arguments[i], _null);
  int status = ProtectedCall((int) count);
  if (CaptureError(status)) {
    ReportError();
    return Variable(Variable::sNull);
  }
  Variable result;
  ToVariable(result, -1);
  lua_pop(mLuaState, 1);
  return result;
}

Variable LuaScriptManager::CallFunction(ScriptObject* owner, _dword key, const Array<Variable>& arguments) {
  return CallKept(owner, key, arguments.Length() > 0 ? &arguments[0] : _null, arguments.Length());
}

Variable LuaScriptManager::CallFunction(ScriptObject* owner, _dword key, const Variable& argument) {
  return CallKept(owner, key, &argument, 1);
}

Variable LuaScriptManager::CallFunction(ScriptObject* owner, _dword key) { return CallKept(owner, key, _null, 0); }

}  // namespace Qarno
