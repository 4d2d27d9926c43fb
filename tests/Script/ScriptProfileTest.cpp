// The script manager's call profile and allocation report: report texts,
// both sort orders and the cap of 100 lines, counts reset by a report, the
// slow-call threshold, frames that stay paired with the calls across tail
// calls, errors caught in scripts and errors that end a protected run, and
// allocations recorded by script source line.
//
// Time is a test clock: the script calls tick(ms) to let that many
// milliseconds pass, so every duration in a report is exact.
#include <gtest/gtest.h>

#include <windows.h>

#include <lua.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "Support/LogCapture.h"
#include "Platform/System.h"
#include "Script/LuaScriptManager.h"
#include "Script/ScriptMethodThunkBody.h"
#include "Script/ScriptObject.h"

using Qarno::LuaScriptManager;
using Qarno::_qword;

namespace {

_qword sNow = 0;
_qword TestClock() { return sNow; }

_qword TicksOf(double ms) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  return (_qword) std::llround(ms * (double) frequency.QuadPart / 1000.0);
}

int Tick(lua_State* L) {
  sNow += TicksOf(lua_tonumber(L, 1));
  return 0;
}

LuaScriptManager* Manager() { return static_cast<LuaScriptManager*>(Qarno::GetEngine()->mScriptManager); }

// Open profile frames and markers, as seen from inside a script.
int Depth(lua_State* L) {
  lua_pushinteger(L, (int) Manager()->GetProfileDepth());
  return 1;
}

// Stand-ins for native members: their keys, and functions that time
// themselves the way the call thunks do.
void ResizeMember() {}
void FailMember() {}

int NativeResize(lua_State* L) {
  Manager()->ProfileEnter((const void*) &ResizeMember);
  sNow += TicksOf(lua_tonumber(L, 1));
  Manager()->ProfileLeave();
  return 0;
}

int NativeFail(lua_State* L) {
  Manager()->ProfileEnter((const void*) &FailMember);
  lua_pushstring(L, "member failed");
  return lua_error(L);  // leaves its frame open, as a raising member does
}

// A script class with one member timed by its real call thunk.
class Launcher : public Qarno::ScriptObject {
 public:
  Launcher() { Manager()->BindObject("_Launcher", this, false); }
  void resize(int ms, int, int, int, Qarno::_dword) { sNow += TicksOf(ms); }
  // Fails its call the way a failed nested run does.
  void fail() { Manager()->SetCallError(L"member failed"); }

  static int New(lua_State*) {
    Manager()->GetCallee((const void*) &New, 0, 0, 0);
    Qarno::Variable object(L"", Qarno::Variable::_TYPE_OBJECT);
    object.GetValue().mObject = static_cast<Qarno::ScriptObject*>(new Launcher());
    return Manager()->ReturnVariable(object);
  }
  static void Register() {
    auto resize = &Launcher::resize;
    Manager()->BeginClass("_Launcher", &New);
    Manager()->AddMethod("resize", &resize, Qarno::ScriptMethodThunkOf(resize), false);
    auto fail = &Launcher::fail;
    Manager()->AddMethod("fail", &fail, Qarno::ScriptMethodThunkOf(fail), false);
    Manager()->EndClass();
  }
};

class ScriptProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    sNow = 1000000;
    LuaScriptManager::SetProfileClock(&TestClock);
    mManager = new LuaScriptManager();
    L = mManager->GetLuaState();
    lua_register(L, "tick", &Tick);
    lua_register(L, "depth", &Depth);
    lua_register(L, "resize", &NativeResize);
    lua_register(L, "fail", &NativeFail);
  }
  void TearDown() override {
    if (mManager != nullptr) mManager->Release();
    LuaScriptManager::SetProfileClock(nullptr);
    EXPECT_EQ(lj_alloc_hook, nullptr);
  }

  void Run(const std::wstring& text, const wchar_t* chunk = L"@test.lua") {
    mManager->RunText(text.c_str(), chunk, 0);
  }
  int Global(const char* name) {
    lua_getglobal(L, name);
    int value = (int) lua_tointeger(L, -1);
    lua_pop(L, 1);
    return value;
  }
  // The lines of the trace log from the first one equal to `first`.
  std::vector<std::wstring> LinesFrom(const std::wstring& first) {
    std::vector<std::wstring> out;
    bool in = false;
    for (const std::wstring& line : mLog.trace.lines) {
      if (line == first) in = true;
      if (in) out.push_back(line);
    }
    return out;
  }
  // The entry lines of one order of the last profile report.
  std::vector<std::wstring> Section(const std::wstring& heading) {
    std::vector<std::wstring> out;
    std::vector<std::wstring> lines = LinesFrom(heading);
    for (size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) out.push_back(lines[i]);
    return out;
  }

  QarnoTest::LogCapture mLog;
  LuaScriptManager* mManager = nullptr;
  lua_State* L = nullptr;
};

