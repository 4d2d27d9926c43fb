// 10^6 script calls through the call thunks against bare lua_CFunctions
// that do the same conversions and call the same members, in one state:
//   move(int, int)      a void method with two integers (answers the object)
//   setText(StringPtr)  a void method with a 20-character text
//   name()              a String getter method
//   obj.width           a property read through the class's index handler
// Also counts heap allocations per call (operator new and the process
// heap, the engine String's allocator) on both sides. Each figure is the
// best of nine passes, the two sides interleaved and taking turns at going
// first, so that both see the same machine state. A case name on the
// command line runs that case alone (for a profiler).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <lua.hpp>
#include <new>

#include "BenchTimer.h"
#include "Support/ImportHook.h"
#include "Common/StringEncoding.h"
#include "Script/LuaScriptManager.h"
#include "Script/ScriptMethodThunkBody.h"
#include "Script/ScriptObject.h"

using namespace Qarno;

// ---- allocation counting -------------------------------------------------------------

static long sNews = 0;
static long sHeapAllocs = 0;

void* operator new(size_t size) {
  ++sNews;
  void* p = malloc(size ? size : 1);
  if (p == nullptr) abort();
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  ++sNews;
  return malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
// The counting operators above take their blocks from malloc, so free is
// the matching release (GCC cannot see that pairing).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

typedef LPVOID(WINAPI* HeapAllocFn)(HANDLE, DWORD, SIZE_T);
static HeapAllocFn sRealHeapAlloc = nullptr;
static LPVOID WINAPI CountingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
  ++sHeapAllocs;
  return sRealHeapAlloc(heap, flags, size);
}

// Points this program's import of HeapAlloc at the counter.
static bool HookHeapAlloc() {
  sRealHeapAlloc = (HeapAllocFn) QarnoTest::HookImport("kernel32.dll", "HeapAlloc", (void*) &CountingHeapAlloc);
  return sRealHeapAlloc != nullptr;
}

// ---- the class ------------------------------------------------------------------------

class BenchObject : public ScriptObject {
 public:
  BenchObject() : mName(L"bench-object-name-20") { GetEngine()->mScriptManager->BindObject("_Bench", this, false); }
  void Move(int x, int y) { mSum += x + y; }
  void SetText(StringPtr text) { mSum += text.Length(); }
  String GetName() { return mName; }
  int GetWidth() { return mWidth; }

  long long mSum = 0;
  int mWidth = 640;
  String mName;
};

static BenchObject* BareSelf(lua_State* L) {
  if (lua_type(L, 1) != LUA_TTABLE) return nullptr;
  const _dword* user = (const _dword*) lua_topointer(L, 1);
  return user[0] == 0x545053 ? (BenchObject*) (uintptr_t) user[1] : nullptr;
}

static int BareInt(lua_State* L, int index) {
  if (index > lua_gettop(L)) return 0;
  union {
    double d;
    unsigned long long u;
  } v;
  v.d = lua_tonumber(L, index) + 6755399441055744.0;
  return (int) (unsigned) v.u;
}

static wchar_t sBareText[1024];
static char sBareResult[1024];

static int BareMove(lua_State* L) {
  BenchObject* self = BareSelf(L);
  if (self == nullptr) return 0;
  int x = BareInt(L, 2), y = BareInt(L, 3);
  self->Move(x, y);
  lua_pushvalue(L, 1);
  return 1;
}

static int BareSetText(lua_State* L) {
  BenchObject* self = BareSelf(L);
  if (self == nullptr) return 0;
  size_t length = 0;
  const char* text = lua_gettop(L) >= 2 ? lua_tolstring(L, 2, &length) : "";
  StringEncoding::UTF8ToUTF16(sBareText, 1024, text != nullptr ? text : "", (int) length);
  self->SetText(sBareText);
  lua_pushvalue(L, 1);
  return 1;
}

static int BareName(lua_State* L) {
  BenchObject* self = BareSelf(L);
  if (self == nullptr) return 0;
  String name = self->GetName();
  _dword produced = 0;
  StringEncoding::UTF16ToUTF8(sBareResult, 1024, name.GetData(), -1, &produced);
  lua_pushlstring(L, sBareResult, produced);
  return 1;
}

static int BareIndex(lua_State* L) {
  BenchObject* self = BareSelf(L);
  size_t length = 0;
  const char* key = lua_tolstring(L, 2, &length);
  if (self == nullptr || key == nullptr || length != 5 || memcmp(key, "width", 5) != 0) return 0;
  lua_pushinteger(L, self->GetWidth());
  return 1;
}

static int NewBench(lua_State*) { return 0; }

