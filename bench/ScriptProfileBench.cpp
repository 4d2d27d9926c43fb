// The cost of the script manager's diagnostics: one script workload (Lua
// calls, a tail call, native calls timed the way the call thunks time them,
// table growth) run with profiling and allocation recording off, with the
// call profile on, and with the allocation report recording. Prints
// "<name> <seconds>" lines; run-bench.sh shows each against the plain run.
#include <lua.hpp>
#include <stdio.h>

#include "BenchTimer.h"
#include "Common/Engine.h"
#include "Script/LuaScriptManager.h"

namespace {

void Member() {}

int Native(lua_State*) {
  Qarno::IScriptManager* m = Qarno::GetEngine()->mScriptManager;
  m->ProfileEnter((const void*) &Member);
  m->ProfileLeave();
  return 0;
}

const wchar_t* const _WORKLOAD =
    L"local function leaf(x) return x + 1 end\n"
    L"local function tail(x) return leaf(x) end\n"
    L"local n = 0\n"
    L"for i = 1, 1000000 do n = tail(n) native() end\n"
    L"for r = 1, 20 do local t = {} for i = 1, 5000 do t[i] = i end end\n";

double Run(int mode) {
  Qarno::LuaScriptManager* manager = new Qarno::LuaScriptManager();
  lua_register(manager->GetLuaState(), "native", &Native);
  if (mode == 1) manager->EnableProfile(true);
  manager->AddNativeProfile((const void*) &Member, "member");
  if (mode == 2) manager->AllocReport(1 << 30);  // records, lists nothing
  Qarno::GetEngine()->mTraceSink = [](const wchar_t*, Qarno::_dword, bool) {};
  BenchTimer timer;
  manager->RunText(_WORKLOAD, L"@bench.lua", 0);
  double seconds = timer.Seconds();
  if (mode == 1) manager->EnableProfile(false);
  if (mode == 2) manager->AllocReport(0);
  manager->Release();
  return seconds;
}

double Best(int mode) {
  double best = 0;
  for (int pass = 0; pass < 3; ++pass) {
    double s = Run(mode);
    if (pass == 0 || s < best) best = s;
  }
  return best;
}

}  // namespace

int main() {
  printf("profile_off_seconds %.6f\n", Best(0));
  printf("profile_on_seconds %.6f\n", Best(1));
  printf("alloc_report_seconds %.6f\n", Best(2));
  return 0;
}