const wchar_t* const _TOTAL = L"[LS] Order by total call cost (ms)";
const wchar_t* const _AVERAGE = L"[LS] Order by avg call cost (ms)";

TEST_F(ScriptProfile, ReportNamesLuaAndNativeRecordsWithTheirPlacesInBothOrders) {
  mManager->EnableProfile(true);
  EXPECT_TRUE(mManager->IsProfiling());
  mManager->AddNativeProfile((const void*) &ResizeMember, "resize");
  // Twelve lines, so that `layout` is defined on line 12.
  std::wstring text;
  for (int i = 1; i < 12; ++i) text += L"-- line " + std::to_wstring(i) + L"\n";
  text += L"function layout(ms) tick(ms) end\n";
  text += L"layout(1) layout(5) resize(9) function quick() end quick()\n";
  Run(text, L"@launcher.lua");
  mLog.trace.lines.clear();
  mManager->DumpProfile();

  EXPECT_EQ(mLog.trace.lines.front(), L"[LS] Dump lua profile Begin");
  EXPECT_EQ(mLog.trace.lines[1], L"");
  EXPECT_EQ(mLog.trace.lines[2], _TOTAL);
  EXPECT_EQ(Section(_TOTAL),
            (std::vector<std::wstring>{
                L"  [C], resize, (), called 1 time(s), total call cost 9.00 ms",
                L"  [Lua], layout, (@launcher.lua:12), called 2 time(s), total call cost 6.00 ms",
                L"  [Lua], quick, (@launcher.lua:13), called 1 time(s), total call cost 0.00 ms",
            }));
  EXPECT_EQ(Section(_AVERAGE),
            (std::vector<std::wstring>{
                L"  [C], resize, (Unknown), called 1 time(s), avg call cost 9.00 ms",
                L"  [Lua], layout, (@launcher.lua:12), called 2 time(s), avg call cost 3.00 ms",
                L"  [Lua], quick, (@launcher.lua:13), called 1 time(s), avg call cost 0.00 ms",
            }));
  EXPECT_EQ(mLog.trace.lines.back(), L"[LS] Dump lua profile finished");
  EXPECT_EQ(mLog.trace.lines[mLog.trace.lines.size() - 2], L"");
  EXPECT_EQ(mManager->GetProfileDepth(), 0u);
}

TEST_F(ScriptProfile, NativeMembersAreTimedThroughTheirThunksUnderTheirClassName) {
  mManager->EnableProfile(true);
  Launcher::Register();
  Run(L"_launcher = _Launcher.new()\n_launcher:resize(3, 0, 0, 0, 0):resize(5, 0, 0, 0, 0)\n");
  EXPECT_EQ(std::wstring(mManager->GetLastError().GetData()), L"");
  EXPECT_EQ(mManager->GetProfileDepth(), 0u);
  mLog.trace.lines.clear();
  mManager->DumpProfile();
  EXPECT_EQ(Section(_TOTAL), std::vector<std::wstring>{
                                 L"  [C], _Launcher.resize, (), called 2 time(s), total call cost 8.00 ms"});
  EXPECT_EQ(Section(_AVERAGE), std::vector<std::wstring>{
                                   L"  [C], _Launcher.resize, (Unknown), called 2 time(s), avg call cost 4.00 ms"});
}

