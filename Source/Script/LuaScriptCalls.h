// The in-line half of Qarno::LuaScriptManager: the native-call operations
// that every call thunk runs (frame opening, self, numeric arguments,
// numeric and void results), defined here so that a thunk serving this
// manager calls them directly and the compiler can inline them (the class
// is final). Calls through IScriptManager reach the same definitions
// through the table. Included by LuaScriptManager.h only.
#pragma once

#include <lua.hpp>
#include <math.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Qarno {

namespace LuaScriptDetail {

const _dword _MAX_ARGUMENTS = 8000;  // the runtime's limit of a C call's stack

// Toward zero, to 64 bits (out of range and NaN saturate like the FPU).
inline long long TruncateTo64(double number) {
  if (!(number > -9223372036854775808.0 && number < 9223372036854775808.0)) return (long long) 0x8000000000000000ULL;
  return (long long) number;
}

// The Lua integer conversion of the value at `index` (0 for a non-number):
// rounded to nearest, ties to even, the low 32 bits. Rounded once, from
// the double itself: with SSE2 by adding 1.5 * 2^52 in a vector register
// (an x87 sum would be rounded twice, to its 64-bit mantissa and then to
// double, and could turn a value just above a half into a tie); without,
// by llrint, whose x87 store rounds the exact double once in the default
// rounding mode. Neither form touches a register behind the compiler.
const double _ROUND_MAGIC = 6755399441055744.0;  // 1.5 * 2^52

inline _dword ToBits(lua_State* L, int index) {
  double number = lua_tonumber(L, index);
#if defined(__SSE2__)
  __m128d sum = _mm_add_sd(_mm_set_sd(number), _mm_set_sd(_ROUND_MAGIC));
  return (_dword) _mm_cvtsi128_si32(_mm_castpd_si128(sum));
#else
  return (_dword) (unsigned long long) ::llrint(number);
#endif
}

}  // namespace LuaScriptDetail

// ---- native-call frames --------------------------------------------------------------

inline const _dword* LuaScriptManager::ObjectArea(int index) {
  // An object table's user area: the tag "SPT" (0x545053), then the object.
  if (lua_type(mLuaState, index) != LUA_TTABLE) return _null;
  const _dword* user = (const _dword*) lua_topointer(mLuaState, index);
  if (user == _null || user[0] != 0x545053) return _null;
  return user;
}

inline const void* LuaScriptManager::GetCallee(const void* member, _dword, _dword, _dword) {
  // Tables of objects deleted while the collector ran are settled first.
  if (mUnboundInHook.Length() > 0 && mFinalizing == 0) SettleUnbound();
  mFrames.Push(_null);
  if (member != _null) {
    mDirectCallee = _null;
    return member;
  }
  // A closure's own member first; a function without one may be an
  // accessor closure that the index handlers run directly in their frame.
  const void* callee = lua_touserdata(mLuaState, lua_upvalueindex(1));
  if (callee == _null) callee = mDirectCallee;
  mDirectCallee = _null;
  return callee;
}

inline ScriptObject* LuaScriptManager::GetSelf(_dword, bool peek) {
  if (!peek && mFrames.Length() == 0) return _null;
  const _dword* area = ObjectArea(1);
  ScriptObject* self = area != _null ? (ScriptObject*) (uintptr_t) area[1] : _null;
  if (!peek) {
    mFrames.Top() = self;
    if (self != _null) {
      mSelfArea = area;
      mSelfDepth = mFrames.Length();
    }
    // A table whose object is gone fails the call; any other table, or no
    // table, just has no self.
    if (self == _null && IsDeadObjectTable(1)) SetCallError(L"Internal Error : object deleted");
  }
  return self;
}

// ---- numeric arguments ---------------------------------------------------------------

inline int LuaScriptManager::ValueIndex(_dword position) {
  // Beyond the top the runtime reads its nil value, whose conversions are
  // these getters' defaults; the bound keeps the index inside the stack's
  // address range.
  if (mFrames.Length() == 0 || position >= LuaScriptDetail::_MAX_ARGUMENTS) return 0;
  return (int) position + (mFrames.Top() != _null ? 2 : 1);
}

inline bool LuaScriptManager::GetArgBool(_dword position) {
  int index = ValueIndex(position);
  return index != 0 && lua_toboolean(mLuaState, index) != 0;
}


inline wchar_t LuaScriptManager::GetArgChar(_dword position) {
  int index = ValueIndex(position);
  return index != 0 ? (wchar_t) (_word) LuaScriptDetail::ToBits(mLuaState, index) : 0;
}

inline signed char LuaScriptManager::GetArgInt8(_dword position) {
  int index = ValueIndex(position);
  return index != 0 ? (signed char) (_byte) LuaScriptDetail::ToBits(mLuaState, index) : 0;
}

inline short LuaScriptManager::GetArgInt16(_dword position) {
  int index = ValueIndex(position);
  return index != 0 ? (short) (_word) LuaScriptDetail::ToBits(mLuaState, index) : 0;
}

