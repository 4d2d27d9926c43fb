// Class registration and object binding with a real class: methods and
// constants through the base links, properties through the handlers,
// peers, protected metatables, tostring, late class functions, and object
// lifetime: collection, native and script references, children, the close
// of the manager, unbinding from native code, and protected construction.
#include <lua.hpp>

#include <string>

#include "ScriptProbe.h"

namespace ProbeTest {
namespace {

class Binding : public ProbeFixture {};

TEST_F(Binding, MethodsAndConstantsComeThroughBaseLinksPropertiesThroughAccessors) {
  Probe* probe = Global("probe");
  probe->mWidth = 320;
  EXPECT_EQ(RunText(L"return type(probe.setMinSize) .. ' ' .. probe.kind .. ' ' .. probe.width"),
            L"function 3 320");
  EXPECT_EQ(RunText(L"return tostring(rawget(probe, 'setMinSize')) .. tostring(rawget(probe, 'kind')) .. "
                    L"tostring(rawget(probe, 'width'))"),
            L"nilnilnil");
  // A class-table constant, and the instance constant is not on the class table.
  EXPECT_EQ(RunNumber(L"return _Probe.VERSION"), 3.0);
  EXPECT_EQ(Run(L"return probe.VERSION").GetKind(), (_dword) Variable::_TYPE_NULL);

  // The setter takes the value; a void setter answers the object, so no
  // raw field lands; later reads still go to the getter.
  EXPECT_EQ(RunNumber(L"probe.width = 800\nreturn probe.width"), 800.0) << LastError();
  EXPECT_EQ(probe->mWidth, 800);
  EXPECT_EQ(Run(L"return rawget(probe, 'width')").GetKind(), (_dword) Variable::_TYPE_NULL);

  // A read-only property has no setter: the value lands raw and hides the getter.
  EXPECT_EQ(RunText(L"return probe.title"), L"answer");
  EXPECT_EQ(RunNumber(L"probe.title = 5\nreturn rawget(probe, 'title') + probe.title"), 10.0);

  // Plain new fields land in the object table.
  EXPECT_EQ(RunNumber(L"probe.extra = 7\nreturn rawget(probe, 'extra')"), 7.0);
}

TEST_F(Binding, CatchAllAccessorsSeeNumberKeysAsText) {
  static auto sAny = &Probe::GetAny;
  mManager->BeginClass("_Probe", &NewProbe);
  mManager->AddReadOnlyProperty("", &sAny, Qarno::ScriptMethodThunkOf(sAny), 0);
  mManager->EndClass();
  Global("probe");
  EXPECT_EQ(RunText(L"return probe[3] .. ' ' .. probe.missing"), L"any:3 any:missing") << LastError();
  // Named properties and methods still win.
  EXPECT_EQ(RunText(L"return type(probe.setMinSize) .. ' ' .. probe.width"), L"function 0");
}

// A setter that answers nothing (nil): the assignment then lands raw.
int sNilSetterCalls = 0;
int NilSetter(lua_State* state) {
  ++sNilSetterCalls;
  lua_pushnil(state);
  return 1;
}
// A catch-all setter that keeps what it is given and answers true.
std::wstring sCaught;
int CatchAllSetter(lua_State* state) {
  sCaught = std::wstring(L"") + (lua_tostring(state, 2) ? L"key " : L"?") + std::to_wstring(lua_tointeger(state, 3));
  lua_pushboolean(state, 1);
  return 1;
}

TEST_F(Binding, ASetterAnsweringNilLetsTheValueLandAndHideTheGetter) {
  static auto sGetWidth = &Probe::GetWidth;
  static int sMember = 0;
  mManager->BeginClass("_Probe", &NewProbe);
  mManager->AddProperty("height", &sGetWidth, Qarno::ScriptMethodThunkOf(sGetWidth), &sMember, &NilSetter, 0);
  mManager->EndClass();
  Probe* probe = Global("probe");
  probe->mWidth = 1;
  EXPECT_EQ(RunNumber(L"probe.height = 5\nreturn rawget(probe, 'height') * 10 + probe.height"), 55.0) << LastError();
  EXPECT_EQ(sNilSetterCalls, 1);
  EXPECT_EQ(probe->mCalls, 0);
  // A number key that names no property lands raw as a number.
  EXPECT_EQ(RunNumber(L"probe[7] = 8\nreturn rawget(probe, 7)"), 8.0);

  // A catch-all setter sees the key and the value; its answer ends the
  // assignment.
  static int sCatchAll = 0;
  mManager->BeginClass("_Probe", &NewProbe);
  mManager->AddProperty("", &sGetWidth, Qarno::ScriptMethodThunkOf(sGetWidth), &sCatchAll, &CatchAllSetter, 0);
  mManager->EndClass();
  EXPECT_EQ(RunText(L"probe.anything = 9\nreturn tostring(rawget(probe, 'anything'))"), L"nil");
  EXPECT_EQ(sCaught, L"key 9");
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);
  // Named setters still come first.
  EXPECT_EQ(RunNumber(L"probe.width = 4\nreturn probe.width"), 4.0);
}

TEST_F(Binding, PeerObjectsKeepScriptFieldsInThePeer) {
  Global("probe", true);
  EXPECT_EQ(RunText(L"probe.extra = 'kept'\nreturn tostring(rawget(probe, 'extra')) .. ' ' .. probe.extra"),
            L"nil kept");
  EXPECT_EQ(RunText(L"return type(probe.setMinSize) .. ' ' .. probe.kind"), L"function 3");
  EXPECT_EQ(RunText(L"return tostring(next(probe))"), L"nil");
  // Properties still go to their accessors.
  EXPECT_EQ(RunNumber(L"probe.width = 6\nreturn probe.width"), 6.0);
  EXPECT_EQ(RunText(L"return tostring(next(probe))"), L"nil");
}

TEST_F(Binding, MetatablesAreProtectedAndObjectsShowTheirNativeAddress) {
  Probe* probe = Global("probe");
  EXPECT_EQ(RunText(L"return tostring(getmetatable(probe) == _Probe)"), L"true");
  EXPECT_EQ(RunText(L"return tostring(pcall(setmetatable, probe, {}))"), L"false");

  wchar_t expected[32];
  swprintf(expected, 32, L"table: 0x%08X", (unsigned) (uintptr_t) probe);
  EXPECT_EQ(RunText(L"return tostring(probe)"), expected);
  // A text argument made from an object shows the same.
  mManager->RunText(L"probe:setTitle(probe)", L"=text", 0);
  EXPECT_EQ(probe->mRecord, L"ptr:'" + std::wstring(expected) + L"'");
  // A class "tostring" wins.
  EXPECT_EQ(RunText(L"function _Probe.tostring(self) return 'mine' end\nreturn tostring(probe)"), L"mine");
}

TEST_F(Binding, FunctionsAddedToAClassLaterBecomeMethodsOfExistingObjects) {
  Global("probe");
  EXPECT_EQ(RunText(L"function _Probe.hello(self, x) return 'hi ' .. x end\n"
                    L"return probe:hello('there') .. ' ' .. type(_Probe.hello) .. ' ' .. tostring(rawget(_Probe, 'hello'))"),
            L"hi there function nil");
}

TEST_F(Binding, ScriptsCreateObjectsWithNewAndDroppedOnesGoAtTheNextCollection) {
  EXPECT_EQ(RunText(L"local p = _Probe.new()\np:setTitle('made')\nreturn getmetatable(p) == _Probe and 'ok'"),
            L"ok");
  EXPECT_EQ(Probe::sConstructed, 1);
  EXPECT_EQ(Probe::sDeleted, 0);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 1);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 1);
}

