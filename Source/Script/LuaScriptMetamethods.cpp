// The class metatable's handlers: property reads and writes (accessors run
// in the handler's own frame), the text of an object, and the dead-object
// handler. The design of the class machinery is noted atop
// LuaScriptClasses.cpp.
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
