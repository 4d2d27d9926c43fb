// The bodies of the call thunks declared in ScriptMethodThunk.h: the
// per-signature parameter readers, member call and result pushers, and the
// fast path that calls the Lua manager's operations in line
// (LuaScriptCalls.h, through LuaScriptManager.h). Only the thunk
// definitions include it: ScriptMethodThunk.cpp for the signatures of the
// launcher's classes, and a file that registers a member of another
// signature. Including it pulls in the Lua runtime's headers.
#pragma once

#include <new>
#include <utility>

#include "Script/LuaScriptManager.h"
#include "Script/ScriptMethodThunk.h"

namespace Qarno {

namespace ScriptThunkDetail {

// One parameter kind: how it is read (into a value without destructor, so
// that nothing needing destruction is alive while reads may raise), and
// how the read value becomes what the member receives.
template <typename T> struct Arg;
template <> struct Arg<bool> {
  typedef bool Raw;
  template <typename M> static Raw Read(M* m, _dword p) { return m->GetArgBool(p); }
  static bool Pass(Raw v) { return v; }
};
template <> struct Arg<int> {
  typedef int Raw;
  template <typename M> static Raw Read(M* m, _dword p) { return m->GetArgInt32(p); }
  static int Pass(Raw v) { return v; }
};
template <> struct Arg<_dword> {
  typedef _dword Raw;
  template <typename M> static Raw Read(M* m, _dword p) { return m->GetArgUInt32(p); }
  static _dword Pass(Raw v) { return v; }
};
template <> struct Arg<_word> {
  typedef _word Raw;
  template <typename M> static Raw Read(M* m, _dword p) { return m->GetArgUInt16(p); }
  static _word Pass(Raw v) { return v; }
};
template <> struct Arg<StringPtr> {
  typedef StringPtr Raw;
  template <typename M> static Raw Read(M* m, _dword p) { return m->GetArgString(p); }
  static StringPtr Pass(Raw v) { return v; }
};
// A by-value String: the member receives a copy of its own, made only
// after every parameter has been read.
template <> struct Arg<String> {
  typedef StringPtr Raw;
  template <typename M> static Raw Read(M* m, _dword p) { return m->GetArgString(p); }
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
  template <typename M, typename F, typename... Values> static auto Run(M*, _dword, F&& f, Values... raw) {
    return f(raw...);
  }
};
template <typename First, typename... Rest> struct Reader<First, Rest...> {
  template <typename M, typename F, typename... Values> static auto Run(M* m, _dword p, F&& f, Values... raw) {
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
  template <typename M> static int Push(M* m, bool v) { return m->ReturnBool(v); }
};
template <> struct Result<int> {
  template <typename M> static int Push(M* m, int v) { return m->ReturnInt32(v); }
};
template <> struct Result<_dword> {
  template <typename M> static int Push(M* m, _dword v) { return m->ReturnUInt32(v); }
};
template <> struct Result<double> {
  template <typename M> static int Push(M* m, double v) { return m->ReturnDouble(v); }
};
template <> struct Result<StringPtr> {
  template <typename M> static int Push(M* m, StringPtr v) { return m->ReturnString(v); }
};
template <> struct Result<ScriptObject*> {
  template <typename M> static int Push(M* m, ScriptObject* v) { return m->ReturnObject(v); }
};

}  // namespace ScriptThunkDetail

// Reads every parameter, calls the member and finishes the frame with the
// pusher of the result kind; answers the number of Lua results.
template <typename R, typename... A> struct ScriptMethodInvoker {
  template <typename M> static int Invoke(M* m, ScriptObject* object, const void* code) {
    using namespace ScriptThunkDetail;
    R result = Reader<A...>::Run(m, 0, [object, code](typename Arg<A>::Raw... raw) {
      return Call<R, A...>::Run(object, code, raw...);
    });
    return Result<R>::Push(m, result);
  }
};

template <typename... A> struct ScriptMethodInvoker<void, A...> {
  template <typename M> static int Invoke(M* m, ScriptObject* object, const void* code) {
    using namespace ScriptThunkDetail;
    Reader<A...>::Run(m, 0, [object, code](typename Arg<A>::Raw... raw) {
      Call<void, A...>::Run(object, code, raw...);
    });
    // By-value String copies are gone here, before the pusher may raise.
    return m->ReturnNone();
  }
};

template <typename... A> struct ScriptMethodInvoker<String, A...> {
  template <typename M> static int Invoke(M* m, ScriptObject* object, const void* code) {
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

// The thunk of one member signature.
template <typename R, typename... A> int ScriptMethodThunk<R, A...>::Call(lua_State*) {
  IScriptManager* m = GetEngine()->mScriptManager;
  if (m == _null) return 0;  // a state that outlived its manager
  // The Lua manager's operations are called directly, and in line: the
  // same operations, without the table.
  if (m == LuaScriptManager::sInstance) return Run(LuaScriptManager::sInstance);
  return Run(m);
}

template <typename R, typename... A>
template <typename M>
int ScriptMethodThunk<R, A...>::Run(M* m) {
  const void* code = m->GetCallee(_null, 0, 0, 0);
  if (code == _null) {
    m->SetCallError(L"Internal Error : function empty");
    return m->ReturnNone();
  }
  ScriptObject* object = m->GetSelf(0, false);
  if (object == _null) return m->ReturnNone();
  if (m->WantsProfileCalls()) m->ProfileEnter(code);
  object->mCallState = 2;
  _dword deletions = ScriptObject::sDeletions;
  int results = ScriptMethodInvoker<R, A...>::Invoke(m, object, code);
  // A member may have deleted its own object: after any deletion only a
  // table that still names the object proves it alive.
  if (ScriptObject::sDeletions == deletions || m->GetSelf(0, true) == object) object->mCallState = 0;
  if (m->WantsProfileCalls()) m->ProfileLeave();
  return results;
}

// The thunk of global functions.
template <typename M> int ScriptFunctionThunk::Run(M* m) {
  const void* code = m->GetCallee(_null, 0, 0, 0);
  if (code == _null) return m->ReturnNone();
  if (m->WantsProfileCalls()) m->ProfileEnter(code);
  reinterpret_cast<Function>(const_cast<void*>(code))();
  int results = m->ReturnNone();
  if (m->WantsProfileCalls()) m->ProfileLeave();
  return results;
}

}  // namespace Qarno
