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
// and a String result are the only allocations.
#pragma once

#include <new>
#include <utility>

#include "Common/Engine.h"
#include "Common/String.h"
#include "Script/IScriptManager.h"
#include "Script/ScriptObject.h"

namespace Qarno {

namespace ScriptThunkDetail {

// One parameter kind: how it is read (into a value without destructor, so
// that nothing needing destruction is alive while reads may raise), and
// how the read value becomes what the member receives.
template <typename T> struct Arg;
template <> struct Arg<bool> {
  typedef bool Raw;
  static Raw Read(IScriptManager* m, _dword p) { return m->GetArgBool(p); }
  static bool Pass(Raw v) { return v; }
};
template <> struct Arg<int> {
  typedef int Raw;
  static Raw Read(IScriptManager* m, _dword p) { return m->GetArgInt32(p); }
  static int Pass(Raw v) { return v; }
};
template <> struct Arg<_dword> {
  typedef _dword Raw;
  static Raw Read(IScriptManager* m, _dword p) { return m->GetArgUInt32(p); }
  static _dword Pass(Raw v) { return v; }
};
template <> struct Arg<_word> {
  typedef _word Raw;
  static Raw Read(IScriptManager* m, _dword p) { return m->GetArgUInt16(p); }
  static _word Pass(Raw v) { return v; }
};
template <> struct Arg<StringPtr> {
  typedef StringPtr Raw;
  static Raw Read(IScriptManager* m, _dword p) { return m->GetArgString(p); }
  static StringPtr Pass(Raw v) { return v; }
};
// A by-value String: the member receives a copy of its own, made only
// after every parameter has been read.
template <> struct Arg<String> {
  typedef StringPtr Raw;
  static Raw Read(IScriptManager* m, _dword p) { return m->GetArgString(p); }
  static String Pass(Raw v) { return String(v.GetData()); }
};

// The slot a String result waits in while it is pushed: constructed in
// place from the member's answer (no copy), destroyed right after the
// push. A push that raises leaves it for the next String result to free.
struct StringResultSlot {
  static void* Prepare();
  static void Constructed();
  static String& Get();
  static void Done();
};

template <typename... A> struct Pack {};

// The member's code address made callable again as a member pointer of
// ScriptObject (code address, zero adjustment): the compiler then calls it
// with the member convention of the platform (__thiscall on i686 mingw),
// hidden result pointer included. Single inheritance keeps `this`
// unadjusted.
template <typename R, typename... A> struct Member {
  typedef R (ScriptObject::*Type)(A...);
  static Type From(const void* code) {
    struct {
      const void* mCode;
      ptrdiff_t mAdjust;
    } raw = {code, 0};
    static_assert(sizeof(raw) == sizeof(Type), "member pointers are code address and adjustment");
    Type member;
    __builtin_memcpy(&member, &raw, sizeof(member));
    return member;
  }
};

// Reads parameters from position P on, left to right, then hands the raw
// values to `f`.
template <typename... A> struct Reader;
template <> struct Reader<> {
  template <typename F, typename... Values> static auto Run(IScriptManager*, _dword, F&& f, Values... raw) {
    return f(raw...);
  }
};
template <typename First, typename... Rest> struct Reader<First, Rest...> {
  template <typename F, typename... Values> static auto Run(IScriptManager* m, _dword p, F&& f, Values... raw) {
    typename Arg<First>::Raw value = Arg<First>::Read(m, p);
    return Reader<Rest...>::Run(m, p + 1, static_cast<F&&>(f), raw..., value);
  }
};

// Calls the member with every parameter read; answers what it answers.
template <typename R, typename... A> struct Call {
  template <typename... Values> static R Run(ScriptObject* object, const void* code, Values... raw) {
    return (object->*Member<R, A...>::From(code))(Arg<A>::Pass(raw)...);
  }
};

// Result kinds: how the member's answer finishes the call.
template <typename R> struct Result;
template <> struct Result<bool> {
  static int Push(IScriptManager* m, bool v) { return m->ReturnBool(v); }
};
template <> struct Result<int> {
  static int Push(IScriptManager* m, int v) { return m->ReturnInt32(v); }
};
template <> struct Result<_dword> {
  static int Push(IScriptManager* m, _dword v) { return m->ReturnUInt32(v); }
};
template <> struct Result<double> {
  static int Push(IScriptManager* m, double v) { return m->ReturnDouble(v); }
};
template <> struct Result<StringPtr> {
  static int Push(IScriptManager* m, StringPtr v) { return m->ReturnString(v); }
};
template <> struct Result<ScriptObject*> {
  static int Push(IScriptManager* m, ScriptObject* v) { return m->ReturnObject(v); }
};

}  // namespace ScriptThunkDetail

// Reads every parameter, calls the member and finishes the frame with the
// pusher of the result kind; answers the number of Lua results.
template <typename R, typename... A> struct ScriptMethodInvoker {
  static int Invoke(IScriptManager* m, ScriptObject* object, const void* code) {
    using namespace ScriptThunkDetail;
    R result = Reader<A...>::Run(m, 0, [object, code](typename Arg<A>::Raw... raw) {
      return Call<R, A...>::Run(object, code, raw...);
    });
    return Result<R>::Push(m, result);
  }
};

template <typename... A> struct ScriptMethodInvoker<void, A...> {
  static int Invoke(IScriptManager* m, ScriptObject* object, const void* code) {
    using namespace ScriptThunkDetail;
    Reader<A...>::Run(m, 0, [object, code](typename Arg<A>::Raw... raw) {
      Call<void, A...>::Run(object, code, raw...);
    });
    // By-value String copies are gone here, before the pusher may raise.
    return m->ReturnNone();
  }
};

template <typename... A> struct ScriptMethodInvoker<String, A...> {
  static int Invoke(IScriptManager* m, ScriptObject* object, const void* code) {
    using namespace ScriptThunkDetail;
    void* slot = StringResultSlot::Prepare();
    Reader<A...>::Run(m, 0, [object, code, slot](typename Arg<A>::Raw... raw) {
      new (slot) String(Call<String, A...>::Run(object, code, raw...));
    });
    StringResultSlot::Constructed();
    int results = m->ReturnString(StringResultSlot::Get());
    StringResultSlot::Done();
    return results;
  }
};

// The thunk of one member signature: a native Lua function.
template <typename R, typename... A> struct ScriptMethodThunk {
  static int Call(lua_State*) {
    IScriptManager* m = GetEngine()->mScriptManager;
    if (m == _null) return 0;  // a state that outlived its manager
    const void* code = m->GetCallee(_null, 0, 0, 0);
    if (code == _null) {
      m->SetCallError(L"Internal Error : function empty");
      return m->ReturnNone();
    }
    ScriptObject* object = m->GetSelf(0, false);
    if (object == _null) return m->ReturnNone();
    m->ProfileEnter(code);
    object->mCallState = 2;
    _dword deletions = ScriptObject::sDeletions;
    int results = ScriptMethodInvoker<R, A...>::Invoke(m, object, code);
    // A member may have deleted its own object: after any deletion only a
    // table that still names the object proves it alive.
    if (ScriptObject::sDeletions == deletions || m->GetSelf(0, true) == object) object->mCallState = 0;
    m->ProfileLeave();
    return results;
  }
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
// to Lua index p + 1: there is no self).
struct ScriptFunctionThunk {
  typedef void (*Function)();
  static int Call(lua_State*) {
    IScriptManager* m = GetEngine()->mScriptManager;
    if (m == _null) return 0;
    const void* code = m->GetCallee(_null, 0, 0, 0);
    if (code == _null) return m->ReturnNone();
    m->ProfileEnter(code);
    reinterpret_cast<Function>(const_cast<void*>(code))();
    int results = m->ReturnNone();
    m->ProfileLeave();
    return results;
  }
};

}  // namespace Qarno
