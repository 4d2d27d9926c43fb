// Qarno::ScriptMethodThunk, Qarno::ScriptMethodInvoker, Qarno::ScriptFunctionThunk
// - the call thunks that join a script call to a native member.
//
// A member is registered with its script name, the member and the thunk of
// its signature (AddMethod, AddProperty, AddReadOnlyProperty); the closure
// keeps only the member's code address. A thunk reaches the manager through
// Engine::mScriptManager, opens the native-call frame (GetCallee), finds the
// object at Lua index 1 (GetSelf), reads the parameters from index 2 on,
// calls the member with the object as `this`, and closes the frame with the
// result pusher of the result kind. A method called without its object does
// nothing; a void method answers its object, so that calls chain. Missing
// arguments take their getter's default; surplus ones are never read.
//
//   AddMethod("setMinSize", &sSetMinSize, ScriptMethodThunkOf(sSetMinSize), false)
//   with  static void (QarnoLauncher::*sSetMinSize)(int, int) = &QarnoLauncher::SetMinSize;
//
// ScriptMethodThunkOf picks the thunk from the member's own type (const
// members too), so a registration cannot pair a member with the thunk of
// another signature; &ScriptMethodThunk<void, int, int>::Call names one
// directly. Parameter kinds: bool, int, _dword (uint), _word (ushort),
// StringPtr, String (by value); result kinds: void, bool, int, _dword,
// double, StringPtr, String, ScriptObject*. The member is called as a member
// of ScriptObject with `this` unadjusted (single inheritance), in the
// platform's member convention (__thiscall on i686 mingw); a virtual member
// goes through the object's virtual table.
//
// Global functions take no parameters and return nothing, and read their
// arguments themselves:
//   AddMethod("print", &sPrint, &ScriptFunctionThunk::Call, false)
//   with  static void (*sPrint)() = &PrintArguments;
//
// Cost per call: the manager's frame and argument bookkeeping (no heap
// allocation for texts under 1024 characters); a by-value String parameter
// and a String result are the only allocations. When the engine's manager
// is the Lua manager (LuaScriptManager::sInstance), a thunk calls its
// operations directly, and the frame, self, numeric-argument and numeric
// or void result operations in line (LuaScriptCalls.h); any other manager
// it calls through the interface. Profiling costs one flag test per call
// while it is off (IScriptManager::WantsProfileCalls).
//
// This header only declares the thunks, so a file that registers a class
// depends on neither the Lua manager nor the runtime's headers. Their
// bodies, with the in-line fast path, are in ScriptMethodThunkBody.h,
// which only the thunk definitions include: ScriptMethodThunk.cpp defines
// the thunk of every signature the launcher's classes use; a program that
// registers a member of another signature includes ScriptMethodThunkBody.h
// in the file that registers it.
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"
#include "Script/IScriptManager.h"
#include "Script/ScriptObject.h"

namespace Qarno {

// The thunk of one member signature: a native Lua function. Defined in
// ScriptMethodThunkBody.h.
template <typename R, typename... A> struct ScriptMethodThunk {
  static int Call(lua_State*);
  template <typename M> static int Run(M* m);
};

// The thunk of a member, chosen by the member's own type.
template <typename R, typename C, typename... A>
inline ScriptNativeFunction ScriptMethodThunkOf(R (C::*)(A...)) {
  static_assert(__is_base_of(ScriptObject, C), "script members belong to ScriptObject classes");
  return &ScriptMethodThunk<R, A...>::Call;
}

// A const member is called the same way.
template <typename R, typename C, typename... A>
inline ScriptNativeFunction ScriptMethodThunkOf(R (C::*)(A...) const) {
  static_assert(__is_base_of(ScriptObject, C), "script members belong to ScriptObject classes");
  return &ScriptMethodThunk<R, A...>::Call;
}

// The thunk of global functions that take no parameters and return
// nothing; such a function reads its Lua arguments itself (positions map
// to Lua index p + 1: there is no self). Defined in ScriptMethodThunkBody.h
// and ScriptMethodThunk.cpp.
struct ScriptFunctionThunk {
  typedef void (*Function)();
  static int Call(lua_State*);
  template <typename M> static int Run(M* m);
};

}  // namespace Qarno