TEST_F(ScriptProfile, AMemberThatFailsItsCallLeavesTheProfileStackAsBeforeTheRun) {
  mManager->EnableProfile(true);
  Launcher::Register();
  Run(L"_launcher = _Launcher.new()\nfunction viaScript() _launcher:fail() end\n");
  EXPECT_EQ(mManager->GetProfileDepth(), 0u);
  Run(L"viaScript()\n");
  EXPECT_NE(std::wstring(mManager->GetLastError().GetData()).find(L"member failed"), std::wstring::npos);
  EXPECT_EQ(mManager->GetProfileDepth(), 0u);
  // Caught inside the script: the frames end with the call that caught it.
  Run(L"for i = 1, 10 do pcall(viaScript) end\nafter = depth()\n");
  EXPECT_EQ(Global("after"), 2);
  mLog.trace.lines.clear();
  mManager->DumpProfile();
  EXPECT_EQ(Section(_TOTAL),
            (std::vector<std::wstring>{L"  [C], _Launcher.fail, (), called 11 time(s), total call cost 0.00 ms",
                                       L"  [Lua], viaScript, (@test.lua:2), called 11 time(s), total call cost 0.00 ms"}));
  for (const std::wstring& line : mLog.error.lines) EXPECT_EQ(line.find(L"Assertion Failed"), std::wstring::npos);
}

TEST_F(ScriptProfile, CoroutinesKeepTheFramesPaired) {
  mManager->EnableProfile(true);
  Run(LR"(
function step(n) tick(1) coroutine.yield(n) tick(1) end
function body() for i = 1, 3 do step(i) end end
local co = coroutine.create(body)
function resume() tick(1) return coroutine.resume(co) end
for i = 1, 4 do resume() end
inside = depth()
)");
  EXPECT_EQ(mManager->GetProfileDepth(), 0u);
  EXPECT_EQ(Global("inside"), 2);
  EXPECT_TRUE(mLog.error.lines.empty());  // no assertion: every close met its own frame
  mLog.trace.lines.clear();
  mManager->DumpProfile();
  std::vector<std::wstring> total = Section(_TOTAL);
  // `step` spans its yield (1 + 1 ms of the next resume + 1); `resume`
  // ends where it tail-calls coroutine.resume; `body`, started by the
  // runtime, has no name.
  EXPECT_EQ(total, (std::vector<std::wstring>{
                       L"  [Lua], step, (@test.lua:2), called 3 time(s), total call cost 9.00 ms",
                       L"  [Lua], resume, (@test.lua:5), called 4 time(s), total call cost 4.00 ms"}));
}

TEST_F(ScriptProfile, OrdersByTotalAndByAverageKeepCreationOrderOnTiesAndCapAtOneHundred) {
  mManager->EnableProfile(true);
  // f1..f150, defined on lines 1..150: f<i> costs 30 ms when i is a
  // multiple of 3, else i % 7 ms. f1 is called four times: total 4 ms,
  // average 1 ms.
  std::wstring text, calls;
  for (int i = 1; i <= 150; ++i) {
    text += L"function f" + std::to_wstring(i) + L"() tick(" + std::to_wstring(i % 3 == 0 ? 30 : i % 7) + L") end\n";
    calls += L"f" + std::to_wstring(i) + L"() ";
  }
  text += calls + L"\nf1() f1() f1()\n";
  Run(text);
  mLog.trace.lines.clear();
  mManager->DumpProfile();

  std::vector<std::wstring> total = Section(_TOTAL), average = Section(_AVERAGE);
  ASSERT_EQ(total.size(), 101u);
  ASSERT_EQ(average.size(), 101u);
  EXPECT_EQ(total.back(), L"  50 more ...");
  EXPECT_EQ(average.back(), L"  50 more ...");
  // Totals of 30 ms come first, in creation order (f3, f6, ...).
  EXPECT_EQ(total[0], L"  [Lua], f3, (@test.lua:3), called 1 time(s), total call cost 30.00 ms");
  EXPECT_EQ(total[1], L"  [Lua], f6, (@test.lua:6), called 1 time(s), total call cost 30.00 ms");
  EXPECT_EQ(total[49], L"  [Lua], f150, (@test.lua:150), called 1 time(s), total call cost 30.00 ms");
  // Then the fourteen of 6 ms, from f13.
  EXPECT_EQ(total[50], L"  [Lua], f13, (@test.lua:13), called 1 time(s), total call cost 6.00 ms");
  EXPECT_EQ(average[0], L"  [Lua], f3, (@test.lua:3), called 1 time(s), avg call cost 30.00 ms");
  auto position = [](const std::vector<std::wstring>& lines, const std::wstring& name) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(L", " + name + L", ") != std::wstring::npos) return (int) i;
    return -1;
  };
  // f1 ties with the 4 ms functions on total and, made first, leads them;
  // on its 1 ms average it falls below the first 100.
  EXPECT_EQ(position(total, L"f1"), 78);
  EXPECT_EQ(total[78], L"  [Lua], f1, (@test.lua:1), called 4 time(s), total call cost 4.00 ms");
  EXPECT_EQ(position(total, L"f4"), 79);
  EXPECT_EQ(position(average, L"f1"), -1);
}

