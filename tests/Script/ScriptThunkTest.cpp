// The call thunks: every member signature the launcher's classes use,
// called from Lua with all arguments and with none; the argument
// conversions (rounding, truncation, text forms); argument positions;
// calls without an object; chaining; the call state; missing members; the
// global-function thunk; nested calls with their own text buffers.
#include <lua.hpp>

#include <functional>
#include <string>
#include <vector>

#include "ScriptProbe.h"

namespace ProbeTest {
namespace {

// What the record of a parameter at value n shows (n 0: the default).
template <typename T> std::wstring Expect(int n);
// The primary template has no body, so a parameter type used in a row without a specialisation
// here fails at link time. For the integer types the default is zero, so n is printed as it
// stands: Expect<int>(0) gives int:0.
template <> std::wstring Expect<int>(int n) { return L"int:" + std::to_wstring(n); }
template <> std::wstring Expect<_dword>(int n) { return L"uint:" + std::to_wstring(n); }
template <> std::wstring Expect<_word>(int n) { return L"ushort:" + std::to_wstring(n); }
// Here 0 stands for a missing argument, not for the number 0. Lua counts the number 0 as true, as
// the takeBool(0) case further down shows.
template <> std::wstring Expect<bool>(int n) { return n != 0 ? L"bool:true" : L"bool:false"; }
// A missing text is empty rather than '0', while a number passed for a text arrives as its digits,
// so Expect<StringPtr>(3) is ptr:'3'.
template <> std::wstring Expect<StringPtr>(int n) { return n != 0 ? L"ptr:'" + std::to_wstring(n) + L"'" : L"ptr:''"; }
template <> std::wstring Expect<String>(int n) { return n != 0 ? L"str:'" + std::to_wstring(n) + L"'" : L"str:''"; }

// What a script sees as the answer of each result kind.
template <typename R> const wchar_t* ExpectResult();
// A member without a result answers its own object, which Call in the fixture reports as self.
// Chained calls rest on this.
template <> const wchar_t* ExpectResult<void>() { return L"self"; }
template <> const wchar_t* ExpectResult<String>() { return L"string:answer"; }
template <> const wchar_t* ExpectResult<int>() { return L"number:-7"; }
template <> const wchar_t* ExpectResult<double>() { return L"number:2.5"; }
template <> const wchar_t* ExpectResult<StringPtr>() { return L"string:pointer"; }
template <> const wchar_t* ExpectResult<bool>() { return L"boolean:true"; }
// Unsigned results reach Lua as signed 32-bit numbers, which is why an unsigned type expects a
// negative text.
template <> const wchar_t* ExpectResult<_dword>() { return L"number:-1"; }
// The returned pointer must come out as the very table the script holds; otherwise r == probe
// fails in Call and the answer starts with a type name instead.
template <> const wchar_t* ExpectResult<ScriptObject*>() { return L"self"; }

// One signature under test. The template arguments are erased here so that rows of different
// signatures fit in one vector; the expected texts are worked out in MakeRow, where the types are
// still known.
struct Row {
  // MakeRow leaves this empty; the test fills it from the row's position before it registers the
  // member.
  std::string name;
  int count;
  std::wstring full;      // record when called with 1, 2, ..., count
  std::wstring defaults;  // record when called with nothing
  std::wstring result;
  // Needs a class opened with BeginClass, since the name is added to whichever class is open.
  std::function<void(const char*)> add;
};

// Derives the expectations from the types alone. MakeRow<void, S, bool>() gives count 2, full
// "ptr:'1' bool:true", defaults "ptr:'' bool:false" and result "self".
template <typename R, typename... A> Row MakeRow() {
  Row row;
  row.count = (int) sizeof...(A);
  int n = 0;
  std::wstring full, defaults;
  // A braced list is evaluated from left to right, so ++n numbers the parameters 1, 2, 3 in order,
  // which function arguments would not guarantee. The leading 0 keeps the array from being empty
  // for a signature without parameters; both records then stay empty.
  int unused[] = {0, (full += (full.empty() ? L"" : L" ") + Expect<A>(++n),
                      defaults += (defaults.empty() ? L"" : L" ") + Expect<A>(0), 0)...};
  (void) unused;
  row.full = full;
  row.defaults = defaults;
  row.result = ExpectResult<R>();
  // The lambda captures nothing: the signature is a template argument of AddMember, so the types
  // survive inside the function stored in the row.
  row.add = [](const char* name) { AddMember<&Probe::Take<R, A...>>(name); };
  return row;
}

typedef StringPtr S;
typedef _dword U;
typedef _word W;

// The signatures of the launcher's script members, in the order of their table.
std::vector<Row> Signatures() {
  // A row's position becomes its member name, m1 for the first. Adding or removing a row also
  // changes the 45 rows and 90 calls that the test expects.
  return {
      MakeRow<String>(),
      MakeRow<int>(),
      MakeRow<double>(),
      MakeRow<void, S>(),
      MakeRow<S>(),
      MakeRow<void, U>(),
      MakeRow<void, int>(),
      MakeRow<bool>(),
      MakeRow<void, bool>(),
      MakeRow<void>(),
      MakeRow<void, S, bool>(),
      MakeRow<void, S, S, S, S, S, S, S, S, S, S>(),
      MakeRow<void, int, int>(),
      MakeRow<void, U, S, int, int, int, int, U>(),
      MakeRow<void, int, int, int, int, U>(),
      MakeRow<void, S, U>(),
      MakeRow<void, S, S, S>(),
      MakeRow<void, int, int, int, int>(),
      MakeRow<void, U, W, U>(),
      MakeRow<void, S, S>(),
      MakeRow<void, S, S, S, S>(),
      MakeRow<String, S, S, S>(),
      MakeRow<bool, S>(),
      MakeRow<void, int, int, int, int, S, S, S, U>(),
      MakeRow<void, U, int, int, int, int, S, U, U, U, U>(),
      MakeRow<void, U, int, int, int, int, S, S, U, U, U, U>(),
      MakeRow<void, U, int, int, int, int, U>(),
      MakeRow<void, U, int, int, int, int, S, U, U, U, S, S, U>(),
      MakeRow<ScriptObject*, int, int, int, int, S, S, S, U, U>(),
      MakeRow<void, int, int, int, int, S, U, bool, U>(),
      MakeRow<void, S, U, bool>(),
      MakeRow<void, U, S, String, U, bool>(),
      MakeRow<void, S, S, U, bool>(),
      MakeRow<void, bool, W, U, S, S, S, S, S, U, S>(),
      MakeRow<void, bool, W, S, S, S, S, U>(),
      MakeRow<void, bool, W, S, S, S, S, S, S, U, S>(),
      MakeRow<void, bool, W, S, S, S, S, S, S>(),
      MakeRow<void, bool, W, S, S, S, S, S, S, U, S, S>(),
      MakeRow<void, bool, W, S, S, S, S, U, S>(),
      MakeRow<void, bool, W, S, S, S, S>(),
      MakeRow<void, W, S, S, S, S>(),
      MakeRow<void, U, U, U, U, U, U, S, S>(),
      MakeRow<void, S, S, U, U>(),
      MakeRow<void, S, S, S, S, S, S>(),
      MakeRow<U>(),
  };
}

// Adds two helpers to the probe fixture. Both work on the class _Probe, and Call also needs a
// global named probe, so a test creates that first.
class Thunks : public ProbeFixture {
 protected:
  // "probe:name(args)" answering "self" for the probe itself, else the
  // answer's type and text.
  std::wstring Call(const std::string& name, const std::wstring& args) {
    // The name is widened character by character, which suits the plain ASCII names used here. An
    // answer that is not the probe comes back as type and text, so the int -7 reads number:-7.
    std::wstring script = L"local r = probe:" + std::wstring(name.begin(), name.end()) + L"(" + args +
                          L")\nreturn (r == probe) and 'self' or (type(r) .. ':' .. tostring(r))";
    return RunText(script.c_str());
  }
  // Reopens the class to add one member. Objects that already exist see it too: the tests create
  // their probe first and add members afterwards.
  void AddToProbe(const char* name, const std::function<void(const char*)>& add) {
    mManager->BeginClass("_Probe", &NewProbe);
    add(name);
    mManager->EndClass();
  }
};

// Two calls per signature: one with the numbers 1 to count plus a surplus 99, one with no
// arguments. Comparing the records shows both a shifted index and a wrong default.
TEST_F(Thunks, EverySignatureReadsItsParametersFromIndexTwoOnAndPushesItsResult) {
  Probe* probe = Global("probe");
  std::vector<Row> rows = Signatures();
  // Stops the test here if the table has changed, because the call total at the end depends on it.
  ASSERT_EQ(rows.size(), 45u);
  mManager->BeginClass("_Probe", &NewProbe);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].name = "m" + std::to_string(i + 1);
    rows[i].add(rows[i].name.c_str());
  }
  mManager->EndClass();

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::wstring args;
    for (int p = 1; p <= row.count; ++p) args += (p > 1 ? L", " : L"") + std::to_wstring(p);
    // One surplus argument is never read.
    std::wstring surplus = args + (row.count > 0 ? L", 99" : L"99");
    // The mark shows a member that never ran. For a signature without parameters the expected
    // record is empty, so a record left over from before could otherwise pass.
    probe->mRecord = L"?";
    EXPECT_EQ(Call(row.name, surplus), row.result) << LastError();
    EXPECT_EQ(probe->mRecord, row.full);
    probe->mRecord = L"?";
    EXPECT_EQ(Call(row.name, L""), row.result) << LastError();
    EXPECT_EQ(probe->mRecord, row.defaults);
  }
  // 45 members called twice each, so no call was dropped or run twice.
  EXPECT_EQ(probe->mCalls, 90);
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);
}

