// A launcher script of 500 `_launcher` calls (bench/LauncherCalls.lua:
// field reads and writes and method calls mixed, no windows) through the
// script classes, against bare lua_CFunctions that make the same writes to
// the settings singleton, in one state and one run. Each figure is the
// best of nine passes of 200 runs of the script, the two sides interleaved
// and taking turns at going first. Prints nanoseconds per call.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <lua.hpp>

#include "BenchTimer.h"
#include "Common/Buffer.h"
#include "Common/StringEncoding.h"
#include "Launcher/Script/QarnoLauncher.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Script/QarnoLauncherButton.h"
#include "Script/LuaScriptManager.h"

using namespace Qarno;

// Not counted at run time: it only divides the measured time, so it has to change along with the
// number of calls in the script.
static const int _CALLS_PER_RUN = 500;
static const int _RUNS_PER_PASS = 200;

// ---- the bare peer: the same writes, straight from the Lua stack --------------------------

static wchar_t sText[8][1024];

// Converts argument `index` to UTF-16 in buffer `slot`; a missing or non-text argument gives an
// empty string. The result lasts until the same slot is used again, so a caller holding several
// texts at once needs a slot for each.
static const wchar_t* Text(lua_State* L, int index, int slot) {
  size_t length = 0;
  const char* text = index <= lua_gettop(L) ? lua_tolstring(L, index, &length) : nullptr;
  StringEncoding::UTF8ToUTF16(sText[slot], 1024, text != nullptr ? text : "", (int) length);
  return sText[slot];
}

// A missing argument reads as 0, as does one that Lua cannot convert to a number.
static int Int(lua_State* L, int index) { return index <= lua_gettop(L) ? (int) lua_tointeger(L, index) : 0; }

static void Flag(_dword bit, bool on) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  app->mWindowFlags = on ? (app->mWindowFlags | bit) : (app->mWindowFlags & ~bit);
}

// Called with a colon, so index 1 is the receiver and the arguments start at 2. Cutting the stack
// to 1 and returning it hands the receiver back, which lets calls be chained. An empty address
// keeps the old one.
static int BareSetExitURL(lua_State* L) {
  const wchar_t* url = Text(L, 2, 0);
  if (url[0] != 0) QarnoLauncherApp::sSingleton->mExitURL = url;
  lua_settop(L, 1);
  return 1;
}

// Unlike the exit address, nothing is kept here: arguments left out overwrite their fields with 0
// or empty text.
static int BareSetIMParams(lua_State* L) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  app->mIMX = Int(L, 2);
  app->mIMY = Int(L, 3);
  app->mIMWidth = Int(L, 4);
  app->mIMHeight = Int(L, 5);
  app->mIMCaptionColor = (_dword) Int(L, 6);
  app->mIMCaptionTextColor = (_dword) Int(L, 7);
  app->mIMCaptionFont = Text(L, 8, 0);
  app->mIMCaptionSuffix = Text(L, 9, 1);
  lua_settop(L, 1);
  return 1;
}

static int BareEnableMaxButton(lua_State* L) {
  Flag(QarnoLauncherApp::_WF_MAX_BUTTON, lua_toboolean(L, 2) != 0);
  lua_settop(L, 1);
  return 1;
}

static int BareCopyTo(lua_State* L) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  app->mUpgradeMode = QarnoLauncherApp::_UPGRADE_COPY;
  app->mUpgradePath = Text(L, 2, 0);
  app->mUpgradePath.TrimLeftChar(L' ').TrimRightChar(L' ');
  lua_settop(L, 1);
  return 1;
}

static int BareSetPrompts(lua_State* L) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  // In argument order: Lua index 2 goes to the first field, index 5 to the last. An empty or
  // missing text leaves its field as it was.
  String* fields[] = {&app->mExitPrompt, &app->mVipLineText, &app->mBossKeyPrompt, &app->mSameServerPrompt};
  for (int i = 0; i < 4; ++i) {
    const wchar_t* text = Text(L, i + 2, i);
    if (text[0] != 0) *fields[i] = text;
  }
  lua_settop(L, 1);
  return 1;
}

static char sResult[1024];

// Lua comes here only for keys that are not raw fields of the table, so method look-ups bypass it.
// An unknown key returns no value, which the script sees as nil.
static int BareIndex(lua_State* L) {
  const char* key = lua_tostring(L, 2);
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (key != nullptr && strcmp(key, "width") == 0) {
    lua_pushinteger(L, app->mWidth);
    return 1;
  }
  if (key != nullptr && strcmp(key, "appName") == 0) {
    _dword produced = 0;
    StringEncoding::UTF16ToUTF8(sResult, 1024, app->mAppName.GetData(), -1, &produced);
    lua_pushlstring(L, sResult, produced);
    return 1;
  }
  return 0;
}

