/*
** The extended Lua runtime against the same source built stock, with the
** JIT compiler off (as every state of the script manager runs it). One
** source, two programs: LuaRuntimeBench.exe links the project's runtime
** (QARNO_BENCH_PATCHED), LuaRuntimeStockBench.exe the unpatched build.
** Each case runs in a state of its own, made for it (so that no case
** inherits the heap of another, and the two programs' cases start from the
** same history), runs a number of passes and prints its best time as
** "<name>_seconds <value>"; run-lua-bench.sh runs both programs in
** alternating rounds, keeps the best time of every case over all rounds
** and turns them into ratios.
**
** Cases: making 10^6 tables; reading a field held two links away, and a
** field held nowhere, through a chain of two "__index" tables and (project
** runtime only) through two base links; a full collection that clears
** 10^5 dead entries of a weak-valued map keyed by light userdata (the
** script host's object map), with a weak-entry hook on the project runtime.
*/
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <lua.h>
#include <lauxlib.h>
#include <lualib.h>

#ifdef QARNO_BENCH_PATCHED
#include "lj_obj.h"
#endif

#define PASSES 20
#define LOOKUPS 3000000
#define WEAK_ENTRIES 100000

static LARGE_INTEGER sFrequency;

static double Now(void) {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return (double) t.QuadPart / (double) sFrequency.QuadPart;
}

static void Check(lua_State *L, int status, const char *what) {
  if (status != 0) {
    fprintf(stderr, "%s: %s\n", what, lua_tostring(L, -1));
    exit(1);
  }
}

static void Run(lua_State *L, const char *chunk) {
  Check(L, luaL_dostring(L, chunk), chunk);
}

/* A state as the script manager runs it: the libraries, the JIT off. */
static lua_State *NewState(void) {
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  Run(L, "jit.off()");
  Run(L, "assert(jit.status() == false)");
  return L;
}

/* Best time of PASSES runs of a compiled chunk (collected before each). */
static double TimeChunk(lua_State *L, const char *chunk) {
  double best = 1e30;
  int pass;
  Check(L, luaL_loadstring(L, chunk), chunk);
  for (pass = 0; pass < PASSES; pass++) {
    double t0, t;
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_pushvalue(L, -1);
    t0 = Now();
    Check(L, lua_pcall(L, 0, 0, 0), chunk);
    t = Now() - t0;
    if (t < best) best = t;
  }
  lua_pop(L, 1);
  return best;
}

#ifdef QARNO_BENCH_PATCHED
/* Clears every candidate, as the object map's hook does for an object
** that native code does not hold. */
static int ClearHook(lua_State *L, GCtab *t, TValue key, TValue value, int closing) {
  (void) L; (void) t; (void) key; (void) value; (void) closing;
  return 1;
}
#endif

/* Best time of a full collection that clears WEAK_ENTRIES dead entries of
** the weak-valued global `name`. */
static double TimeWeakCollection(lua_State *L, const char *name) {
  double best = 1e30;
  int pass, i;
  for (pass = 0; pass < PASSES; pass++) {
    double t0, t;
    /* No collector step while filling: all entries die in the timed one. */
    lua_gc(L, LUA_GCSTOP, 0);
    lua_getglobal(L, name);
    for (i = 1; i <= WEAK_ENTRIES; i++) {
      lua_pushlightuserdata(L, (void *) (size_t) (i * 16));
      lua_newtable(L);
      lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    lua_gc(L, LUA_GCRESTART, 0);
    t0 = Now();
    lua_gc(L, LUA_GCCOLLECT, 0);
    t = Now() - t0;
    if (t < best) best = t;
    lua_getglobal(L, name);
    lua_pushlightuserdata(L, (void *) 16);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
      fprintf(stderr, "%s: the collection left a dead entry\n", name);
      exit(1);
    }
    lua_pop(L, 2);
  }
  return best;
}

/* Reads of field x (held two links away) and y (held nowhere). */
static void TimeReads(lua_State *L, const char *first, const char *prefix) {
  char loop[256];
  char name[64];
  sprintf(loop, "local t = %s for i = 1, %d do local v = t.x end", first, LOOKUPS);
  sprintf(name, "%s_hit_seconds", prefix);
  printf("%s %.6f\n", name, TimeChunk(L, loop));
  sprintf(loop, "local t = %s for i = 1, %d do local v = t.y end", first, LOOKUPS);
  sprintf(name, "%s_miss_seconds", prefix);
  printf("%s %.6f\n", name, TimeChunk(L, loop));
}

/* A weak-valued global W in a fresh state, hooked or not. */
static void TimeWeak(const char *key, int hooked) {
  lua_State *L = NewState();
  Run(L, "W = setmetatable({}, { __mode = 'v' })");
#ifdef QARNO_BENCH_PATCHED
  if (hooked) {
    lua_getglobal(L, "W");
    lua_settablehook(L, -1, ClearHook);
    lua_pop(L, 1);
  }
#else
  (void) hooked;
#endif
  printf("%s %.6f\n", key, TimeWeakCollection(L, "W"));
  lua_close(L);
}

int main(void) {
  lua_State *L;
  QueryPerformanceFrequency(&sFrequency);

  L = NewState();
  printf("create_tables_seconds %.6f\n", TimeChunk(L, "for i = 1, 1000000 do local t = {} end"));
  lua_close(L);

  /* I1 -> I2 -> I3 through "__index" tables; I3 holds x. */
  L = NewState();
  Run(L, "I3 = { x = 1 }\n"
         "I2 = setmetatable({}, { __index = I3 })\n"
         "I1 = setmetatable({}, { __index = I2 })\n"
         "assert(I1.x == 1 and I1.y == nil)");
  TimeReads(L, "I1", "index");
  lua_close(L);

#ifdef QARNO_BENCH_PATCHED
  /* B1 -> B2 -> B3 through base links; B1's metatable has an empty
  ** "__index" table so that reads in Lua code reach the lookup, as the
  ** script host's object and class tables have. */
  L = NewState();
  Run(L, "B3 = { x = 1 } B2 = {} B1 = setmetatable({}, { __index = {} })");
  lua_getglobal(L, "B1");
  lua_getglobal(L, "B2");
  lua_setbasetable(L, -2);
  lua_getglobal(L, "B2");
  lua_getglobal(L, "B3");
  lua_setbasetable(L, -2);
  lua_pop(L, 2);
  Run(L, "assert(B1.x == 1 and B1.y == nil and rawget(B1, 'x') == nil)");
  TimeReads(L, "B1", "base");
  lua_close(L);
#endif

  TimeWeak("weak_gc_seconds", 0);
#ifdef QARNO_BENCH_PATCHED
  TimeWeak("weak_gc_hooked_seconds", 1);
#endif
  return 0;
}