// Each member takes one parameter, so a record shows the result of a single conversion.
TEST_F(Thunks, ArgumentsConvertAsTheGettersSay) {
  Probe* probe = Global("probe");
  AddToProbe("takeInt", [](const char* n) { AddMember<&Probe::Take<void, int>>(n); });
  AddToProbe("takeUInt", [](const char* n) { AddMember<&Probe::Take<void, _dword>>(n); });
  AddToProbe("takeUShort", [](const char* n) { AddMember<&Probe::Take<void, _word>>(n); });
  AddToProbe("takeBool", [](const char* n) { AddMember<&Probe::Take<void, bool>>(n); });
  AddToProbe("takeText", [](const char* n) { AddMember<&Probe::Take<void, StringPtr>>(n); });

  // Worked examples: takeUInt(-2.5) truncates to -2, whose low 32 bits are 4294967294;
  // takeUShort(65537) keeps the low 16 bits, 1. For 2.5 + 2^-40, rounding to float first would
  // give exactly 2.5 and then 2 instead of 3. An explicit nil becomes the text 'nil', unlike a
  // missing argument, which reads as empty.
  struct Case {
    const wchar_t* call;
    std::wstring record;
  } cases[] = {
      // 8/16/32-bit integers round to nearest, ties to even.
      {L"takeInt(2.5)", L"int:2"},
      {L"takeInt(3.5)", L"int:4"},
      {L"takeInt(-2.5)", L"int:-2"},
      {L"takeInt(-3.7)", L"int:-4"},
      {L"takeInt(2.5 + 2^-40)", L"int:3"},  // just above a half: no double rounding
      {L"takeInt('7')", L"int:7"},
      {L"takeInt('x')", L"int:0"},
      {L"takeInt(true)", L"int:0"},
      {L"takeInt(2^31)", L"int:-2147483648"},
      // Unsigned 32 bits: truncated toward zero through 64 bits.
      {L"takeUInt(2.5)", L"uint:2"},
      {L"takeUInt(-1)", L"uint:4294967295"},
      {L"takeUInt(4294967295)", L"uint:4294967295"},
      {L"takeUInt(-2.5)", L"uint:4294967294"},
      {L"takeUShort(-1)", L"ushort:65535"},
      {L"takeUShort(65537)", L"ushort:1"},
      {L"takeBool(0)", L"bool:true"},
      {L"takeBool(false)", L"bool:false"},
      {L"takeBool(nil)", L"bool:false"},
      {L"takeText(12)", L"ptr:'12'"},
      {L"takeText(0.5)", L"ptr:'0.5'"},
      {L"takeText(true)", L"ptr:'true'"},
      {L"takeText(nil)", L"ptr:'nil'"},
      {L"takeText(setmetatable({}, {__tostring = function() return 'shown' end}))", L"ptr:'shown'"},
      {L"takeText('\u00E9t\u00E9')", L"ptr:'\u00E9t\u00E9'"},
  };
  // The record is reset before each case, since two neighbouring cases may expect the same text
  // and a call that failed would then go unnoticed.
  for (const Case& c : cases) {
    probe->mRecord = L"?";
    std::wstring script = std::wstring(L"probe:") + c.call;
    mManager->RunText(script.c_str(), L"=convert", 0);
    EXPECT_EQ(probe->mRecord, c.record) << c.call << " " << LastError();
  }

  // Texts beyond a pooled buffer arrive whole.
  mManager->RunText(L"probe:takeText(string.rep('ab', 1500))", L"=long", 0);
  // 1500 repeats of two characters make 3000; comparing the whole text catches both a cut and a
  // damaged tail.
  EXPECT_EQ(probe->mRecord, L"ptr:'" + [] {
    std::wstring s;
    for (int i = 0; i < 1500; ++i) s += L"ab";
    return s;
  }() + L"'");

  // Functions and plain tables show their address in upper-case hex digits.
  std::wstring shown = RunText(
      L"local f = function() end\nprobe:takeText(f)\n"
      L"return string.format('%08X', tonumber(string.sub(tostring(f), 12), 16))");
  EXPECT_EQ(probe->mRecord, L"ptr:'function: 0x" + shown + L"'");
}