TEST_F(Binding, ANativeReferenceKeepsADroppedObjectUntilReleased) {
  Probe* probe = Global("probe");
  mManager->AddNativeRef(probe);
  mManager->AddNativeRef(probe);
  Run(L"probe = nil");
  Collect();
  Collect();
  EXPECT_EQ(Probe::sDeleted, 0);
  mManager->ReleaseNativeRef(probe);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 0);
  mManager->ReleaseNativeRef(probe);
  mManager->ReleaseNativeRef(probe);  // never below 0
  EXPECT_EQ(probe->mScriptHandle->mNativeRefs, 0u);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 1);
  EXPECT_EQ(Probe::sLastDeleted, probe);
}

TEST_F(Binding, NewObjectsAreHeldStronglyUntilHandedToAScript) {
  Probe* probe = new Probe();
  Collect();
  EXPECT_EQ(Probe::sDeleted, 0);
  EXPECT_EQ(probe->mScriptHandle->mHeldStrongly, 1);
  mManager->PushObjectTable(probe);
  lua_pop(L, 1);
  mManager->ReleaseStrongHold(probe);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 1);
}

TEST_F(Binding, ChildrenAndScriptReferencesKeepObjects) {
  Probe* owner = Global("owner");
  Probe* child = new Probe();
  EXPECT_EQ(mManager->AttachChild(owner, child), child);
  EXPECT_EQ(child->mScriptHandle->mHeldStrongly, 0);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 0);
  mManager->DetachChild(owner, child);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 1);
  EXPECT_EQ(Probe::sLastDeleted, child);

  // A child lives as long as its owner's table.
  Probe* second = new Probe();
  mManager->AttachChild(owner, second);
  Run(L"owner = nil");
  Collect();
  EXPECT_EQ(Probe::sDeleted, 3);

  // Two script references, one released: still referenced once.
  Probe* kept = new Probe();
  mManager->ReleaseStrongHold(kept);
  mManager->AddScriptRef(kept);
  mManager->AddScriptRef(kept);
  mManager->ReleaseScriptRef(kept);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 3);
  mManager->ReleaseScriptRef(kept);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 4);

  // Binding twice changes nothing; a null object does nothing.
  Probe* once = new Probe();
  Qarno::ScriptHandle* handle = once->mScriptHandle;
  EXPECT_EQ(mManager->BindObject("_Probe", once, true), once);
  EXPECT_EQ(once->mScriptHandle, handle);
  EXPECT_EQ(mManager->AddNativeRef(nullptr), nullptr);
  EXPECT_EQ(mManager->AttachChild(owner, nullptr), nullptr);
}