TEST_F(ScriptProfile, AReportResetsTheCountsSoTheNextListsOnlyLaterCalls) {
  mManager->EnableProfile(true);
  Run(L"function a() tick(2) end\nfunction b() tick(3) end\na() b()\n");
  mManager->DumpProfile();
  Run(L"b() b()\n", L"@again.lua");
  mLog.trace.lines.clear();
  mManager->DumpProfile();
  EXPECT_EQ(Section(_TOTAL),
            std::vector<std::wstring>{L"  [Lua], b, (@test.lua:2), called 2 time(s), total call cost 6.00 ms"});
  mLog.trace.lines.clear();
  mManager->DumpProfile();
  EXPECT_TRUE(Section(_TOTAL).empty());
  EXPECT_EQ(mLog.trace.lines.size(), 7u);  // begin, blank, heading, blank, heading, blank, finished

  // Switched off: no hook, no report, later calls are not counted.
  mManager->EnableProfile(false);
  EXPECT_FALSE(mManager->IsProfiling());
  Run(L"b()\n");
  mLog.trace.lines.clear();
  mManager->DumpProfile();
  EXPECT_TRUE(mLog.trace.lines.empty());
  mManager->EnableProfile(true);
  mManager->DumpProfile();
  EXPECT_TRUE(Section(_TOTAL).empty());
}

TEST_F(ScriptProfile, SlowCallLinesOnlyAboveAPositiveThreshold) {
  mManager->EnableProfile(true);
  EXPECT_EQ(mManager->GetSlowCallThreshold(), -1);
  ASSERT_EQ(Qarno::Platform::GetElapsedMs(0, TicksOf(50.0)), 50.0);
  ASSERT_GT(Qarno::Platform::GetElapsedMs(0, TicksOf(50.1)), 50.0);
  mManager->AddNativeProfile((const void*) &ResizeMember, "resize");
  Run(L"function slow(ms) tick(ms) end\n");

  struct Case {
    int threshold;
    double ms;
    bool written;
  } cases[] = {{50, 50.0, false}, {50, 50.1, true}, {0, 500.0, false}, {-1, 500.0, false}};
  for (const Case& c : cases) {
    mManager->SetSlowCallThreshold(c.threshold);
    EXPECT_EQ(mManager->GetSlowCallThreshold(), c.threshold);
    mLog.trace.lines.clear();
    Run(L"slow(" + std::to_wstring(c.ms) + L")\n", L"@slow.lua");
    if (!c.written) {
      EXPECT_TRUE(mLog.trace.lines.empty()) << c.threshold << " " << c.ms;
      continue;
    }
    // The call, then the chunk that made it (unnamed, defined on line 0).
    EXPECT_EQ(mLog.trace.lines, (std::vector<std::wstring>{L"[LS] Cost too much time, threshold is 50 ms", L"",
                                                           L"  [Lua], slow, (@test.lua:1), cost 50.10 ms", L"",
                                                           L"[LS] Cost too much time, threshold is 50 ms", L"",
                                                           L"  [Lua], , (@slow.lua:0), cost 50.10 ms", L""}));
  }
  // A native record has no place.
  mManager->SetSlowCallThreshold(5);
  mLog.trace.lines.clear();
  Run(L"resize(7)\n");
  ASSERT_GE(mLog.trace.lines.size(), 4u);
  EXPECT_EQ(std::vector<std::wstring>(mLog.trace.lines.begin(), mLog.trace.lines.begin() + 4),
            (std::vector<std::wstring>{L"[LS] Cost too much time, threshold is 5 ms", L"",
                                       L"  [C], resize, (), cost 7.00 ms", L""}));
}