TEST_F(Thunks, AMethodWithoutItsObjectDoesNothingAndVoidMethodsChain) {
  Probe* probe = Global("probe");
  // '.' instead of ':': index 1 holds 640, not the object.
  Variable answer = Run(L"return probe.setMinSize(640)");
  // The call returned no value and raised nothing: a wrong object at index 1 makes the thunk skip
  // the member silently.
  EXPECT_EQ(answer.GetKind(), (_dword) Variable::_TYPE_NULL);
  EXPECT_TRUE(LastError().empty()) << LastError();
  EXPECT_EQ(probe->mCalls, 0);
  // On the class table, or a table that was never bound: nothing either.
  Run(L"local f = probe.setMinSize\nf(_Probe, 1, 2)\nf({}, 1, 2)");
  EXPECT_EQ(probe->mCalls, 0);
  EXPECT_TRUE(LastError().empty()) << LastError();

  // setMinSize answers the object, so setTitle is called on it, and the final comparison shows
  // that the second call answered it as well. The record is the last member's, since each call
  // replaces it.
  EXPECT_EQ(RunText(L"return tostring(probe:setMinSize(1, 2):setTitle('chained') == probe)"), L"true");
  EXPECT_EQ(probe->mRecord, L"ptr:'chained'");
  EXPECT_EQ(probe->mCalls, 2);
  // The call state is 2 while the member runs, 0 after.
  EXPECT_EQ(probe->mCallStateSeen, 2u);
  EXPECT_EQ(probe->mCallState, 0u);
}