TEST_F(Binding, ClosingTheManagerDeletesEveryUnreferencedObjectOnce) {
  Global("a");
  Global("b");
  new Probe();  // held strongly only
  Probe* native = Global("native");
  mManager->AddNativeRef(native);
  Run(L"local c = _Probe.new()");
  EXPECT_EQ(Probe::sConstructed, 5);
  mManager->Release();
  mManager = nullptr;
  EXPECT_EQ(Probe::sDeleted, 4);
  // The one with a native reference is left to native code, and deleting it
  // later touches nothing of the closed state.
  EXPECT_EQ(native->mScriptHandle->mUserArea, nullptr);
  delete native;
  EXPECT_EQ(Probe::sDeleted, 5);
}

TEST_F(Binding, DeletingABoundObjectNativelyUnbindsItCompletely) {
  Probe* probe = Global("probe");
  Run(L"held = probe");
  mManager->AddScriptRef(probe);
  delete probe;
  EXPECT_EQ(Probe::sDeleted, 1);

  // The table no longer names the object: calls, reads and writes raise a
  // script error, and nothing reaches the freed object.
  EXPECT_EQ(RunText(L"local ok, message = pcall(function() return held:setMinSize(1, 2) end)\nreturn message"),
            L"Internal Error : object deleted");
  EXPECT_EQ(RunText(L"local ok, message = pcall(function() held.width = 3 end)\nreturn tostring(ok)"), L"false");
  EXPECT_EQ(mManager->GetSelf(0, true), nullptr);
  lua_getglobal(L, "held");
  EXPECT_EQ(mManager->ToObject(-1), nullptr);
  const Qarno::_dword* user = (const Qarno::_dword*) lua_topointer(L, -1);
  EXPECT_EQ(user[0], 0u);
  EXPECT_EQ(user[1], 0u);
  lua_pop(L, 1);

  // Its map entries and references are gone: dropping the table and
  // collecting deletes nothing a second time.
  mManager->PushObjectTable(probe);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  Run(L"held = nil probe = nil");
  Collect();
  EXPECT_EQ(Probe::sDeleted, 1);
}