TEST_F(ScriptProfile, TailCallsAndCaughtErrorsLeaveNoFrameOpen) {
  mManager->EnableProfile(true);
  Run(LR"(
function leaf() tick(3) end
function middle() tick(2) return leaf() end
function top() tick(1) return middle() end
function boom() tick(1) error("boom") end
function guarded() pcall(boom) end
function nativeTail() return resize(4) end
base = depth()
for i = 1, 100 do top() guarded() nativeTail() end
after = depth()
)");
  // The marker of the run and the chunk's own frame, nothing else.
  EXPECT_EQ(Global("base"), 2);
  EXPECT_EQ(Global("after"), 2);
  EXPECT_EQ(mManager->GetProfileDepth(), 0u);

  mLog.trace.lines.clear();
  mManager->DumpProfile();
  // A frame replaced by a tail call ends there: `top` and `middle` do not
  // include the time of the functions they tail-called, and those keep
  // their own names. `boom`, called by pcall, has no name and is left out.
  std::vector<std::wstring> total = Section(_TOTAL);
  std::vector<std::wstring> expected = {
      L"  [Lua], leaf, (@test.lua:2), called 100 time(s), total call cost 300.00 ms",
      L"  [Lua], middle, (@test.lua:3), called 100 time(s), total call cost 200.00 ms",
      L"  [Lua], top, (@test.lua:4), called 100 time(s), total call cost 100.00 ms",
      L"  [Lua], guarded, (@test.lua:6), called 100 time(s), total call cost 100.00 ms",
      L"  [Lua], nativeTail, (@test.lua:7), called 100 time(s), total call cost 0.00 ms",
  };
  EXPECT_EQ(total, expected);
}

TEST_F(ScriptProfile, AFailedRunClosesTheFramesItLeftOpen) {
  mManager->EnableProfile(true);
  mManager->AddNativeProfile((const void*) &FailMember, "fail");
  Run(L"function outer() fail() end\n");
  EXPECT_EQ(mManager->GetProfileDepth(), 0u);
  Run(L"outer()\n");
  EXPECT_NE(std::wstring(mManager->GetLastError().GetData()).find(L"member failed"), std::wstring::npos);
  EXPECT_EQ(mManager->GetProfileDepth(), 0u);
  mLog.trace.lines.clear();
  mManager->DumpProfile();
  EXPECT_EQ(Section(_TOTAL),
            (std::vector<std::wstring>{L"  [C], fail, (), called 1 time(s), total call cost 0.00 ms",
                                       L"  [Lua], outer, (@test.lua:1), called 1 time(s), total call cost 0.00 ms"}));
}

TEST_F(ScriptProfile, NativeCallsStayPairedWithOrWithoutARecordAndAnEmptyStackIsReported) {
  mManager->EnableProfile(true);
  // No record: timed under an unnamed one, left out of the report.
  mManager->ProfileEnter((const void*) &ResizeMember);
  EXPECT_EQ(mManager->GetProfileDepth(), 1u);
  mManager->ProfileLeave();
  EXPECT_EQ(mManager->GetProfileDepth(), 0u);

  mLog.error.lines.clear();
  mManager->ProfileLeave();
  ASSERT_EQ(mLog.error.lines.size(), 1u);
  EXPECT_NE(mLog.error.lines[0].find(L"\r\nAssertion Failed : mProfStack.Length( ) > 0\r\n"), std::wstring::npos);

  // Nothing is timed while profiling is off.
  mManager->EnableProfile(false);
  mManager->ProfileEnter((const void*) &ResizeMember);
  EXPECT_EQ(mManager->GetProfileDepth(), 0u);
  mManager->ProfileLeave();
  mLog.trace.lines.clear();
  mManager->EnableProfile(true);
  mManager->DumpProfile();
  EXPECT_TRUE(Section(_TOTAL).empty());
}

