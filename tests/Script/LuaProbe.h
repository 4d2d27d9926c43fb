// LuaProbe: a window into the runtime's table objects for the runtime tests.
//
// The tests are C++ and see only the public Lua API; this C side reads the
// table fields that the runtime keeps beyond the stock ones, and turns the
// weak-entry hook's tagged values into plain data for a C++ callback.
#pragma once

#include <lua.h>

#ifdef __cplusplus
extern "C" {
#endif

// The table at a stack index, as the runtime holds it.
typedef struct LuaProbeTable {
  const void* table;     // the table object
  const void* tabend;    // just past the end of its block
  const void* array;     // its array part
  unsigned asize;        // array slots
  int colo;              // colocation state: >0 colocated, <0 separated, 0 never
  unsigned nuser;
  unsigned ntraced;
  int hasHook;
  const void* basetab;   // base link or null
  unsigned blockSize;    // tabend - table
} LuaProbeTable;

// One entry handed to the weak-entry hook.
typedef struct LuaProbeEntry {
  const void* table;
  int keyType;           // LUA_T* of the key
  double keyNumber;      // the key, when it is a number
  const void* keyPtr;    // the key object or light userdata pointer
  int valueType;
  const void* valuePtr;  // the value object or light userdata pointer
  int closing;
} LuaProbeEntry;

typedef int (*LuaProbeHookFn)(lua_State* L, const LuaProbeEntry* entry, void* ud);

void LuaProbeReadTable(lua_State* L, int idx, LuaProbeTable* out);
// Makes the last n user words of the table traced object pointers.
void LuaProbeSetTraced(lua_State* L, int idx, unsigned n);
// Installs the probe hook on the table at idx; it forwards to fn.
void LuaProbeSetHook(lua_State* L, int idx, LuaProbeHookFn fn, void* ud);
// Inside fn: pushes the entry's key or value onto the stack.
void LuaProbePushKey(lua_State* L);
void LuaProbePushValue(lua_State* L);

#ifdef __cplusplus
}
#endif