TEST_F(Binding, AMemberThatDeletesItsObjectEndsTheCallSafely) {
  Global("probe");
  Variable answer = Run(L"return probe:kill()");
  EXPECT_EQ(answer.GetKind(), (_dword) Variable::_TYPE_NULL) << LastError();
  EXPECT_EQ(Probe::sDeleted, 1);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 1);
  EXPECT_EQ(RunText(L"return tostring(pcall(function() probe:setMinSize(1, 2) end))"), L"false");
}

TEST_F(Binding, AMethodFetchedBeforeItsObjectWentRaisesToo) {
  Global("probe");
  Run(L"held = probe\nmethod = probe.setMinSize");
  Run(L"probe:kill()");
  EXPECT_EQ(RunText(L"local ok, message = pcall(method, held, 1, 2)\nreturn message"),
            L"Internal Error : object deleted");
  // A plain table still just has no self.
  EXPECT_EQ(RunText(L"return tostring(pcall(method, {}, 1, 2))"), L"true");
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);
}

// Keeps a native child (with a native reference, as native code that keeps
// a bound object must) and deletes it from its destructor, which runs
// while the collector finalizes the owner.
struct Owner : Probe {
  Probe* mChild = nullptr;
  void Adopt(Probe* child) {
    mChild = child;
    Manager()->AddNativeRef(child);
  }
  ~Owner() override { delete mChild; }
};

TEST_F(Binding, ObjectsDeletedWhileFinalizingAreNotDeletedTwice) {
  Owner* owner = new Owner();
  Probe* child = new Probe();
  owner->Adopt(child);
  mManager->ReleaseStrongHold(owner);
  mManager->ReleaseStrongHold(child);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 2);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 2);

  // The same while a script still holds the child's table.
  owner = new Owner();
  child = new Probe();
  owner->Adopt(child);
  Variable object(StringPtr(), Variable::_TYPE_OBJECT);
  object.GetValue().mObject = child;
  mManager->SetGlobal(nullptr, "child", object);
  mManager->ReleaseStrongHold(owner);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 4);
  // The script still holds the child's table: its use raises, also for a
  // method fetched before.
  EXPECT_EQ(RunText(L"local ok, message = pcall(function() child:setMinSize(1, 2) end)\nreturn message"),
            L"Internal Error : object deleted");
  EXPECT_EQ(RunText(L"local ok, message = pcall(function() child.width = 1 end)\nreturn message"),
            L"Internal Error : object deleted");
  Run(L"child = nil");
  Collect();
  EXPECT_EQ(Probe::sDeleted, 4);

  // A script reference of an object deleted while finalizing is released
  // by the next native call.
  owner = new Owner();
  child = new Probe();
  owner->Adopt(child);
  mManager->AddScriptRef(child);
  int reference = child->mScriptHandle->mScriptRefs.Front();
  mManager->ReleaseStrongHold(owner);
  mManager->ReleaseStrongHold(child);
  Collect();
  EXPECT_EQ(Probe::sDeleted, 6);
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  EXPECT_TRUE(lua_istable(L, -1));  // not yet: the collector was running
  lua_pop(L, 1);
  Run(L"probe = _Probe.new()");  // any native call
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  EXPECT_FALSE(lua_istable(L, -1));
  lua_pop(L, 1);
}