TEST_F(Thunks, ConstMembersAndVirtualMembersAreCalledLikeAnyOther) {
  // Two levels are needed: the member pointer is taken from Virtual, while the object is a
  // Derived, so the answer tells which of the two ran.
  struct Virtual : Probe {
    virtual int Answer() { return 41; }
  };
  struct Derived : Virtual {
    int Answer() override { return 42; }
  };
  Probe* probe = new Derived();
  // The expected answer further down is 10 for a width of 9, so a plain read of the field could
  // not pass for a call of the member.
  probe->mWidth = 9;
  Variable object(StringPtr(), Variable::_TYPE_OBJECT);
  object.GetValue().mObject = probe;
  mManager->SetGlobal(nullptr, "probe", object);
  // AddMethod is given the address of the member pointer, not its value. Static storage keeps that
  // address valid after this block ends.
  static auto sConst = &Probe::GetWidthConst;
  static auto sVirtual = &Virtual::Answer;
  mManager->BeginClass("_Probe", &NewProbe);
  mManager->AddMethod("widthConst", &sConst, Qarno::ScriptMethodThunkOf(sConst), false);
  mManager->AddMethod("answer", &sVirtual, Qarno::ScriptMethodThunkOf(sVirtual), false);
  mManager->EndClass();
  EXPECT_EQ(RunNumber(L"return probe:widthConst()"), 10.0);
  // Through the virtual table: the derived class's member answers.
  EXPECT_EQ(RunNumber(L"return probe:answer()"), 42.0);
}

