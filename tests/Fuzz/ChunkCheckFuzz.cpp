// The precompiled-chunk check, and the runtime's reader behind it: a chunk
// the check accepts is loaded (not run), which must stay within its bytes.
// Seeds: chunks dumped in-process from a few functions (nested functions,
// upvalues, number, string and table constants, with and without debug
// information).
#include <lua.hpp>

#include "Fuzz/Fuzz.h"
#include "Script/LuaChunkCheck.h"

using namespace Qarno;

namespace {

int Collect(lua_State*, const void* bytes, size_t size, void* out) {
  ((std::string*) out)->append((const char*) bytes, size);
  return 0;
}

QarnoFuzz::Corpus Seeds() {
  static const char* const _SOURCES[] = {
      "return 1",
      "local t = {1, 2.5, 'three', x = {y = true}} return t.x.y",
      "local a, b = 1, 'up' local function f(n) return n + a .. b end return f(2)",
      "local s = 0 for i = 1, 10 do s = s + i * 0.5 end\n"
      "return function() return function(x) return x, s, 0x7FFFFFFF, -1e300 end end",
  };
  QarnoFuzz::Corpus seeds;
  lua_State* L = luaL_newstate();
  for (const char* source : _SOURCES) {
    for (int strip = 0; strip < 2; ++strip) {
      if (luaL_loadstring(L, source) != 0) continue;
      std::string chunk;
      if (strip == 0) {
        lua_dump(L, &Collect, &chunk);
      } else {
        // string.dump(f, true) leaves out the debug information.
        luaL_openlibs(L);
        lua_getglobal(L, "string");
        lua_getfield(L, -1, "dump");
        lua_pushvalue(L, -3);
        lua_pushboolean(L, 1);
        if (lua_pcall(L, 2, 1, 0) == 0) chunk.assign(lua_tostring(L, -1), lua_objlen(L, -1));
        lua_pop(L, 2);
      }
      lua_pop(L, 1);
      seeds.push_back(chunk);
    }
  }
  lua_close(L);
  return seeds;
}

lua_State* sState = nullptr;
int sLoaded = 0;

void Run(const _byte* data, size_t size) {
  if (!IsSoundBinaryChunk(data, (_dword) size)) return;
  if (sState == nullptr) sState = luaL_newstate();
  luaL_loadbuffer(sState, (const char*) data, size, "=fuzz");
  lua_settop(sState, 0);
  if (++sLoaded % 256 == 0) lua_gc(sState, LUA_GCCOLLECT, 0);
}

}  // namespace

QARNO_FUZZ_TARGET("chunk-check", Seeds, Run, 64, QarnoFuzz::_ALLOWANCE);
