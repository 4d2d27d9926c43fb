/*
** The runtime's internal table fields and weak-entry hook values, read for
** the runtime tests. Compiled as C against the runtime's own headers.
*/
#include "LuaProbe.h"

#include "lj_obj.h"
#include "lj_gc.h"

/* One callback, one user pointer and one saved key and value serve every table and state: the
   latest LuaProbeSetHook call also redirects tables hooked earlier. */
static LuaProbeHookFn probeFn;
static void* probeUd;
static TValue probeKey, probeValue;

static TValue* probeSlot(lua_State* L, int idx)
{
  /* Index 1 is L->base and -1 is L->top - 1; pseudo-indices are not resolved, so idx must name a
     stack slot. */
  return idx > 0 ? L->base + (idx - 1) : L->top + idx;
}

void LuaProbeReadTable(lua_State* L, int idx, LuaProbeTable* out)
{
  GCtab* t = tabV(probeSlot(L, idx));
  out->table = t;
  out->tabend = mref(t->tabend, void);
  out->array = tvref(t->array);
  out->asize = t->asize;
  out->colo = t->colo;
  out->nuser = t->nuser;
  out->ntraced = t->ntraced;
  out->hasHook = t->hook != NULL;
  out->basetab = gcref(t->basetab);
  /* A table without a colocated array measures 48 + 12 = 60 bytes. */
  out->blockSize = (unsigned)(mref(t->tabend, char) - (char*)t);
}

void LuaProbeSetTraced(lua_State* L, int idx, unsigned n)
{
  /* Store valid object pointers in those words first, since the collector follows them. */
  tabV(probeSlot(L, idx))->ntraced = (uint16_t)n;
}

static void probeDescribe(cTValue* tv, int* type, double* num, const void** ptr)
{
  *num = 0;
  *ptr = NULL;
  /* Values that are not collectable are sorted out first, because gcV is only valid on the rest. */
  if (tvisnil(tv)) *type = LUA_TNIL;
  else if (tvisbool(tv)) *type = LUA_TBOOLEAN;
  else if (tvislightud(tv)) { *type = LUA_TLIGHTUSERDATA; *ptr = lightudV(NULL, tv); }
  else if (tvisnumber(tv)) { *type = LUA_TNUMBER; *num = numberVnum(tv); }
  else {
    *ptr = gcV(tv);
    if (tvisstr(tv)) *type = LUA_TSTRING;
    else if (tvistab(tv)) *type = LUA_TTABLE;
    else if (tvisfunc(tv)) *type = LUA_TFUNCTION;
    else if (tvisudata(tv)) *type = LUA_TUSERDATA;
    else if (tvisthread(tv)) *type = LUA_TTHREAD;
    else *type = -2;
  }
}

static int probeHook(lua_State* L, GCtab* t, TValue key, TValue value, int closing)
{
  LuaProbeEntry e;
  double unused;
  e.table = t;
  e.closing = closing;
  probeDescribe(&key, &e.keyType, &e.keyNumber, &e.keyPtr);
  probeDescribe(&value, &e.valueType, &unused, &e.valuePtr);
  /* Saved before the call so that fn can push the originals; nothing here anchors them afterwards. */
  probeKey = key;
  probeValue = value;
  /* Without a callback the answer is 1, which clears the entry. */
  return probeFn ? probeFn(L, &e, probeUd) : 1;
}

void LuaProbeSetHook(lua_State* L, int idx, LuaProbeHookFn fn, void* ud)
{
  probeFn = fn;
  probeUd = ud;
  lua_settablehook(L, idx, fn ? probeHook : NULL);
}

void LuaProbePushKey(lua_State* L)
{
  copyTV(L, L->top, &probeKey);
  L->top++;
}

void LuaProbePushValue(lua_State* L)
{
  copyTV(L, L->top, &probeValue);
  L->top++;
}
