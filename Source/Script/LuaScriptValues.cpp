// Values between scripts and native code: the argument getters, the result
// pushers, and the two Variable conversions. The numeric getters and
// pushers and ReturnNone live in LuaScriptCalls.h, in line for the thunks;
// the design notes below hold for them too.
//
// Design notes:
// - Integer conversion: the 8-, 16- and 32-bit getters round to the
//   nearest integer with ties to even (2.5 -> 2, 3.5 -> 4), by adding
//   1.5 * 2^52 and keeping the low word, as the runtime does for bit
//   operations; lua_tointeger of this runtime truncates and is not used.
//   The unsigned 32-bit and the 64-bit getters truncate toward zero to 64
//   bits first (-1 -> 0xFFFFFFFF).
// - Text arguments are converted into pooled 1024-character buffers lent
//   to the running call and returned when its frame closes; a typical call
//   allocates nothing. Text results go through the one mResultText buffer.
// - Addresses in texts go through the engine formatter's "%p": eight
//   upper-case hexadecimal digits.
// - A pusher may raise the call's pending error: every pusher pushes its
//   value (or converts its text) before the frame is closed, and holds
//   nothing with a destructor when it raises.
#include "Script/LuaScriptManager.h"

#include <lua.hpp>

#include "Common/Assert.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Script/ScriptObject.h"

