// Values between scripts and native code (Variable to Lua and back, with
// arrays, structures, objects and function references), the typed result
// pushers, globals by name (narrow and wide, with and without an owner),
// kept functions and calls into scripts.
#include <lua.hpp>

#include <string>

#include "Common/Array.h"
#include "ScriptProbe.h"

namespace ProbeTest {
namespace {

// Global here hides the fixture's function of the same name: this one reads a Lua global, the
// fixture's creates a probe. Tests that need an object therefore write ProbeFixture::Global.
class Values : public ProbeFixture {
 protected:
  Variable Global(const char* name) { return mManager->GetGlobal(nullptr, name); }
  // Builds an unnamed number; the name belongs to the global, not to the Variable.
  void SetNumber(const char* name, double number) {
    Variable v(StringPtr(), Variable::_TYPE_DOUBLE);
    v.GetValue().mDouble = number;
    mManager->SetGlobal(nullptr, name, v);
  }
};

TEST_F(Values, GlobalsRoundTripAndMissingOnesAreEmpty) {
  SetNumber("score", 42);
  EXPECT_EQ(RunNumber(L"return score"), 42.0);
  Variable score = Global("score");
  EXPECT_EQ(score.GetKind(), (_dword) Variable::_TYPE_DOUBLE);
  EXPECT_EQ(score.GetValue().mDouble, 42.0);
  EXPECT_EQ(Global("missing").GetKind(), (_dword) Variable::_TYPE_NULL);

  // The wide form cuts a name to its first 1023 characters.
  std::wstring longName(1100, L'n');
  Variable v(StringPtr(), Variable::_TYPE_DOUBLE);
  v.GetValue().mDouble = 5;
  mManager->SetGlobal(nullptr, StringPtr(longName.c_str()), v);
  // The value was stored under 1023 characters, not 1100.
  EXPECT_EQ(RunNumber(L"return _G[string.rep('n', 1023)]"), 5.0);
  // Reading cuts the name in the same way as writing, so the full name still finds its value.
  EXPECT_EQ(mManager->GetGlobal(nullptr, StringPtr(longName.c_str())).GetValue().mDouble, 5.0);
  // Reads and writes must leave the Lua stack as they found it; a leftover value per call would
  // pile up.
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Values, OwnerGlobalsAreRawFieldsAndReadsSeeProperties) {
  Probe* probe = ProbeFixture::Global("probe");
  probe->mWidth = 11;
  EXPECT_EQ(mManager->GetGlobal(probe, "width").GetValue().mDouble, 11.0);
  EXPECT_EQ(mManager->GetGlobal(probe, "kind").GetValue().mDouble, 3.0);
  Variable v(StringPtr(), Variable::_TYPE_DOUBLE);
  v.GetValue().mDouble = 99;
  // The write puts a plain field into the object's own table. Later reads find it there before
  // they reach the class, so the property is hidden from then on.
  mManager->SetGlobal(probe, "width", v);
  EXPECT_EQ(probe->mWidth, 11);  // the setter did not run
  EXPECT_EQ(RunNumber(L"return probe.width"), 99.0);
  EXPECT_EQ(probe->mCalls, 0);  // the getter did not either
}

TEST_F(Values, ReadsThatFailAreReportedNotRaised) {
  // From here on, reading an absent global raises an error inside Lua. GetGlobal has to catch it,
  // as there is no script around the call to do so.
  Run(L"setmetatable(_G, {__index = function(t, k) error('no global ' .. k) end})");
  Variable v = Global("absent");
  EXPECT_EQ(v.GetKind(), (_dword) Variable::_TYPE_NULL);
  EXPECT_NE(LastError().find(L"no global absent"), std::wstring::npos) << LastError();
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Values, TablesBecomeArraysOrStructuresAndPushBackEqual) {
  // Keys that run from 1 without gaps, and no others, make an array.
  Variable list = Run(L"return {10, 20, 30}");
  ASSERT_TRUE(list.IsArray());
  ASSERT_EQ(list.GetChildCount(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(list.GetElement(k).GetKind(), (_dword) Variable::_TYPE_DOUBLE);
    // Elements count from zero, Lua's indices from one, so element k holds the value of index k +
    // 1.
    EXPECT_EQ(list.GetElement(k).GetValue().mDouble, 10.0 * (k + 1));
  }

  // A single text key turns the whole table into a structure. The entries 1 and 2 become members
  // named "1" and "2" that remember their number key.
  Variable mixed = Run(L"return {10, 20, x = 1}");
  ASSERT_TRUE(mixed.IsStructure());
  ASSERT_EQ(mixed.GetChildCount(), 3u);
  EXPECT_EQ(mixed.FindByPath(L"1").GetValue().mDouble, 10.0);
  EXPECT_TRUE(mixed.FindByPath(L"1").IsKeyNumber());
  EXPECT_EQ(mixed.FindByPath(L"2").GetKeyNumber(), 2.0);
  EXPECT_EQ(mixed.FindByPath(L"x").GetValue().mDouble, 1.0);
  EXPECT_FALSE(mixed.FindByPath(L"x").IsKeyNumber());
  mManager->SetGlobal(nullptr, "back", mixed);
  // The remembered key decides where a member goes: back[1] is 10, while the text key '1' stays
  // nil.
  EXPECT_EQ(RunText(L"return back[1] .. ' ' .. back[2] .. ' ' .. back.x .. ' ' .. tostring(back['1'])"),
            L"10 20 1 nil");

  // An empty table has no keys to tell the two forms apart; it counts as a structure, not as an
  // array of length zero.
  Variable empty = Run(L"return {}");
  EXPECT_TRUE(empty.IsStructure());
  EXPECT_EQ(empty.GetChildCount(), 0u);

  Variable nested = Run(L"return {name = 'n', list = {1, 2}, flag = true}");
  mManager->SetGlobal(nullptr, "nested", nested);
  // The array inside must arrive as a real sequence, since # is used on it: 'n', 2 and true join
  // to n2true.
  EXPECT_EQ(RunText(L"return nested.name .. #nested.list .. tostring(nested.flag)"), L"n2true");
}

TEST_F(Values, StructuresPushMembersByNameOrKeyNumber) {
  Variable s(StringPtr(), Variable::_TYPE_STRUCTURE);
  s.AddMember(L"a", Variable::_TYPE_DOUBLE).GetValue().mDouble = 1;
  // Each reference from AddMember is used up before the next member is added, so nothing depends
  // on it staying valid while the structure grows.
  Variable& b = s.AddMember(L"b", Variable::_TYPE_STRING);
  b.SetString(L"x");
  Variable& three = s.AddMember(L"three", Variable::_TYPE_INT32);
  three.GetValue().mInt32 = 33;
  // A number key replaces the name when the member is pushed: the value lands at s[3], and s.three
  // is nil.
  three.SetKeyNumber(3);
  mManager->SetGlobal(nullptr, "s", s);
  EXPECT_EQ(RunText(L"return s.a .. s.b .. s[3] .. tostring(s.three)"), L"1x33nil");
}

// The kind set beforehand decides the conversion. '300' as an 8-bit integer is first read as a
// number, and its low byte is 300 - 256 = 44; the number 0 as a bool is true, as in Lua.
TEST_F(Values, KindedVariablesConvertWhateverTheLuaType) {
  struct Case {
    Variable::Kind kind;
    const wchar_t* value;
    double number;
  } cases[] = {
      {Variable::_TYPE_INT32, L"2.5", 2},       {Variable::_TYPE_INT32, L"3.5", 4},
      {Variable::_TYPE_UINT32, L"-1", 4294967295.0}, {Variable::_TYPE_INT64, L"-2.5", -2},
      {Variable::_TYPE_UINT16, L"65537", 1},    {Variable::_TYPE_INT8, L"'300'", 44},
      {Variable::_TYPE_FLOAT, L"0.5", 0.5},     {Variable::_TYPE_BOOL, L"0", 1},
  };
  for (const Case& c : cases) {
    Variable v(StringPtr(), c.kind);
    std::wstring script = std::wstring(L"return ") + c.value;
    // This mode leaves the chunk's result on the Lua stack, hence the read at -1 and the pop
    // afterwards.
    mManager->RunText(script.c_str(), L"=kind", 2);
    mManager->ToVariable(v, -1);
    lua_pop(L, 1);
    EXPECT_EQ(v.GetKind(), (_dword) c.kind) << c.value;
    // Reads the field that belongs to the kind; the last branch serves the 32-bit integer cases.
    // 44 is the same signed or unsigned, so the unsigned byte will do for the 8-bit case.
    double got = c.kind == Variable::_TYPE_UINT32  ? (double) v.GetValue().mUInt32
                 : c.kind == Variable::_TYPE_INT64 ? (double) v.GetValue().mInt64
                 : c.kind == Variable::_TYPE_UINT16 ? (double) v.GetValue().mUInt16
                 : c.kind == Variable::_TYPE_INT8  ? (double) v.GetValue().mUInt8
                 : c.kind == Variable::_TYPE_FLOAT ? (double) v.GetValue().mFloat
                 : c.kind == Variable::_TYPE_BOOL  ? (double) v.GetValue().mBool
                                                   : (double) v.GetValue().mInt32;
    EXPECT_EQ(got, c.number) << c.value;
  }
  // Text kinds.
  Variable wide(StringPtr(), Variable::_TYPE_STRING);
  mManager->RunText(L"return 12", L"=kind", 2);
  mManager->ToVariable(wide, -1);
  lua_pop(L, 1);
  EXPECT_EQ(std::wstring(wide.GetString().GetData()), L"12");
  Variable bytes(StringPtr(), Variable::_TYPE_ANSISTRING);
  mManager->RunText(L"return 'a\\0b'", L"=kind", 2);
  mManager->ToVariable(bytes, -1);
  lua_pop(L, 1);
  // The length counts the zero byte in the middle; measuring up to the first zero would give 1.
  EXPECT_EQ(bytes.GetAnsiLength(), 3u);
  EXPECT_EQ(bytes.GetAnsiString()[2], 'b');
}

TEST_F(Values, ObjectsAndFunctionsCrossAsKinds16And17) {
  Probe* probe = ProbeFixture::Global("probe");
  Variable object = Run(L"return probe");
  EXPECT_EQ(object.GetKind(), (_dword) Variable::_TYPE_OBJECT);
  EXPECT_EQ(object.GetValue().mObject, probe);

  Variable function = Run(L"return function() return 'called' end");
  ASSERT_EQ(function.GetKind(), (_dword) Variable::_TYPE_FUNCTION);
  // The Variable carries a reference, not the function itself, and zero is kept for no function.
  EXPECT_NE(function.GetValue().mFunction, 0);
  EXPECT_EQ(std::wstring(mManager->CallFunction(nullptr, (_dword) function.GetValue().mFunction)
                             .GetString()
                             .GetData()),
            L"called");
  // Pushing the Variable looks the reference up again, after a call has already used it.
  mManager->SetGlobal(nullptr, "f", function);
  EXPECT_EQ(RunText(L"return f()"), L"called");

  // Nil, and null objects, push nil.
  Variable none(StringPtr(), Variable::_TYPE_OBJECT);
  mManager->SetGlobal(nullptr, "nothing", none);
  EXPECT_EQ(RunText(L"return tostring(nothing)"), L"nil");
}

// Result pushers, through members that answer fixed values.
struct Results : Probe {
  // With the top bit set, the signed push shows: the script sees -1 rather than 4294967295.
  _dword Big() { return 0xFFFFFFFFu; }
};
int ReturnsVariable(lua_State*) {
  Qarno::LuaScriptManager* m = Manager();
  // Comes before the pusher, because a pusher used with no native call running pushes nothing and
  // answers 0.
  m->GetCallee((const void*) &ReturnsVariable, 0, 0, 0);
  static Variable sValue(StringPtr(), Variable::_TYPE_UINT32);
  sValue.GetValue().mUInt32 = 0x80000000u;
  // The pusher's answer is the number of values it pushed, which is exactly what a Lua C function
  // has to return.
  return m->ReturnVariable(sValue);
}
int ReturnsLongText(lua_State*) {
  Qarno::LuaScriptManager* m = Manager();
  m->GetCallee((const void*) &ReturnsLongText, 0, 0, 0);
  // The character takes two bytes in UTF-8, so Lua's # gives 6000 for these 3000 characters.
  static std::wstring sText(3000, L'\u00E9');
  return m->ReturnString(sText.c_str());
}

TEST_F(Values, PushersSendThirtyTwoBitsSignedAndLongTextsWhole) {
  ProbeFixture::Global("probe");
  static auto sBig = &Results::Big;
  mManager->BeginClass("_Probe", &NewProbe);
  mManager->AddMethod("big", &sBig, Qarno::ScriptMethodThunkOf(sBig), false);
  mManager->EndClass();
  EXPECT_EQ(RunNumber(L"return probe:big()"), -1.0);
  // Registered straight with Lua, so no thunk stands between the script and these functions.
  lua_register(L, "variable", &ReturnsVariable);
  lua_register(L, "longText", &ReturnsLongText);
  EXPECT_EQ(RunNumber(L"return variable()"), -2147483648.0);
  EXPECT_EQ(RunNumber(L"return #longText()"), 6000.0);
  // Outside a native call a pusher pushes nothing.
  int top = lua_gettop(L);
  EXPECT_EQ(mManager->ReturnInt32(5), 0);
  EXPECT_EQ(mManager->ReturnString(L"x"), 0);
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(Values, CompiledChunksAreKeptFunctionsAndCallsReportErrors) {
  // Compiling only keeps the chunk as a function; nothing runs until CallFunction.
  int reference = mManager->CompileText(L"return 7");
  ASSERT_NE(reference, 0);
  // The second round shows that a call does not use up the reference.
  for (int i = 0; i < 2; ++i) {
    Variable seven = mManager->CallFunction(nullptr, (_dword) reference);
    EXPECT_EQ(seven.GetKind(), (_dword) Variable::_TYPE_DOUBLE);
    EXPECT_EQ(seven.GetValue().mDouble, 7.0);
  }
  int two = mManager->CompileText(L"return 1, 2");
  // Of several results the first one is returned.
  EXPECT_EQ(mManager->CallFunction(nullptr, (_dword) two).GetValue().mDouble, 1.0);

  int failing = mManager->CompileText(L"error('kept boom')");
  // Cleared so that the last line checked below must come from this call.
  mLog.trace.lines.clear();
  Variable failed = mManager->CallFunction(nullptr, (_dword) failing);
  EXPECT_EQ(failed.GetKind(), (_dword) Variable::_TYPE_NULL);
  // The message is followed by the traceback, so the handler ran before the stack was unwound.
  EXPECT_NE(LastError().find(L"kept boom\nstack traceback:"), std::wstring::npos) << LastError();
  ASSERT_FALSE(mLog.trace.lines.empty());
  EXPECT_EQ(mLog.trace.lines.back(), LastError());

  // Arguments, as a list and as one.
  int adder = mManager->CompileText(L"local a, b = ...\nreturn (a or 0) + (b or 0)");
  // The chunk reads its arguments through the dots. Two ones give 2; the single Variable leaves b
  // nil, which counts as 0, and gives 1.
  Qarno::Array<Variable> arguments;
  Variable one(StringPtr(), Variable::_TYPE_DOUBLE);
  one.GetValue().mDouble = 1;
  arguments.Append(one);
  arguments.Append(one);
  EXPECT_EQ(mManager->CallFunction(nullptr, (_dword) adder, arguments).GetValue().mDouble, 2.0);
  EXPECT_EQ(mManager->CallFunction(nullptr, (_dword) adder, one).GetValue().mDouble, 1.0);
  // Zero is the reference for no function: the call answers an empty value instead of failing.
  EXPECT_EQ(mManager->CallFunction(nullptr, 0).GetKind(), (_dword) Variable::_TYPE_NULL);
  EXPECT_EQ(lua_gettop(L), 0);
}

// The button's pattern: keep the function passed to a setter, call it later.
struct Keeper : Probe {
  void SetOnClick() {
    Qarno::LuaScriptManager* m = Manager();
    // Lets go of the former function before storing the next one; ClearFunction also sets the key
    // back to 0.
    if (mKey != 0) m->ClearFunction(this, &mKey);
    // Stores argument 0 under key 16 in the object's table and answers the key, or 0 if the
    // argument is no function. mKey is therefore nonzero just while a function is held.
    mKey = m->StoreFunctionArg(this, 16, 0);
  }
  // The reference has no owner yet; StoreFunctionRef can later move it into an object's table.
  void SetRef() { mRef = Manager()->RefFunctionArg(0); }
  _dword mKey = 0;
  int mRef = 0;
};

TEST_F(Values, FunctionsPassedToMembersAreKeptAndCalledLater) {
  Keeper* keeper = new Keeper();
  // The same object under its base type, which is how the manager's calls below receive it; keeper
  // is used to look at the added fields.
  Probe* probe = keeper;
  Variable object(StringPtr(), Variable::_TYPE_OBJECT);
  object.GetValue().mObject = probe;
  mManager->SetGlobal(nullptr, "probe", object);
  static auto sSet = &Keeper::SetOnClick;
  static auto sRef = &Keeper::SetRef;
  mManager->BeginClass("_Probe", &NewProbe);
  mManager->AddMethod("onClick", &sSet, Qarno::ScriptMethodThunkOf(sSet), false);
  mManager->AddMethod("ref", &sRef, Qarno::ScriptMethodThunkOf(sRef), false);
  mManager->EndClass();

  Run(L"probe:onClick('not a function')");
  // A text in place of a function leaves the key at 0, so nothing would be called later.
  EXPECT_EQ(keeper->mKey, 0u);
  Run(L"clicks = 0\nprobe:onClick(function() clicks = clicks + 1 return 'clicked' end)");
  ASSERT_EQ(keeper->mKey, 16u);
  EXPECT_EQ(std::wstring(mManager->CallFunction(probe, keeper->mKey).GetString().GetData()), L"clicked");
  EXPECT_EQ(RunNumber(L"return clicks"), 1.0);
  // Kept in the object's own table, under the light userdata of the key.
  EXPECT_EQ(RunText(L"local k, v = next(probe)\nreturn type(k) .. ' ' .. type(v)"), L"userdata function");

  mManager->ClearFunction(probe, &keeper->mKey);
  EXPECT_EQ(keeper->mKey, 0u);
  // The entry is gone from the table as well, so a caller that still holds the old key gets an
  // empty value.
  EXPECT_EQ(mManager->CallFunction(probe, 16).GetKind(), (_dword) Variable::_TYPE_NULL);

  // A registry reference, moved into the owner's table.
  Run(L"probe:ref(function() return 'by ref' end)");
  ASSERT_NE(keeper->mRef, 0);
  EXPECT_EQ(mManager->StoreFunctionRef(probe, 20, keeper->mRef), 20u);
  EXPECT_EQ(std::wstring(mManager->CallFunction(probe, 20).GetString().GetData()), L"by ref");
  // Without an owner there is no table to store into, and 0 is answered.
  EXPECT_EQ(mManager->StoreFunctionRef(nullptr, 20, 5), 0u);
  int other = mManager->CompileText(L"return 1");
  mManager->UnrefFunction(&other);
  // The variable is cleared along with the reference, so it cannot be released a second time by
  // mistake.
  EXPECT_EQ(other, 0);
  EXPECT_EQ(mManager->StoreFunctionArg(probe, 1, 0), 0u);  // no call running
}

TEST_F(Values, CallHandlersAreNativeClosures) {
  ProbeFixture::Global("probe");
  static auto sTitle = &Probe::Take<String>;
  // The answer is a function reference like that of CompileText and can be passed to CallFunction.
  int handler = mManager->SetCallHandler(&sTitle, Qarno::ScriptMethodThunkOf(sTitle));
  ASSERT_NE(handler, 0);
  // Called without an object, the method thunk does nothing.
  EXPECT_EQ(mManager->CallFunction(nullptr, (_dword) handler).GetKind(), (_dword) Variable::_TYPE_NULL);
  EXPECT_TRUE(LastError().empty());
}

}  // namespace
}  // namespace ProbeTest