// Nothing is ever stored in the table itself, so every assignment to these keys reaches this
// function again instead of just the first. Unknown keys are dropped.
static int BareNewIndex(lua_State* L) {
  const char* key = lua_tostring(L, 2);
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (key == nullptr) return 0;
  if (strcmp(key, "width") == 0) {
    app->mWidth = Int(L, 3);
  } else if (strcmp(key, "title") == 0) {
    app->mTitle = Text(L, 3, 0);
  } else if (strcmp(key, "resizable") == 0) {
    // The flag has the opposite sense to the key: resizable = true clears the fixed-size bit,
    // false sets it.
    Flag(QarnoLauncherApp::_WF_FIXED_SIZE, lua_toboolean(L, 3) == 0);
  }
  return 0;
}

// The peer: its methods as raw fields (the quickest look-up), its fields
// through index and assignment functions.
static void MakeBarePeer(lua_State* L) {
  lua_newtable(L);
  const luaL_Reg methods[] = {{"setExitURL", &BareSetExitURL},
                              {"setIMParams", &BareSetIMParams},
                              {"enableMaxButton", &BareEnableMaxButton},
                              {"copyTo", &BareCopyTo},
                              {"setPrompts", &BareSetPrompts}};
  for (const luaL_Reg& m : methods) {
    lua_pushcfunction(L, m.func);
    lua_setfield(L, -2, m.name);
  }
  lua_newtable(L);
  lua_pushcfunction(L, &BareIndex);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, &BareNewIndex);
  lua_setfield(L, -2, "__newindex");
  // Pops the second table and makes it the metatable of the first, which is then on top for
  // lua_setglobal.
  lua_setmetatable(L, -2);
  lua_setglobal(L, "bare");
}

// ---- timing ---------------------------------------------------------------------------------

static double Pass(LuaScriptManager* m, int chunk, const char* target) {
  lua_State* L = m->GetLuaState();
  // The script works on the global `target`, so one compiled chunk serves both sides and only this
  // binding differs. It is done before the timer starts.
  lua_getglobal(L, target);
  lua_setglobal(L, "target");
  BenchTimer timer;
  for (int run = 0; run < _RUNS_PER_PASS; ++run) m->CallFunction(nullptr, (_dword) chunk);
  return timer.Seconds();
}

// Appends the file to `bytes` in blocks of up to 4096 bytes. Only a failed open gives false; an
// empty file counts as read.
static bool ReadScript(const char* path, Buffer& bytes) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return false;
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof(block), f)) > 0) bytes.Append(block, (_dword) got);
  fclose(f);
  return true;
}

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "LauncherCalls.lua";
  // The bare functions write through sSingleton without a null check, while the comparison below
  // reads `app`, so both must be the same object.
  QarnoLauncherApp app;
  app.mAppName = L"qarnogame";
  LuaScriptManager* manager = new LuaScriptManager();
  QarnoLauncher::RegisterClass(manager);
  QarnoLauncherButton::RegisterClass(manager);
  manager->CreateGlobalInstance(QarnoLauncher::_GLOBAL_NAME, QarnoLauncher::_CLASS_NAME);
  MakeBarePeer(manager->GetLuaState());

  Buffer script;
  if (!ReadScript(path, script)) {
    fprintf(stderr, "cannot read %s\n", path);
    return 2;
  }
  int chunk = manager->CompileBuffer(script);
  // Zero means the script did not compile; any other value is the handle that Pass gives to
  // CallFunction.
  if (chunk == 0) {
    fwprintf(stderr, L"%ls\n", manager->GetLastError().GetData());
    return 2;
  }
  // Warm both sides up, and check that they leave the same settings.
  Pass(manager, chunk, "_launcher");
  String launcherState = app.mUpgradePath + app.mExitURL + app.mIMCaptionSuffix;
  _dword launcherFlags = app.mWindowFlags;
  // The flags start from a fixed value here, so that the bare pass has to bring about the final
  // bits itself and does not inherit them from the launcher pass.
  app.mWindowFlags = 0x71;
  Pass(manager, chunk, "bare");
  bool same = launcherState == app.mUpgradePath + app.mExitURL + app.mIMCaptionSuffix &&
              launcherFlags == app.mWindowFlags;

  double best = 1e9, bestBare = 1e9;
  for (int pass = 0; pass < 9; ++pass) {
    double t, b;
    // Even passes run the launcher first, odd ones the bare peer: five and four of the nine.
    if (pass % 2 == 0) {
      t = Pass(manager, chunk, "_launcher");
      b = Pass(manager, chunk, "bare");
    } else {
      b = Pass(manager, chunk, "bare");
      t = Pass(manager, chunk, "_launcher");
    }
    if (t < best) best = t;
    if (b < bestBare) bestBare = b;
  }
  // 500 calls times 200 runs is 100,000 calls a pass, so a best pass of 0.05 s prints as 500.0 ns
  // per call.
  double calls = double(_CALLS_PER_RUN) * _RUNS_PER_PASS;
  printf("launcher_calls_per_run %d\n", _CALLS_PER_RUN);
  printf("launcher_call_ns %.1f\n", best / calls * 1e9);
  printf("launcher_bare_call_ns %.1f\n", bestBare / calls * 1e9);
  printf("launcher_same_settings %d\n", same ? 1 : 0);
  manager->Release();
  // Differing settings mean the two sides did not do the same work; the figures are still printed,
  // but the exit code is 1.
  return same ? 0 : 1;
}
