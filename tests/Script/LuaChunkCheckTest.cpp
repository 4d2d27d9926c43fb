// The framing check of precompiled chunks: real dumps pass, and no chunk
// cut short or with a byte changed that the check lets through makes the
// runtime's reader leave its bytes (a build with the runtime's assertions
// stops at the first such read).
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "Script/LuaChunkCheck.h"

namespace {

// Every kind of part the dump has: child functions, upvalues, string,
// number and table constants (array, hash, nested values), loop variables.
const char _DUMPED[] =
    "local up = 3\n"
    "return function(a, ...)\n"
    "  local t = { 1, 2.5, 'x', true, k = 'v', [7] = false, n = 1e300 }\n"
    "  for i = 1, 2 do up = up + i end\n"
    "  for k, v in pairs(t) do up = up + 1 end\n"
    "  return function() return up, a, t, 0.1, -7, 2^40 end\n"
    "end\n";

std::string Dump(lua_State* L, bool strip) {
  std::string chunk = std::string("local f = load(...) return string.dump(f, ") + (strip ? "true" : "false") + ")";
  EXPECT_EQ(luaL_loadstring(L, chunk.c_str()), 0);
  lua_pushstring(L, _DUMPED);
  EXPECT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
  size_t size = 0;
  const char* bytes = lua_tolstring(L, -1, &size);
  std::string dump(bytes, size);
  lua_pop(L, 1);
  return dump;
}

bool Sound(const std::string& chunk) {
  return Qarno::IsSoundBinaryChunk((const Qarno::_byte*) chunk.data(), (Qarno::_dword) chunk.size());
}

class LuaChunkCheck : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
  }
  void TearDown() override { lua_close(L); }
  // Loads without running: what the reader makes of the bytes.
  void Load(const std::string& chunk) {
    int top = lua_gettop(L);
    luaL_loadbuffer(L, chunk.data(), chunk.size(), "=mutated");
    lua_settop(L, top);
  }
  lua_State* L = nullptr;
};

TEST_P(LuaChunkCheck, WholeDumpsPassAndRun) {
  std::string dump = Dump(L, GetParam());
  ASSERT_TRUE(Sound(dump));
  ASSERT_EQ(luaL_loadbuffer(L, dump.data(), dump.size(), "=dump"), 0) << lua_tostring(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  EXPECT_TRUE(lua_isfunction(L, -1));
  lua_pop(L, 1);
}

TEST_P(LuaChunkCheck, CutOrLengthenedDumpsFail) {
  std::string dump = Dump(L, GetParam());
  for (size_t size = 0; size < dump.size(); size++) EXPECT_FALSE(Sound(dump.substr(0, size))) << size;
  EXPECT_FALSE(Sound(dump + '\0'));
  EXPECT_FALSE(Sound(dump + dump));
  EXPECT_FALSE(Qarno::IsSoundBinaryChunk(nullptr, 0));
}

TEST_P(LuaChunkCheck, ChangedBytesThatPassAreReadWithinTheChunk) {
  std::string dump = Dump(L, GetParam());
  const unsigned char values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  int passed = 0;
  for (size_t at = 0; at < dump.size(); at++) {
    for (unsigned char value : values) {
      std::string mutated = dump;
      if ((unsigned char) mutated[at] == value) continue;
      mutated[at] = (char) value;
      if (!Sound(mutated)) continue;
      ++passed;
      Load(mutated);
    }
  }
  // Changes inside instructions and constants keep the framing.
  EXPECT_GT(passed, 0);
}

INSTANTIATE_TEST_SUITE_P(DebugInfoKeptAndStripped, LuaChunkCheck, ::testing::Bool());

}  // namespace