TEST_F(ScriptProfile, TheManagerWritesTheReportWhenDestroyedWhileProfiling) {
  mManager->EnableProfile(true);
  Run(L"function last() tick(1) end last()\n");
  mLog.trace.lines.clear();
  mManager->Release();
  mManager = nullptr;
  EXPECT_EQ(Section(_TOTAL),
            std::vector<std::wstring>{L"  [Lua], last, (@test.lua:1), called 1 time(s), total call cost 1.00 ms"});
}

// ---- allocations ------------------------------------------------------------------------

struct AllocLine {
  std::wstring key;
  int total, count, average;
};

std::vector<AllocLine> AllocLines(const std::vector<std::wstring>& lines, bool& framed) {
  std::vector<AllocLine> out;
  framed = lines.size() >= 3 && lines[0] == L"[LS] Dump Lua Alloc Begin" &&
           lines[1] == L"[LS] Order by total alloc size (byte)" && lines.back() == L"[LS] Dump Lua Alloc End";
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    const std::wstring& line = lines[i];
    size_t tab = line.find(L"\t\t");
    AllocLine entry;
    entry.key = line.substr(0, tab);
    if (tab == std::wstring::npos || swscanf(line.c_str() + tab + 2, L"%d\t%d\t%d", &entry.total, &entry.count,
                                             &entry.average) != 3) {
      ADD_FAILURE() << "not an allocation line";
      continue;
    }
    out.push_back(entry);
  }
  return out;
}

TEST_F(ScriptProfile, AllocationReportListsPlacesAtOrAboveTheThresholdLargestFirst) {
  mManager->AllocReport(1000);
  EXPECT_NE(lj_alloc_hook, nullptr);
  Run(LR"(local function build()
  local t = {}
  for i = 1, 4000 do t[i] = i end
  return t
end
keep = build()
local small = {1}
)",
      L"@alloc.lua");
  mLog.trace.lines.clear();
  mManager->AllocReport(0);
  EXPECT_EQ(lj_alloc_hook, nullptr);

  bool framed = false;
  std::vector<AllocLine> lines = AllocLines(mLog.trace.lines, framed);
  EXPECT_TRUE(framed);
  bool grown = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_GE(lines[i].total, 1000) << lines[i].key;
    EXPECT_EQ(lines[i].average, lines[i].total / lines[i].count) << lines[i].key;
    if (i > 0) {
      EXPECT_GE(lines[i - 1].total, lines[i].total);
    }
    if (lines[i].key == L"alloc.lua:3:build") {
      grown = true;
      EXPECT_GE(lines[i].total, 4000 * 8);  // the array part of 4000 slots
      EXPECT_GT(lines[i].count, 1);
    }
    EXPECT_NE(lines[i].key, L"alloc.lua:7:");  // a small table stays below the threshold
  }
  EXPECT_TRUE(grown);

  // Recording ended with the report: a second stop lists nothing.
  Run(L"more = {} for i = 1, 4000 do more[i] = i end\n", L"@alloc.lua");
  mLog.trace.lines.clear();
  mManager->AllocReport(-5);
  EXPECT_EQ(mLog.trace.lines, (std::vector<std::wstring>{L"[LS] Dump Lua Alloc Begin",
                                                         L"[LS] Order by total alloc size (byte)",
                                                         L"[LS] Dump Lua Alloc End"}));
}

TEST_F(ScriptProfile, AManagerDestroyedWhileRecordingTakesItsHookAway) {
  mManager->AllocReport(1);
  Run(L"x = {}\n");
  mManager->Release();
  mManager = nullptr;
  EXPECT_EQ(lj_alloc_hook, nullptr);  // checked again by TearDown
}

}  // namespace
