// Test helper: a real script class, "_Probe", whose members record how they
// were called, and a fixture that makes a manager and registers the class.
//
// Probe::Take<R, A...> is one member per signature: it appends its
// arguments as text to the probe's record ("int:5 uint:7 ptr:'x' ..."), and
// answers a fixed value of its result kind. Every probe counts its
// constructions and deletions, so lifetime tests can see a deletion
// happen exactly once.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "Support/LogCapture.h"
#include "Common/String.h"
#include "Common/Variable.h"
#include "Script/LuaScriptManager.h"
#include "Script/ScriptMethodThunkBody.h"
#include "Script/ScriptObject.h"

namespace ProbeTest {

using Qarno::_dword;
using Qarno::_word;
using Qarno::ScriptObject;
using Qarno::String;
using Qarno::StringPtr;
using Qarno::Variable;

inline Qarno::LuaScriptManager* Manager() {
  return static_cast<Qarno::LuaScriptManager*>(Qarno::GetEngine()->mScriptManager);
}

inline std::wstring Text(bool v) { return v ? L"bool:true" : L"bool:false"; }
inline std::wstring Text(int v) { return L"int:" + std::to_wstring(v); }
inline std::wstring Text(_dword v) { return L"uint:" + std::to_wstring(v); }
inline std::wstring Text(_word v) { return L"ushort:" + std::to_wstring(v); }
inline std::wstring Text(StringPtr v) { return L"ptr:'" + std::wstring(v.GetData()) + L"'"; }
inline std::wstring Text(const String& v) { return L"str:'" + std::wstring(v.GetData()) + L"'"; }

// The fixed answers of the result kinds.
template <typename R> struct Answer;
template <> struct Answer<void> {
  static void Get(ScriptObject*) {}
};
template <> struct Answer<String> {
  static String Get(ScriptObject*) { return String(L"answer"); }
};
template <> struct Answer<int> {
  static int Get(ScriptObject*) { return -7; }
};
template <> struct Answer<double> {
  static double Get(ScriptObject*) { return 2.5; }
};
template <> struct Answer<StringPtr> {
  static StringPtr Get(ScriptObject*) { return StringPtr(L"pointer"); }
};
template <> struct Answer<bool> {
  static bool Get(ScriptObject*) { return true; }
};
template <> struct Answer<_dword> {
  static _dword Get(ScriptObject*) { return 0xFFFFFFFFu; }
};
template <> struct Answer<ScriptObject*> {
  static ScriptObject* Get(ScriptObject* self) { return self; }
};

class Probe : public ScriptObject {
 public:
  static inline int sConstructed = 0;
  static inline int sDeleted = 0;
  static inline Probe* sLastDeleted = nullptr;

  explicit Probe(bool withPeer = false) {
    ++sConstructed;
    Manager()->BindObject("_Probe", this, withPeer);
  }
  ~Probe() override {
    ++sDeleted;
    sLastDeleted = this;
  }

  template <typename R, typename... A> R Take(A... args) {
    std::wstring line;
    int unused[] = {0, (line += (line.empty() ? L"" : L" ") + Text(args), 0)...};
    (void) unused;
    mRecord = line;
    mCallStateSeen = mCallState;
    ++mCalls;
    return Answer<R>::Get(this);
  }

  // Property accessors.
  int GetWidth() { return mWidth; }
  int GetWidthConst() const { return mWidth + 1; }
  void SetWidth(int width) {
    mWidth = width;
    ++mCalls;
  }
  String GetAny(StringPtr key) { return String((L"any:" + std::wstring(key.GetData())).c_str()); }
  void Kill() { delete this; }
  void Fail() { Manager()->SetCallError(L"probe failed"); }

  std::wstring mRecord;
  int mCalls = 0;
  int mWidth = 0;
  _dword mCallStateSeen = 0;
};

// The constructor of "_Probe": makes a probe and returns its table.
inline int NewProbe(lua_State*) {
  Qarno::LuaScriptManager* m = Manager();
  m->GetCallee((const void*) &NewProbe, 0, 0, 0);
  Probe* probe = new Probe();
  Variable object(StringPtr(), Variable::_TYPE_OBJECT);
  object.GetValue().mObject = probe;
  // An unnamed object variable owns no heap parts, so a raise inside the
  // pusher would leak nothing.
  int results = m->ReturnVariable(object);
  return results;
}

// Registers a member under `name` with the thunk of its own signature. The
// member pointer lives in static storage, as registrations keep them.
template <auto _MEMBER> void AddMember(const char* name, bool isStatic = false) {
  static const auto sMember = _MEMBER;
  Manager()->AddMethod(name, &sMember, Qarno::ScriptMethodThunkOf(sMember), isStatic);
}

class ProbeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Probe::sConstructed = 0;
    Probe::sDeleted = 0;
    Probe::sLastDeleted = nullptr;
    mManager = new Qarno::LuaScriptManager();
    L = mManager->GetLuaState();
    mManager->BeginClass("_Probe", &NewProbe);
    AddMember<&Probe::Take<void, int, int>>("setMinSize");
    AddMember<&Probe::Take<void, StringPtr>>("setTitle");
    AddMember<&Probe::Kill>("kill");
    AddMember<&Probe::Fail>("fail");
    static auto sGetWidth = &Probe::GetWidth;
    static auto sSetWidth = &Probe::SetWidth;
    mManager->AddProperty("width", &sGetWidth, Qarno::ScriptMethodThunkOf(sGetWidth), &sSetWidth,
                          Qarno::ScriptMethodThunkOf(sSetWidth), 0);
    static auto sGetTitle = &Probe::Take<String>;
    mManager->AddReadOnlyProperty("title", &sGetTitle, Qarno::ScriptMethodThunkOf(sGetTitle), 0);
    Variable kind(StringPtr(), Variable::_TYPE_DOUBLE);
    kind.GetValue().mDouble = 3;
    mManager->AddConstant("kind", kind, 0, false);
    mManager->AddConstant("VERSION", kind, 0, true);
    mManager->EndClass();
  }
  void TearDown() override {
    if (mManager != nullptr) mManager->Release();
  }

  // Runs a chunk; answers its one result as a Variable (mode 1).
  Variable Run(const wchar_t* text) { return mManager->RunText(text, L"=probe", 1); }
  std::wstring RunText(const wchar_t* text) { return Run(text).GetString().GetData(); }
  double RunNumber(const wchar_t* text) { return Run(text).GetValue().mDouble; }
  std::wstring LastError() { return mManager->GetLastError().GetData(); }

  // A probe the script sees as the global `name`.
  Probe* Global(const char* name, bool withPeer = false) {
    Probe* probe = new Probe(withPeer);
    Variable object(StringPtr(), Variable::_TYPE_OBJECT);
    object.GetValue().mObject = probe;
    mManager->SetGlobal(nullptr, name, object);
    return probe;
  }
  void Collect() { mManager->CollectGarbage(); }

  QarnoTest::LogCapture mLog;
  Qarno::LuaScriptManager* mManager = nullptr;
  lua_State* L = nullptr;
};

}  // namespace ProbeTest