inline int LuaScriptManager::GetArgInt32(_dword position) {
  int index = ValueIndex(position);
  return index != 0 ? (int) LuaScriptDetail::ToBits(mLuaState, index) : 0;
}

inline long long LuaScriptManager::GetArgInt64(_dword position) {
  int index = ValueIndex(position);
  return index != 0 ? LuaScriptDetail::TruncateTo64(lua_tonumber(mLuaState, index)) : 0;
}

inline _byte LuaScriptManager::GetArgUInt8(_dword position) {
  int index = ValueIndex(position);
  return index != 0 ? (_byte) LuaScriptDetail::ToBits(mLuaState, index) : 0;
}

inline _word LuaScriptManager::GetArgUInt16(_dword position) {
  int index = ValueIndex(position);
  return index != 0 ? (_word) LuaScriptDetail::ToBits(mLuaState, index) : 0;
}

inline _dword LuaScriptManager::GetArgUInt32(_dword position) {
  int index = ValueIndex(position);
  return index != 0 ? (_dword) LuaScriptDetail::TruncateTo64(lua_tonumber(mLuaState, index)) : 0;
}

inline _qword LuaScriptManager::GetArgUInt64(_dword position) {
  int index = ValueIndex(position);
  return index != 0 ? (_qword) LuaScriptDetail::TruncateTo64(lua_tonumber(mLuaState, index)) : 0;
}

inline float LuaScriptManager::GetArgFloat(_dword position) {
  int index = ValueIndex(position);
  return index != 0 ? (float) lua_tonumber(mLuaState, index) : 0.0f;
}

inline double LuaScriptManager::GetArgDouble(_dword position) {
  int index = ValueIndex(position);
  return index != 0 ? lua_tonumber(mLuaState, index) : 0.0;
}

// ---- numeric and void results --------------------------------------------------------

#define QARNO_RETURN_INTEGER(Name, Type, Push)  \
  inline int LuaScriptManager::Name(Type value) { \
    int results = 0;                            \
    if (!FinishCall(results, _null)) return results; \
    lua_pushinteger(mLuaState, Push);           \
    return 1;                                   \
  }

QARNO_RETURN_INTEGER(ReturnChar, wchar_t, (lua_Integer) (_word) value)
QARNO_RETURN_INTEGER(ReturnInt8, signed char, (lua_Integer) value)
QARNO_RETURN_INTEGER(ReturnInt16, short, (lua_Integer) value)
QARNO_RETURN_INTEGER(ReturnInt32, int, (lua_Integer) value)
QARNO_RETURN_INTEGER(ReturnInt64, long long, (lua_Integer) (int) (_dword) value)
QARNO_RETURN_INTEGER(ReturnUInt8, _byte, (lua_Integer) value)
QARNO_RETURN_INTEGER(ReturnUInt16, _word, (lua_Integer) value)
QARNO_RETURN_INTEGER(ReturnUInt32, _dword, (lua_Integer) (int) value)
QARNO_RETURN_INTEGER(ReturnUInt64, _qword, (lua_Integer) (int) (_dword) value)
#undef QARNO_RETURN_INTEGER

inline int LuaScriptManager::ReturnBool(bool value) {
  int results = 0;
  if (!FinishCall(results, _null)) return results;
  lua_pushboolean(mLuaState, value ? 1 : 0);
  return 1;
}

inline int LuaScriptManager::ReturnFloat(float value) {
  int results = 0;
  if (!FinishCall(results, _null)) return results;
  lua_pushnumber(mLuaState, value);
  return 1;
}

inline int LuaScriptManager::ReturnDouble(double value) {
  int results = 0;
  if (!FinishCall(results, _null)) return results;
  lua_pushnumber(mLuaState, value);
  return 1;
}

inline int LuaScriptManager::ReturnNone() {
  int results = 0;
  ScriptObject* self = _null;
  if (!FinishCall(results, &self)) return results;
  // A void method answers with its object, so that calls chain; the
  // object's table is mostly the call's first value still.
  if (self != _null) {
    // The table this frame's GetSelf found is still at index 1 and still
    // names the object (it is unbound otherwise): one look at its user
    // area, no type test.
    bool atIndex1 = mSelfDepth == mFrames.Length() + 1 && mSelfArea[0] == 0x545053 &&
                    mSelfArea[1] == (_dword) (uintptr_t) self && lua_topointer(mLuaState, 1) == mSelfArea;
    if (atIndex1 || ToObject(1) == self) {
      lua_pushvalue(mLuaState, 1);
      return 1;
    }
    if (PushBoundTable(self)) return 1;
  }
  if (mResultWaiting) {
    _dword depth = mFrames.Length() + 1;  // of the frame just closed
    if (mResultDepth == depth) {
      // The value a run of this call left on the stack is its result.
      mResultWaiting = false;
      return 1;
    }
    // A result left outside every call, or by a deeper call that is over,
    // is no result of this one.
    if (mResultDepth == 0 || mResultDepth > depth) mResultWaiting = false;
  }
  return 0;
}

}  // namespace Qarno