struct Result {
  double seconds;
  double allocations;  // per call
};

static Result Time(IScriptManager* m, const wchar_t* loop) {
  int chunk = m->CompileText(loop);
  if (chunk == 0) {
    fwprintf(stderr, L"%ls\n", m->GetLastError().GetData());
    exit(2);
  }
  m->CallFunction(nullptr, (_dword) chunk);  // warm up the pools and the strings
  long news = sNews, heaps = sHeapAllocs;
  BenchTimer timer;
  m->CallFunction(nullptr, (_dword) chunk);
  Result r;
  r.seconds = timer.Seconds();
  r.allocations = double((sNews - news) + (sHeapAllocs - heaps)) / 1e6;
  return r;
}

int main(int argc, char** argv) {
  bool hooked = HookHeapAlloc();
  LuaScriptManager* manager = new LuaScriptManager();
  static auto sMove = &BenchObject::Move;
  static auto sSetText = &BenchObject::SetText;
  static auto sGetName = &BenchObject::GetName;
  static auto sGetWidth = &BenchObject::GetWidth;
  manager->BeginClass("_Bench", &NewBench);
  manager->AddMethod("move", &sMove, ScriptMethodThunkOf(sMove), false);
  manager->AddMethod("setText", &sSetText, ScriptMethodThunkOf(sSetText), false);
  manager->AddMethod("name", &sGetName, ScriptMethodThunkOf(sGetName), false);
  manager->AddReadOnlyProperty("width", &sGetWidth, ScriptMethodThunkOf(sGetWidth), 0);
  manager->EndClass();

  BenchObject* object = new BenchObject();
  Variable v(StringPtr(), Variable::_TYPE_OBJECT);
  v.GetValue().mObject = object;
  manager->SetGlobal(nullptr, "obj", v);

  // The bare peers: the same object, functions in the class's metatable
  // (found along the same base links), and a plain table with the same
  // user area whose index function reads the property.
  lua_State* L = manager->GetLuaState();
  luaL_getmetatable(L, "_Bench");
  lua_pushcfunction(L, &BareMove);
  lua_setfield(L, -2, "bareMove");
  lua_pushcfunction(L, &BareSetText);
  lua_setfield(L, -2, "bareSetText");
  lua_pushcfunction(L, &BareName);
  lua_setfield(L, -2, "bareName");
  lua_pop(L, 1);
  lua_newtable(L);
  _dword* user = (_dword*) lua_topointer(L, -1);
  user[0] = 0x545053;
  user[1] = (_dword) (uintptr_t) object;
  lua_newtable(L);
  lua_pushcfunction(L, &BareIndex);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "bare");

  struct Case {
    const char* name;
    const wchar_t* thunk;
    const wchar_t* peer;
  } cases[] = {
      {"move", L"local o = obj for i = 1, 1000000 do o:move(i, 2) end",
       L"local o = obj for i = 1, 1000000 do o:bareMove(i, 2) end"},
      {"settext", L"local o, t = obj, '20-character-text..' for i = 1, 1000000 do o:setText(t) end",
       L"local o, t = obj, '20-character-text..' for i = 1, 1000000 do o:bareSetText(t) end"},
      {"name", L"local o, s = obj for i = 1, 1000000 do s = o:name() end",
       L"local o, s = obj for i = 1, 1000000 do s = o:bareName() end"},
      {"property", L"local o, w = obj for i = 1, 1000000 do w = o.width end",
       L"local o, w = bare for i = 1, 1000000 do w = o.width end"},
  };
  for (const Case& c : cases) {
    if (argc > 1 && strcmp(argv[1], c.name) != 0) continue;
    Result best = {1e9, 0}, bestPeer = {1e9, 0};
    for (int pass = 0; pass < 9; ++pass) {
      Result r, p;
      if (pass % 2 == 0) {
        r = Time(manager, c.thunk);
        p = Time(manager, c.peer);
      } else {
        p = Time(manager, c.peer);
        r = Time(manager, c.thunk);
      }
      if (r.seconds < best.seconds) best = r;
      if (p.seconds < bestPeer.seconds) bestPeer = p;
    }
    printf("script_%s_seconds %.6f\n", c.name, best.seconds);
    printf("script_%s_bare_seconds %.6f\n", c.name, bestPeer.seconds);
    printf("script_%s_allocs_per_call %.3f\n", c.name, best.allocations);
    printf("script_%s_bare_allocs_per_call %.3f\n", c.name, bestPeer.allocations);
  }
  printf("script_heap_hooked %d\n", hooked ? 1 : 0);
  printf("script_check %lld\n", object->mSum);
  manager->Release();
  return 0;
}