TEST_F(Thunks, MissingMembersRaiseOnlyForMethods) {
  Global("probe");
  mManager->BeginClass("_Probe", &NewProbe);
  // Kill only supplies the signature that selects a thunk; the member pointer itself is null. The
  // thunk finds that out when called, not at registration.
  mManager->AddMethod("broken", nullptr, Qarno::ScriptMethodThunkOf(&Probe::Kill), false);
  mManager->EndClass();
  // pcall turns the raised error into a value the script can return, so the text can be compared
  // exactly.
  EXPECT_EQ(RunText(L"local ok, message = pcall(probe.broken, probe)\nreturn message"),
            L"Internal Error : function empty");

  // No class is open here, so the name becomes a global function. With a null target this thunk
  // returns quietly, where the method thunk raises.
  mManager->AddMethod("nothing", nullptr, &Qarno::ScriptFunctionThunk::Call, false);
  Run(L"nothing(1, 2)");
  EXPECT_TRUE(LastError().empty()) << LastError();
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);
}

// A native function called through the thunk takes no parameters and returns nothing, so it leaves
// what it read here for the test.
std::vector<std::wstring> sGlobalArgs;
void RecordArgs() {
  Qarno::LuaScriptManager* m = Manager();
  sGlobalArgs.clear();
  int count = m->GetArgCount();
  // Positions are counted from zero: position 0 is Lua's index 1 in a global function.
  for (int p = 0; p < count; ++p) {
    Variable v;
    m->GetArgVariable((_dword) p, v);
    // to_wstring prints a double with six decimals, so the argument 2 is stored as 2.000000.
    sGlobalArgs.push_back(v.GetKind() == Variable::_TYPE_STRING ? std::wstring(v.GetString().GetData())
                                                                : std::to_wstring(v.GetDouble()));
  }
  // Reads the first argument once more through the typed getter, so the list is one longer than
  // the argument count: 'a', 2 gives a, 2.000000, a.
  sGlobalArgs.push_back(std::wstring(m->GetArgString(0).GetData()));
}

TEST_F(Thunks, GlobalFunctionsReadTheirArgumentsFromIndexOne) {
  static void (*sFunction)() = &RecordArgs;
  mManager->AddMethod("record", &sFunction, &Qarno::ScriptFunctionThunk::Call, false);
  EXPECT_EQ(Run(L"return record('a', 2)").GetKind(), (_dword) Variable::_TYPE_NULL);
  EXPECT_EQ(sGlobalArgs, (std::vector<std::wstring>{L"a", L"2.000000", L"a"}));
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);
}

std::vector<double> sFarReads;
void ReadFar() {
  Qarno::LuaScriptManager* m = Manager();
  // The call passes one argument, at position 0, so position 1 is the first one past it. The large
  // values test the step from position to Lua index: a plain 32-bit addition of one would turn
  // 0xFFFFFFFF into 0 and 0x7FFFFFFF into a negative index.
  sFarReads = {(double) m->GetArgInt32(1),          (double) m->GetArgInt32(7999),
               (double) m->GetArgInt32(0xFFFFFFFFu), (double) m->GetArgUInt32(0x7FFFFFFFu),
               (double) m->GetArgBool(5),           m->GetArgDouble(0x80000000u),
               (double) (m->GetArgObject(3) != nullptr), (double) m->GetArgString(9).Length()};
}

TEST_F(Thunks, PositionsBeyondTheArgumentsReadDefaults) {
  static void (*sFunction)() = &ReadFar;
  mManager->AddMethod("readFar", &sFunction, &Qarno::ScriptFunctionThunk::Call, false);
  // The 5 sits at position 0, which ReadFar does not read. If a position wrapped round onto it, a
  // nonzero value would show in the list.
  Run(L"readFar(5)");
  EXPECT_EQ(sFarReads, (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0}));
  // Outside any call every getter answers its default.
  EXPECT_EQ(mManager->GetArgInt32(0), 0);
  EXPECT_EQ(std::wstring(mManager->GetArgString(0).GetData()), L"");
}