namespace Qarno {

using LuaScriptDetail::ToBits;
using LuaScriptDetail::TruncateTo64;

namespace {

const wchar_t _FILE[] = L"Script/LuaScriptValues.cpp";
const _dword _TEXT_BUFFER = 1024;

}  // namespace

// ---- argument getters --------------------------------------------------------------

__attribute__((always_inline)) inline int LuaScriptManager::InlineArgIndex(_dword position) {
  if (mFrames.Length() == 0) return 0;
  _dword index = position + (mFrames.Top() != _null ? 2 : 1);
  if (index > (_dword) lua_gettop(mLuaState)) return 0;
  return (int) index;
}

int LuaScriptManager::ArgIndex(_dword position) { return InlineArgIndex(position); }

int LuaScriptManager::GetArgCount() {
  if (mFrames.Length() == 0) return 0;
  int count = lua_gettop(mLuaState);
  if (mFrames.Top() != _null && count > 0) count--;
  return count;
}

StringPtr LuaScriptManager::GetArgString(_dword position) {
  int index = InlineArgIndex(position);
  if (index == 0) return StringPtr();
  // The buffer is lent before converting: a "__tostring" may make native
  // calls that borrow buffers of their own meanwhile, or raise, and the
  // unwinding then gives the buffer back.
  if (mFreeBuffers.Length() == 0) mFreeBuffers.Push(new wchar_t[_TEXT_BUFFER]);
  CallBuffer record;
  record.mBuffer = mFreeBuffers.Front();
  record.mDepth = mFrames.Length();
  record.mPooledSize = _TEXT_BUFFER;
  mFreeBuffers.Pop();
  mCallBuffers.Push(record);
  wchar_t* text = ValueToText(index, record.mBuffer);
  if (text != record.mBuffer) {
    // Too long for it: the call keeps the block made to fit instead.
    CallBuffer& lent = mCallBuffers.Top();
    lent.mBuffer = text;
    lent.mPooledSize = 0;
    mFreeBuffers.Push(record.mBuffer);
  }
  return StringPtr(text);
}

ScriptObject* LuaScriptManager::GetArgObject(_dword position) {
  int index = ValueIndex(position);
  return index != 0 ? ToObject(index) : _null;
}

void LuaScriptManager::GetArgVariable(_dword position, Variable& value) {
  int index = ArgIndex(position);
  if (index != 0) ToVariable(value, index);
}

// ---- result pushers ---------------------------------------------------------------------

int LuaScriptManager::ReturnVariable(const Variable& value) {
  int results = 0;
  ScriptObject* self = _null;
  if (!FinishCall(results, &self)) return results;
  PushVariable(value, self);
  return 1;
}

int LuaScriptManager::ReturnString(StringPtr text) {
  // Converted and pushed before the frame closes: the text may live in a
  // buffer lent to this very call.
  if (mFrames.Length() == 0) {
    int results = 0;
    FinishCall(results, _null);
    return results;
  }
  lua_State* L = mLuaState;
  if (mResultText == _null) mResultText = new char[_TEXT_BUFFER];
  _dword produced = 0;
  _byte truncated = 0;
  StringEncoding::UTF16ToUTF8(mResultText, _TEXT_BUFFER, text.GetData(), -1, &produced, &truncated);
  if (!truncated) {
    lua_pushlstring(L, mResultText, produced);
  } else {
    char* copy = StringEncoding::UTF16ToUTF8(_null, 0, text.GetData(), -1, &produced);
    lua_pushlstring(L, copy != _null ? copy : "", copy != _null ? produced : 0);
    delete[] copy;
  }
  int results = 0;
  FinishCall(results, _null);
  return 1;
}

int LuaScriptManager::ReturnObject(ScriptObject* object) {
  int results = 0;
  if (!FinishCall(results, _null)) return results;
  PushObjectTable(object);
  ReleaseStrongHold(object);
  return 1;
}

// ---- Lua value to text ---------------------------------------------------------------------

wchar_t* LuaScriptManager::ValueToText(int index, wchar_t* buffer) {
  lua_State* L = mLuaState;
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  // Only the "__tostring" call of a table pushes anything (its result is
  // dropped at the end); a number turns into its string in place.
  int top = -1;
  const char* text = _null;
  size_t length = 0;
  switch (lua_type(L, index)) {
    case LUA_TSTRING:
    case LUA_TNUMBER:
      text = lua_tolstring(L, index, &length);
      break;
    case LUA_TTABLE:
      top = lua_gettop(L);
      if (luaL_callmeta(L, index, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
        text = lua_tolstring(L, -1, &length);
        break;
      }
      lua_settop(L, top);
      StringFormatter::FormatBuffer(buffer, _TEXT_BUFFER, L"table: 0x%p", lua_topointer(L, index));
      return buffer;
    case LUA_TNIL:
      text = "nil";
      length = 3;
      break;
    case LUA_TBOOLEAN:
      text = lua_toboolean(L, index) ? "true" : "false";
      length = lua_toboolean(L, index) ? 4 : 5;
      break;
    case LUA_TFUNCTION:
      StringFormatter::FormatBuffer(buffer, _TEXT_BUFFER, L"function: 0x%p", lua_topointer(L, index));
      return buffer;
    default:
      buffer[0] = 0;
      return buffer;
  }
  _byte truncated = 0;
  StringEncoding::UTF8ToUTF16(buffer, _TEXT_BUFFER, text, (int) length, _null, &truncated);
  wchar_t* result = buffer;
  if (truncated) {
    result = StringEncoding::UTF8ToUTF16(_null, 0, text, (int) length);
    if (result == _null) result = buffer;
  }
  if (top >= 0) lua_settop(L, top);
  return result;
}

// ---- Lua to Variable ------------------------------------------------------------------------

void LuaScriptManager::ToVariable(Variable& value, int index) {
  lua_State* L = mLuaState;
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  if (value.IsArray()) return;
  Variable::Value& v = value.GetValue();
  switch (value.GetKind()) {
    case Variable::_TYPE_BOOL:
      v.mBool = lua_toboolean(L, index) ? 1 : 0;
      return;
    case Variable::_TYPE_CHAR:
    case Variable::_TYPE_INT16:
    case Variable::_TYPE_UINT16:
      v.mUInt16 = (_word) ToBits(L, index);
      return;
    case Variable::_TYPE_INT8:
    case Variable::_TYPE_UINT8:
      v.mUInt8 = (_byte) ToBits(L, index);
      return;
    case Variable::_TYPE_INT32:
      v.mInt32 = (int) ToBits(L, index);
      return;
    case Variable::_TYPE_INT64:
    case Variable::_TYPE_UINT64:
      v.mInt64 = TruncateTo64(lua_tonumber(L, index));
      return;
    case Variable::_TYPE_UINT32:
      v.mUInt32 = (_dword) TruncateTo64(lua_tonumber(L, index));
      return;
    case Variable::_TYPE_FLOAT:
      v.mFloat = (float) lua_tonumber(L, index);
      return;
    case Variable::_TYPE_DOUBLE:
      v.mDouble = lua_tonumber(L, index);
      return;
    case Variable::_TYPE_ANSISTRING: {
      size_t length = 0;
      const char* bytes = lua_type(L, index) == LUA_TSTRING ? lua_tolstring(L, index, &length) : _null;
      value.SetAnsiString(bytes, (_dword) length);
      return;
    }
    case Variable::_TYPE_STRING: {
      wchar_t buffer[_TEXT_BUFFER];
      wchar_t* text = ValueToText(index, buffer);
      value.SetString(text);
      if (text != buffer) delete[] text;
      return;
    }
    case Variable::_TYPE_OBJECT:
      v.mObject = ToObject(index);
      return;
    case Variable::_TYPE_NULL:
      break;
    default:
      return;  // none, function references and structures stay as they are
  }

  // A fresh variable takes its kind from the Lua type.
  String name(value.GetName());
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      value.Reset(name, Variable::_TYPE_BOOL);
      value.GetValue().mBool = lua_toboolean(L, index) ? 1 : 0;
      return;
    case LUA_TLIGHTUSERDATA:
      value.Reset(name, Variable::_TYPE_OBJECT);
      value.GetValue().mObject = lua_touserdata(L, index);
      return;
    case LUA_TNUMBER:
      value.Reset(name, Variable::_TYPE_DOUBLE);
      value.GetValue().mDouble = lua_tonumber(L, index);
      return;
    case LUA_TSTRING: {
      value.Reset(name, Variable::_TYPE_STRING);
      size_t length = 0;
      const char* text = lua_tolstring(L, index, &length);
      wchar_t* wide = StringEncoding::UTF8ToUTF16(_null, 0, text, (int) length);
      value.SetString(wide);
      delete[] wide;
      return;
    }
    case LUA_TFUNCTION:
      value.Reset(name, Variable::_TYPE_FUNCTION);
      lua_pushvalue(L, index);
      value.GetValue().mFunction = luaL_ref(L, LUA_REGISTRYINDEX);
      return;
    case LUA_TUSERDATA: {
      // A full userdata that carries the string metatable holds bytes.
      bool bytes = false;
      int top = lua_gettop(L);
      if (lua_getmetatable(L, index)) {
        lua_pushstring(L, "");
        if (lua_getmetatable(L, -1)) bytes = lua_rawequal(L, -1, -3) != 0;
        lua_settop(L, top);
      }
      if (bytes) {
        value.Reset(name, Variable::_TYPE_ANSISTRING);
        value.SetAnsiString(lua_touserdata(L, index), (_dword) lua_objlen(L, index));
      }
      return;
    }
    case LUA_TTABLE:
      break;
    default:
      return;  // nil, threads: the variable stays empty
  }

  ScriptObject* object = ToObject(index);
  if (object != _null) {
    value.Reset(name, Variable::_TYPE_OBJECT);
    value.GetValue().mObject = object;
    return;
  }
  int top = lua_gettop(L);
  _dword length = (_dword) lua_objlen(L, index);
  _dword pairs = 0;
  if (length > 0) {
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      lua_pop(L, 1);
      if (++pairs > length) {
        lua_pop(L, 1);
        break;
      }
    }
  }
  if (length > 0 && pairs <= length) {
    value.Reset(name, Variable::_TYPE_ARRAY | Variable::_TYPE_NULL);
    value.AddElements(length);
    for (_dword k = 0; k < length; ++k) {
      lua_rawgeti(L, index, (int) (k + 1));
      Variable& element = value.GetElement((int) k);
      if (!element.IsNull()) ToVariable(element, -1);
      lua_pop(L, 1);
    }
    lua_settop(L, top);
    return;
  }