TEST_F(Binding, AnObjectIsUnboundInTheStateItWasBoundIn) {
  int second = mManager->CreateState(nullptr);
  ASSERT_TRUE(mManager->SwitchState(second));
  mManager->BeginClass("_Probe", &NewProbe);
  AddMember<&Probe::Take<void, int, int>>("setMinSize");
  mManager->EndClass();
  Probe* probe = Global("elsewhere");
  lua_State* other = mManager->GetLuaState();
  ASSERT_TRUE(mManager->SwitchState(0));

  delete probe;
  lua_getglobal(other, "elsewhere");
  const Qarno::_dword* user = (const Qarno::_dword*) lua_topointer(other, -1);
  EXPECT_EQ(user[0], 0u);
  lua_pop(other, 1);
  ASSERT_TRUE(mManager->SwitchState(second));
  EXPECT_EQ(RunText(L"return tostring(pcall(function() elsewhere:setMinSize(1, 2) end))"), L"false");
  Collect();
  EXPECT_EQ(Probe::sDeleted, 1);
}

TEST_F(Binding, ManyObjectsLiveAndDieExactlyOnce) {
  Run(L"keep = {}\n"
      L"for round = 1, 20 do\n"
      L"  for i = 1, 50 do\n"
      L"    local p = _Probe.new()\n"
      L"    if i % 3 == 0 then keep[#keep + 1] = p elseif i % 5 == 0 then p:kill() end\n"
      L"  end\n"
      L"  if round % 4 == 0 then collectgarbage() end\n"
      L"  for k = #keep, 1, -2 do local p = table.remove(keep, k) if k % 4 == 1 then p:kill() end end\n"
      L"end");
  EXPECT_TRUE(LastError().empty()) << LastError();
  EXPECT_EQ(Probe::sConstructed, 1000);
  Collect();
  int alive = Probe::sConstructed - Probe::sDeleted;
  EXPECT_EQ((double) alive, RunNumber(L"return #keep"));
  mManager->Release();
  mManager = nullptr;
  EXPECT_EQ(Probe::sDeleted, 1000);
}

TEST_F(Binding, AnAdoptedStateThatOutlivesTheManagerStaysSafe) {
  lua_State* own = luaL_newstate();
  ASSERT_TRUE(mManager->SwitchState(mManager->CreateState(own)));
  mManager->BeginClass("_Probe", &NewProbe);
  AddMember<&Probe::Take<void, int, int>>("setMinSize");
  mManager->EndClass();
  Probe* probe = Global("kept");
  mManager->AddNativeRef(probe);
  mManager->Release();
  mManager = nullptr;

  // Calls without a manager do nothing; deleting and closing touch nothing freed.
  EXPECT_EQ(luaL_dostring(own, "kept:setMinSize(1, 2)"), 0);
  EXPECT_EQ(probe->mCalls, 0);
  delete probe;
  EXPECT_EQ(Probe::sDeleted, 1);
  lua_close(own);
  EXPECT_EQ(Probe::sDeleted, 1);
}

int FailingConstructor(lua_State* state) {
  lua_pushstring(state, "constructor failed");
  return lua_error(state);
}

TEST_F(Binding, GlobalInstancesAreMadeProtected) {
  mManager->CreateGlobalInstance("_probe", "_Probe");
  EXPECT_EQ(RunText(L"return tostring(getmetatable(_probe) == _Probe)"), L"true");
  EXPECT_EQ(Probe::sConstructed, 1);

  mManager->BeginClass("_Broken", &FailingConstructor);
  mManager->EndClass();
  mLog.trace.lines.clear();
  mManager->CreateGlobalInstance("_broken", "_Broken");
  EXPECT_EQ(LastError().rfind(L"constructor failed", 0), 0u) << LastError();
  ASSERT_FALSE(mLog.trace.lines.empty());
  EXPECT_EQ(mLog.trace.lines.back(), LastError());
  EXPECT_EQ(Run(L"return _broken").GetKind(), (_dword) Variable::_TYPE_NULL);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Binding, RegistrationMisuseIsReportedAndSurvived) {
  mManager->EndClass();  // no class open
  mManager->AddProperty("x", nullptr, nullptr, nullptr, nullptr, 0);
  mManager->CreateGlobalInstance("nothing", "_Missing");
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(Run(L"return nothing").GetKind(), (_dword) Variable::_TYPE_NULL);
}

}  // namespace
}  // namespace ProbeTest