TEST_F(Thunks, AMethodCountsItsArgumentsWithoutItsObject) {
  Global("probe");
  // -1 is no possible count, so it would show that the function never ran. It is static because a
  // local struct's function can reach only static locals.
  static int sCount = -1;
  struct Counter {
    static void Count() { sCount = Manager()->GetArgCount(); }
  };
  static void (*sFunction)() = &Counter::Count;
  mManager->AddMethod("count", &sFunction, &Qarno::ScriptFunctionThunk::Call, false);
  Run(L"count(5)");
  EXPECT_EQ(sCount, 1);
  // A method frame with its self recorded counts the same one argument.
  struct SelfCounter : Probe {
    int CountArgs() { return Manager()->GetArgCount(); }
  };
  static auto sMember = &SelfCounter::CountArgs;
  mManager->BeginClass("_Probe", &NewProbe);
  mManager->AddMethod("countArgs", &sMember, Qarno::ScriptMethodThunkOf(sMember), false);
  mManager->EndClass();
  // Lua passes two values here, the object and 5, but the object is not counted.
  EXPECT_EQ(RunNumber(L"return probe:countArgs(5)"), 1.0);
}

// Reads its text, runs a script that calls another member with a text of
// its own, and checks that its text survived.
struct Nester : Probe {
  bool Nest(StringPtr text) {
    // Copies the text before the inner call, so that a text which arrived wrong can be told from
    // one overwritten later.
    std::wstring before = text.GetData();
    // The inner call converts a longer text while this one is still running. If both shared a
    // buffer, text would now read as the inner words.
    Manager()->RunText(L"probe:setTitle('the inner text, longer than the outer')", L"=inner", 0);
    return before == L"outer" && std::wstring(text.GetData()) == L"outer";
  }
};

TEST_F(Thunks, NestedCallsEachKeepTheirOwnTextBuffers) {
  Probe* probe = Global("probe");
  static auto sMember = &Nester::Nest;
  mManager->BeginClass("_Probe", &NewProbe);
  mManager->AddMethod("nest", &sMember, Qarno::ScriptMethodThunkOf(sMember), false);
  mManager->EndClass();
  EXPECT_EQ(RunText(L"return tostring(probe:nest('outer'))"), L"true") << LastError();
  EXPECT_EQ(probe->mRecord, L"ptr:'the inner text, longer than the outer'");
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);
}

TEST_F(Thunks, ATextConversionThatCallsNativeCodeKeepsItsBuffer) {
  Probe* probe = Global("probe");
  // A second object keeps the nested call's record apart from the outer one's.
  Probe* other = Global("other");
  // Two text parameters have to hold two buffers at the same time, which one parameter would not
  // test.
  AddToProbe("two", [](const char* n) { AddMember<&Probe::Take<void, StringPtr, StringPtr>>(n); });
  // Two pooled buffers exist from here on.
  Run(L"probe:two('a', 'b')");
  // The first argument's __tostring runs a native call of its own.
  Run(L"local t = setmetatable({}, {__tostring = function() other:setTitle('nested') return 'first' end})\n"
      L"probe:two(t, 'second')");
  EXPECT_TRUE(LastError().empty()) << LastError();
  EXPECT_EQ(other->mRecord, L"ptr:'nested'");
  // The nested call runs while the first argument is still being converted. A buffer not yet
  // marked as taken would be handed to it, and 'nested' could end up in one of these texts.
  EXPECT_EQ(probe->mRecord, L"ptr:'first' ptr:'second'");

  // A conversion that raises gives its buffer back: later calls still
  // find two distinct buffers for two texts.
  Run(L"local t = setmetatable({}, {__tostring = function() error('no text') end})\n"
      L"for i = 1, 3 do pcall(probe.two, probe, t, 'x') end\nprobe:two('third', 'fourth')");
  // If an abandoned conversion left the pool in disorder, both parameters could get the same
  // buffer and show the same text.
  EXPECT_EQ(probe->mRecord, L"ptr:'third' ptr:'fourth'");
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);
}

TEST_F(Thunks, APendingCallErrorFailsTheCallAfterTheMemberRan) {
  Global("probe");
  EXPECT_EQ(RunText(L"local ok, message = pcall(probe.fail, probe)\nreturn message"), L"probe failed");
  // An error leaves the call without an ordinary return, so zero shows that the frame is closed on
  // that path too.
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);
}

}  // namespace
}  // namespace ProbeTest