  value.Reset(name, Variable::_TYPE_STRUCTURE);
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // The name from a copy of the key, so the traversal keeps its key.
    wchar_t memberName[_TEXT_BUFFER];
    memberName[0] = 0;
    int keyType = lua_type(L, -2);
    if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
      lua_pushvalue(L, -2);
      size_t nameLength = 0;
      const char* text = lua_tolstring(L, -1, &nameLength);
      StringEncoding::UTF8ToUTF16(memberName, _TEXT_BUFFER, text, (int) nameLength);
      lua_pop(L, 1);
    }
    Variable& member = value.AddMember(memberName, Variable::_TYPE_NULL);
    if (!member.IsNull()) {
      ToVariable(member, lua_gettop(L));
      if (keyType == LUA_TNUMBER) member.SetKeyNumber(lua_tonumber(L, -2));
    }
    lua_pop(L, 1);
  }
  lua_settop(L, top);
}

// ---- Variable to Lua --------------------------------------------------------------------------

void LuaScriptManager::PushVariable(const Variable& value, ScriptObject* owner) {
  lua_State* L = mLuaState;
  const Variable::Value& v = value.GetValue();
  if (value.IsArray()) {
    _dword count = value.GetChildCount();
    lua_createtable(L, (int) count, 0);
    for (_dword k = 0; k < count; ++k) {
      PushVariable(value.GetElement((int) k), owner);
      lua_rawseti(L, -2, (int) (k + 1));
    }
    return;
  }
  switch (value.GetKind()) {
    case Variable::_TYPE_STRUCTURE: {
      lua_newtable(L);
      _dword count = value.GetChildCount();
      for (_dword k = 0; k < count; ++k) {
        const Variable& member = value.GetElement((int) k);
        if (member.IsKeyNumber()) {
          lua_pushnumber(L, member.GetKeyNumber());
        } else {
          char name[_TEXT_BUFFER];
          _dword produced = 0;
          StringEncoding::UTF16ToUTF8(name, _TEXT_BUFFER, member.GetName().GetData(), -1, &produced);
          lua_pushlstring(L, name, produced);
        }
        PushVariable(member, owner);
        lua_rawset(L, -3);
      }
      return;
    }
    case Variable::_TYPE_BOOL:
      lua_pushboolean(L, v.mBool != 0);
      return;
    case Variable::_TYPE_CHAR:
    case Variable::_TYPE_UINT16:
      lua_pushinteger(L, (lua_Integer) v.mUInt16);
      return;
    case Variable::_TYPE_INT8:
      lua_pushinteger(L, (lua_Integer) v.mInt8);
      return;
    case Variable::_TYPE_INT16:
      lua_pushinteger(L, (lua_Integer) v.mInt16);
      return;
    case Variable::_TYPE_INT32:
    case Variable::_TYPE_UINT32:
      lua_pushinteger(L, (lua_Integer) v.mInt32);
      return;
    case Variable::_TYPE_INT64:
    case Variable::_TYPE_UINT64:
      lua_pushinteger(L, (lua_Integer) (int) (_dword) v.mUInt64);
      return;
    case Variable::_TYPE_UINT8:
      lua_pushinteger(L, (lua_Integer) v.mUInt8);
      return;
    case Variable::_TYPE_FLOAT:
      lua_pushnumber(L, v.mFloat);
      return;
    case Variable::_TYPE_DOUBLE:
      lua_pushnumber(L, v.mDouble);
      return;
    case Variable::_TYPE_ANSISTRING:
      lua_pushlstring(L, (const char*) value.GetAnsiString(), value.GetAnsiLength());
      return;
    case Variable::_TYPE_STRING: {
      StringPtr text = value.GetString();
      char buffer[_TEXT_BUFFER];
      _dword produced = 0;
      _byte truncated = 0;
      StringEncoding::UTF16ToUTF8(buffer, _TEXT_BUFFER, text.GetData(), -1, &produced, &truncated);
      if (!truncated) {
        lua_pushlstring(L, buffer, produced);
      } else {
        char* copy = StringEncoding::UTF16ToUTF8(_null, 0, text.GetData(), -1, &produced);
        lua_pushlstring(L, copy != _null ? copy : "", copy != _null ? produced : 0);
        delete[] copy;
      }
      return;
    }
    case Variable::_TYPE_OBJECT: {
      ScriptObject* object = (ScriptObject*) v.mObject;
      PushObjectTable(object);
      ReleaseStrongHold(object);
      return;
    }
    case Variable::_TYPE_FUNCTION:
      lua_rawgeti(L, LUA_REGISTRYINDEX, v.mFunction);
      if (lua_isnil(L, -1) && owner != _null) {
        lua_pop(L, 1);
        PushObjectTable(owner);
        if (lua_istable(L, -1)) {
          lua_pushlightuserdata(L, (void*) (uintptr_t) (_dword) v.mFunction);
          lua_rawget(L, -2);
          lua_remove(L, -2);
          if (lua_type(L, -1) != LUA_TFUNCTION)
            AssertFailed(L"lua_type( mLuaState, -1 ) == LUA_TFUNCTION", _FILE, __LINE__);
        }
      }
      return;
    default:
      lua_pushnil(L);
      return;
  }
}

}  // namespace Qarno
