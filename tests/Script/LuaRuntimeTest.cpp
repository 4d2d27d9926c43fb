// The extended Lua runtime, driven through its C API: the table user area
// and block layout, raw field assignment, base links, the weak-entry hook
// during collections and at the close of a state, the allocation report,
// and how numbers and objects turn into text. Every state here runs on a
// counting allocator that checks each free against its allocation and that
// nothing is left after lua_close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "Script/LuaProbe.h"

namespace {

// The allocator handed to lua_newstate: every block by address and size.
struct CountingAlloc {
  std::unordered_map<void*, size_t> mLive;
  size_t mLiveBytes = 0;
  int mMismatches = 0;

  static void* Fn(void* ud, void* ptr, size_t osize, size_t nsize) {
    CountingAlloc* self = static_cast<CountingAlloc*>(ud);
    if (ptr != nullptr) {
      auto it = self->mLive.find(ptr);
      if (it == self->mLive.end() || it->second != osize) {
        ++self->mMismatches;
      } else {
        self->mLiveBytes -= osize;
        self->mLive.erase(it);
      }
    }
    if (nsize == 0) {
      if (ptr != nullptr) memset(ptr, 0xdd, osize);  // a later use shows
      free(ptr);
      return nullptr;
    }
    void* p = realloc(ptr, nsize);
    if (p == nullptr) return nullptr;
    self->mLive[p] = nsize;
    self->mLiveBytes += nsize;
    return p;
  }
};

// The weak-entry hook's C++ side: one callback for the running test.
using EntryFn = std::function<int(lua_State*, const LuaProbeEntry&)>;

int ForwardEntry(lua_State* L, const LuaProbeEntry* e, void* ud) {
  return (*static_cast<EntryFn*>(ud))(L, *e);
}

int SetBase(lua_State* L) {
  lua_settop(L, 2);
  lua_setbasetable(L, 1);
  return 0;
}

int GetBase(lua_State* L) {
  lua_getbasetable(L, 1);
  return 1;
}

int LightUd(lua_State* L) {
  lua_pushlightuserdata(L, reinterpret_cast<void*>(static_cast<uintptr_t>(luaL_checkinteger(L, 1))));
  return 1;
}

int PlainC(lua_State*) { return 0; }

int RawSetField(lua_State* L) {
  lua_settop(L, 3);
  lua_rawsetfield(L, 1, luaL_checkstring(L, 2), 3);
  return 0;
}

const uint32_t* UserArea(lua_State* L, int idx) {
  return static_cast<const uint32_t*>(lua_topointer(L, idx));
}

std::string Hex8(const void* p) {
  char buf[16];
  snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
  return buf;
}

// Sentinels: userdata whose finalizer records that its holder was freed.
const char* _PRELUDE = R"(
collected = {}
function sentinel(name)
  local u = newproxy(true)
  getmetatable(u).__gc = function() collected[name] = true end
  return u
end
)";

class LuaRuntime : public ::testing::Test {
protected:
  CountingAlloc mAlloc;
  lua_State* L = nullptr;
  // Clears every entry unless a test answers otherwise.
  static int ClearAll(lua_State*, const LuaProbeEntry&) { return 1; }
  EntryFn mOnEntry = ClearAll;

  void SetUp() override { Open(); }

  void TearDown() override {
    mOnEntry = ClearAll;  // the test's callback may refer to its locals
    Close();
    lj_alloc_hook = nullptr;
    EXPECT_EQ(mAlloc.mMismatches, 0) << "a free did not match its allocation";
    EXPECT_EQ(mAlloc.mLive.size(), 0u) << "blocks left after lua_close";
    EXPECT_EQ(mAlloc.mLiveBytes, 0u);
  }

  void Open() {
    L = lua_newstate(CountingAlloc::Fn, &mAlloc);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    lua_register(L, "setbase", SetBase);
    lua_register(L, "getbase", GetBase);
    lua_register(L, "lud", LightUd);
    lua_register(L, "rawsetf", RawSetField);
    ASSERT_EQ(Do(_PRELUDE), "");
  }

  void Close() {
    if (L != nullptr) lua_close(L);
    L = nullptr;
  }

  // Runs a chunk; answers its error text, or "" with nres results pushed.
  std::string Do(const char* code, int nres = 0, const char* name = "=test") {
    if (luaL_loadbuffer(L, code, strlen(code), name) != 0 || lua_pcall(L, 0, nres, 0) != 0) {
      std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no text)";
      lua_pop(L, 1);
      return err.empty() ? "(empty error)" : err;
    }
    return "";
  }

  // The text of "return <expr>".
  std::string Str(const std::string& expr) {
    std::string code = "return " + expr;
    std::string err = Do(code.c_str(), 1);
    if (!err.empty()) return "error: " + err;
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    std::string out = s ? std::string(s, len) : "(not a string)";
    lua_pop(L, 1);
    return out;
  }

  bool True(const std::string& expr) { return Str("tostring(" + expr + ")") == "true"; }

  // Installs the probe hook on global `name`, answering through mOnEntry.
  void HookGlobal(const char* name) {
    lua_getglobal(L, name);
    LuaProbeSetHook(L, -1, ForwardEntry, &mOnEntry);
    lua_pop(L, 1);
  }

  void Collect() {
    int top = lua_gettop(L);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(lua_gettop(L), top) << "the stack top moved across a collection";
  }
};

// -- Table block -------------------------------------------------------------

TEST_F(LuaRuntime, EveryTableEndsWithBackPointerAndTwoZeroedUserWords) {
  struct Case {
    const char* what;
    int narr, nrec;       // lua_createtable sizes, or -1 to run `code`
    const char* code;
    bool colocated;
  };
  const Case cases[] = {
      {"createtable 0,0", 0, 0, nullptr, false},
      {"createtable 1,0", 1, 0, nullptr, true},
      {"createtable 15,0 (16 slots)", 15, 0, nullptr, true},
      {"createtable 16,0 (17 slots)", 16, 0, nullptr, false},
      {"createtable 0,10", 0, 10, nullptr, false},
      {"createtable 100,100", 100, 100, nullptr, false},
      {"constructor {}", -1, 0, "return {}", false},
      {"template {1,2,3,x=1}", -1, 0, "return {1,2,3,x=1}", true},
      {"table.new(40,0)", -1, 0, "return require('table.new')(40, 0)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.narr >= 0) {
      lua_createtable(L, c.narr, c.nrec);
    } else {
      ASSERT_EQ(Do(c.code, 1), "");
    }
    LuaProbeTable t;
    LuaProbeReadTable(L, -1, &t);
    const uint32_t* user = UserArea(L, -1);
    EXPECT_EQ(t.nuser, 2u);
    EXPECT_EQ(t.ntraced, 0u);
    EXPECT_FALSE(t.hasHook);
    EXPECT_EQ(t.basetab, nullptr);
    EXPECT_EQ(reinterpret_cast<const char*>(user), static_cast<const char*>(t.tabend) - 8);
    EXPECT_EQ(*reinterpret_cast<const void* const*>(user - 1), t.table) << "back-pointer word";
    EXPECT_EQ(user[0], 0u);
    EXPECT_EQ(user[1], 0u);
    EXPECT_EQ(c.colocated, t.colo > 0);
    // Header of 48 bytes, the colocated array, back pointer and user words.
    EXPECT_EQ(t.blockSize, 48u + (t.colo > 0 ? 8u * t.asize : 0u) + 12u);
    lua_pop(L, 1);
  }
}

TEST_F(LuaRuntime, UserAreaStaysPutWhenColocatedArrayIsSeparated) {
  lua_createtable(L, 3, 0);
  LuaProbeTable before;
  LuaProbeReadTable(L, -1, &before);
  ASSERT_GT(before.colo, 0);
  uint32_t* user = const_cast<uint32_t*>(UserArea(L, -1));
  user[0] = 0x11111111u;
  user[1] = 0x22222222u;
  lua_setglobal(L, "grown");
  ASSERT_EQ(Do("for i = 1, 100 do grown[i] = i end"), "");
  Collect();
  lua_getglobal(L, "grown");
  LuaProbeTable after;
  LuaProbeReadTable(L, -1, &after);
  EXPECT_LT(after.colo, 0) << "the array should have been separated";
  EXPECT_NE(after.array, before.array);
  EXPECT_EQ(UserArea(L, -1), user);
  EXPECT_EQ(after.tabend, before.tabend);
  EXPECT_EQ(user[0], 0x11111111u);
  EXPECT_EQ(user[1], 0x22222222u);
  EXPECT_EQ(*reinterpret_cast<const void* const*>(user - 1), after.table);
  lua_pop(L, 1);
  // Freed with the size it was made with (the allocator checks at close).
  ASSERT_EQ(Do("grown = nil"), "");
  Collect();
}

TEST_F(LuaRuntime, DuplicateOfTemplateGetsFreshUserArea) {
  ASSERT_EQ(Do("make = function() return {1, 2, x = 3} end"), "");
  ASSERT_EQ(Do("return make()", 1), "");
  uint32_t* first = const_cast<uint32_t*>(UserArea(L, -1));
  first[0] = 0xdeadbeefu;
  first[1] = 0xfeedfaceu;
  ASSERT_EQ(Do("return make()", 1), "");
  LuaProbeTable second;
  LuaProbeReadTable(L, -1, &second);
  EXPECT_EQ(UserArea(L, -1)[0], 0u);
  EXPECT_EQ(UserArea(L, -1)[1], 0u);
  EXPECT_FALSE(second.hasHook);
  EXPECT_EQ(second.basetab, nullptr);
  lua_pop(L, 2);
}

// -- Raw field assignment ------------------------------------------------------

TEST_F(LuaRuntime, RawSetFieldBypassesNewIndexAndKeepsTheValue) {
  ASSERT_EQ(Do("guarded = setmetatable({}, {__newindex = function() error('newindex ran') end})"), "");
  lua_getglobal(L, "guarded");
  lua_pushinteger(L, 42);
  int top = lua_gettop(L);
  lua_rawsetfield(L, -2, "answer", -1);
  EXPECT_EQ(lua_gettop(L), top) << "the value stays on the stack";
  EXPECT_EQ(lua_tointeger(L, -1), 42);
  lua_pop(L, 2);
  EXPECT_EQ(Str("tostring(rawget(guarded, 'answer'))"), "42");
}

TEST_F(LuaRuntime, RawSetFieldClearsTheNegativeMetamethodCache) {
  // A dead "__index" key stays in the metatable; reading a missing field
  // then caches "no __index". Setting it raw must drop that cache.
  ASSERT_EQ(Do("mt = {}; obj = setmetatable({}, mt); mt.__index = 1; mt.__index = nil\n"
               "assert(obj.missing == nil)"),
            "");
  lua_getglobal(L, "mt");
  ASSERT_EQ(Do("return function(t, k) return 'via index' end", 1), "");
  lua_rawsetfield(L, -2, "__index", -1);
  lua_pop(L, 2);
  EXPECT_EQ(Str("obj.missing"), "via index");
}

// -- Base links ------------------------------------------------------------------

class LuaBaseLinks : public LuaRuntime {
protected:
  void SetUp() override {
    LuaRuntime::SetUp();
    // T1 -> T2 -> T3 -> T4, each a base link.
    ASSERT_EQ(Do("T4 = {deep = 'four'}; T3 = {x = 'three'}; T2 = {}; T1 = {}\n"
                 "setbase(T1, T2); setbase(T2, T3); setbase(T3, T4)"),
              "");
  }

  std::string GetField(const char* table, const char* key) {
    lua_getglobal(L, table);
    lua_getfield(L, -1, key);
    std::string out = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
    lua_pop(L, 2);
    return out;
  }
};

TEST_F(LuaBaseLinks, ApiReadsFollowTwoLevels) {
  EXPECT_EQ(GetField("T1", "x"), "three");
  EXPECT_EQ(GetField("T1", "deep"), "nil") << "only two base levels";
  EXPECT_EQ(GetField("T2", "deep"), "four");
  lua_getglobal(L, "T1");
  lua_pushstring(L, "x");
  lua_gettable(L, -2);
  EXPECT_STREQ(lua_tostring(L, -1), "three");
  lua_pop(L, 2);
  EXPECT_TRUE(True("getbase(T1) == T2"));
  EXPECT_TRUE(True("getbase({}) == nil"));
}

TEST_F(LuaBaseLinks, LuaReadsFollowThemOnlyBehindAnIndexField) {
  EXPECT_EQ(Str("tostring(T1.x)"), "nil") << "no metatable: the fast path answers nil";
  ASSERT_EQ(Do("setmetatable(T1, {__index = {}})"), "");
  EXPECT_EQ(Str("T1.x"), "three");
  EXPECT_EQ(Str("tostring(T1.deep)"), "nil");
  // Base links come before "__index".
  ASSERT_EQ(Do("setmetatable(T1, {__index = function() error('index ran') end})"), "");
  EXPECT_EQ(Str("T1.x"), "three");
  // An "__index" table is looked up with its own base links.
  ASSERT_EQ(Do("T5 = {}; setbase(T5, {w = 'six'}); setmetatable(T1, {__index = T5})"), "");
  EXPECT_EQ(Str("T1.w"), "six");
}

TEST_F(LuaBaseLinks, RawReadsAndWritesIgnoreThem) {
  EXPECT_EQ(Str("tostring(rawget(T1, 'x'))"), "nil");
  lua_getglobal(L, "T1");
  lua_pushstring(L, "x");
  lua_rawget(L, -2);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 2);
  ASSERT_EQ(Do("setmetatable(T1, {__index = {}}); T1.y = 5; T1.x = 'own'"), "");
  EXPECT_EQ(Str("tostring(rawget(T1, 'y'))"), "5");
  EXPECT_EQ(Str("tostring(rawget(T2, 'y'))"), "nil");
  EXPECT_EQ(Str("T3.x"), "three");
  EXPECT_EQ(Str("T1.x"), "own");
}

TEST_F(LuaRuntime, CollectorMarksBaseLinksAndTracedWords) {
  ASSERT_EQ(Do("weakholder = setmetatable({}, {__mode = 'kv'})\n"
               "setbase(weakholder, {s = sentinel('weakbase')})\n"
               "holder = {}; setbase(holder, {s = sentinel('base')})\n"
               "sentinel('control')\n"
               "traced = {}; obj = {s = sentinel('traced')}"),
            "");
  lua_getglobal(L, "traced");
  lua_getglobal(L, "obj");
  LuaProbeTable obj;
  LuaProbeReadTable(L, -1, &obj);
  uint32_t* user = const_cast<uint32_t*>(UserArea(L, -2));
  user[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(obj.table));
  LuaProbeSetTraced(L, -2, 1);
  lua_pop(L, 2);
  ASSERT_EQ(Do("obj = nil"), "");
  Collect();
  Collect();
  EXPECT_TRUE(True("collected.control")) << "the sentinels work";
  EXPECT_TRUE(True("collected.weakbase == nil")) << "a weak table's base link is strong";
  EXPECT_TRUE(True("collected.base == nil"));
  EXPECT_TRUE(True("collected.traced == nil")) << "a traced user word keeps its object";
  user[1] = 0;
  Collect();
  Collect();
  EXPECT_TRUE(True("collected.traced"));
}

// -- Weak-entry hook ---------------------------------------------------------------

TEST_F(LuaRuntime, HookAnswersDecideWhatACollectionClears) {
  struct Case {
    const char* what;
    int answer;
    bool storeInGlobal;
    bool kept;
  };
  const Case cases[] = {
      {"0 keeps", 0, false, true},
      {"1 clears", 1, false, false},
      {"1 clears even when stored", 1, true, false},
      {"2 clears an unreachable value", 2, false, false},
      {"2 keeps a value the hook stored in a global", 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Close();
    Open();
    ASSERT_EQ(Do("W = setmetatable({}, {__mode = 'v'})\n"
                 "W[lud(7)] = {inner = {deep = 'alive'}}\n"
                 "W.text = 'strings are never cleared'"),
              "");
    HookGlobal("W");
    std::vector<LuaProbeEntry> seen;
    mOnEntry = [&](lua_State* S, const LuaProbeEntry& e) {
      seen.push_back(e);
      // The hook may use and grow the stack and allocate; the top is
      // restored.
      std::string big(64 * 1024, 'x');
      lua_pushlstring(S, big.data(), big.size());
      if (lua_checkstack(S, 4000)) {
        for (int i = 0; i < 3000; ++i) lua_pushinteger(S, i);
      }
      if (c.storeInGlobal) {
        LuaProbePushValue(S);
        lua_setglobal(S, "saved");
      }
      return c.answer;
    };
    Collect();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].closing, 0);
    EXPECT_EQ(seen[0].keyType, LUA_TLIGHTUSERDATA);
    EXPECT_EQ(seen[0].keyPtr, reinterpret_cast<const void*>(7));
    EXPECT_EQ(seen[0].valueType, LUA_TTABLE);
    EXPECT_EQ(True("W[lud(7)] ~= nil"), c.kept);
    EXPECT_EQ(Str("W.text"), "strings are never cleared");
    Collect();
    // What a kept or stored value refers to survives (freed blocks are
    // overwritten by the allocator, so a freed table would show).
    if (c.kept) {
      EXPECT_EQ(Str("W[lud(7)].inner.deep"), "alive");
    }
    if (c.storeInGlobal) {
      EXPECT_EQ(Str("saved.inner.deep"), "alive");
    }
    if (c.storeInGlobal && c.kept) {
      EXPECT_TRUE(True("saved == W[lud(7)]"));
    }
    mOnEntry = ClearAll;
  }
}

TEST_F(LuaRuntime, HookSeesArraySlotsByIndexAndTablesWithoutHookClearAsStock) {
  ASSERT_EQ(Do("W = setmetatable({}, {__mode = 'v'}); W[1] = {}; W[2] = {}\n"
               "P = setmetatable({}, {__mode = 'v'}); P[1] = {}; P.k = {}"),
            "");
  HookGlobal("W");
  std::vector<double> keys;
  mOnEntry = [&](lua_State*, const LuaProbeEntry& e) {
    EXPECT_EQ(e.keyType, LUA_TNUMBER);
    keys.push_back(e.keyNumber);
    return e.keyNumber == 1 ? 0 : 1;
  };
  Collect();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_TRUE((keys[0] == 1 && keys[1] == 2) || (keys[0] == 2 && keys[1] == 1));
  EXPECT_TRUE(True("W[1] ~= nil and W[2] == nil"));
  EXPECT_TRUE(True("P[1] == nil and P.k == nil"));
}

TEST_F(LuaRuntime, WeakTableReachedOnlyThroughAKeptEntryIsClearedToo) {
  // The kept value holds a weak table that the collector first reaches
  // when the kept entry is marked; its dead entries must go as well, or it
  // would be left pointing at freed objects.
  ASSERT_EQ(Do("W = setmetatable({}, {__mode = 'v'})\n"
               "local inner = setmetatable({}, {__mode = 'v'})\n"
               "inner[1] = {s = sentinel('inner')}; inner.alive = 'text'\n"
               "W[lud(1)] = {inner = inner}"),
            "");
  HookGlobal("W");
  mOnEntry = [](lua_State*, const LuaProbeEntry&) { return 0; };
  Collect();
  EXPECT_TRUE(True("W[lud(1)].inner[1] == nil"));
  EXPECT_EQ(Str("W[lud(1)].inner.alive"), "text");
  Collect();
  EXPECT_TRUE(True("collected.inner"));
}

TEST_F(LuaRuntime, CloseHandsEveryRemainingEntryToTheHook) {
  struct Case {
    const char* what;
    bool collectFirst;
  };
  const Case cases[] = {
      {"closed before its first collection", false},
      {"closed after a collection", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Close();
    Open();
    // Weak map with unreachable, reachable and array entries; a hooked
    // table without weak mode; a weak table without hook.
    ASSERT_EQ(Do("W = setmetatable({}, {__mode = 'v'})\n"
                 "reach = {}; W[lud(1)] = reach; W[lud(2)] = {}; W[1] = {}\n"
                 "S = {}; S[lud(3)] = {}\n"
                 "P = setmetatable({}, {__mode = 'v'}); P[lud(4)] = {}"),
              "");
    HookGlobal("W");
    std::vector<LuaProbeEntry> during;
    mOnEntry = [&](lua_State*, const LuaProbeEntry& e) {
      during.push_back(e);
      return 0;
    };
    if (c.collectFirst) {
      Collect();
      EXPECT_EQ(during.size(), 2u) << "the two unreachable entries of W";
    }
    // Both hooked tables answer through one probe: hook S as well.
    lua_getglobal(L, "S");
    LuaProbeSetHook(L, -1, ForwardEntry, &mOnEntry);
    lua_pop(L, 1);
    if (c.collectFirst) {
      during.clear();
      Collect();
      EXPECT_EQ(during.size(), 2u) << "S is no weak table: no candidates";
    }
    std::vector<LuaProbeEntry> atClose;
    mOnEntry = [&](lua_State*, const LuaProbeEntry& e) {
      atClose.push_back(e);
      return 1;
    };
    Close();
    ASSERT_EQ(atClose.size(), 4u);
    std::vector<uintptr_t> keys;
    for (const LuaProbeEntry& e : atClose) {
      EXPECT_EQ(e.closing, 1);
      keys.push_back(e.keyType == LUA_TNUMBER ? 1000 + static_cast<uintptr_t>(e.keyNumber)
                                              : reinterpret_cast<uintptr_t>(e.keyPtr));
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<uintptr_t>{1, 2, 3, 1001}));
  }
}

TEST_F(LuaRuntime, IncrementalCollectionsWithHooksAndBaseLinksStayConsistent) {
  // Many small collector steps run in the middle of the script: base links
  // and raw fields are set on tables of every colour, and the hook keeps
  // each object once, clears it the next time, or lets answer 2 decide.
  // Base links need the JIT off, as in every state that scripts run in.
  ASSERT_EQ(Do("jit.off(); collectgarbage('setpause', 100); collectgarbage('setstepmul', 400)\n"
               "W = setmetatable({}, {__mode = 'v'})\n"
               "class = {}; rawsetf(class, 'get', function(self) return self.n end)"),
            "");
  HookGlobal("W");
  std::unordered_map<const void*, int> asked;
  int calls = 0;
  mOnEntry = [&](lua_State*, const LuaProbeEntry& e) {
    ++calls;
    int n = asked[e.keyPtr]++;
    return n == 0 ? 0 : (n == 1 ? 2 : 1);
  };
  ASSERT_EQ(Do("local mt = {__index = {}}\n"
               "keep = {}; anchor = {}; anchor2 = {}\n"
               "for i = 1, 30000 do\n"
               "  local o = setmetatable({n = i, pad = {i, i, i}}, mt)\n"
               "  setbase(o, class)\n"
               "  rawsetf(o, 'tag', tostring(i))\n"
               "  W[lud(i)] = o\n"
               "  if o:get() ~= i or o.tag ~= tostring(i) then error('lookup ' .. i) end\n"
               "  if i % 5 == 0 then keep[#keep + 1] = o end\n"
               "  local b, set = getbase(anchor), (i - 1) - (i - 1) % 50\n"
               "  if b and b.n ~= set then error('base ' .. i) end\n"
               "  if anchor2.last and anchor2.last[1] ~= set then error('raw ' .. i) end\n"
               "  if i % 50 == 0 then setbase(anchor, {n = i}); rawsetf(anchor2, 'last', {i}) end\n"
               "end\n"
               "for i, o in ipairs(keep) do\n"
               "  if o:get() ~= i * 5 or W[lud(i * 5)] ~= o then error('kept ' .. i) end\n"
               "end\n"
               "assert(getbase(anchor).n == 30000 and anchor2.last[1] == 30000)\n"
               "for k, o in pairs(W) do\n"
               "  if o.pad[2] ~= o.n then error('entry ' .. o.n) end\n"
               "end"),
            "");
  EXPECT_GT(calls, 0) << "the collector ran during the loop";
  Collect();
  Collect();
  EXPECT_EQ(Str("tostring(#keep)"), "6000");
}

TEST_F(LuaRuntime, CloseInTheMiddleOfASweepSkipsDeadTables) {
  // A hooked table that died in the last cycle may still wait for the sweep
  // when the state is closed, while a newer table it holds is freed
  // already (the sweep goes from the newest object to the oldest): the
  // close must not hand such entries to the hook.
  ASSERT_EQ(Do("dying = setmetatable({}, {__mode = 'k'})"), "");
  HookGlobal("dying");
  ASSERT_EQ(Do("filler = {}\n"
               "for i = 1, 3000 do filler[i] = {} end\n"
               "dying[lud(1)] = {}\n"
               "return dying, dying[lud(1)]", 2),
            "");
  LuaProbeTable dying, value;
  LuaProbeReadTable(L, -2, &dying);
  LuaProbeReadTable(L, -1, &value);
  lua_pop(L, 2);
  ASSERT_EQ(Do("dying = nil; collectgarbage('setstepmul', 1)"), "");
  auto live = [&](const void* block) { return mAlloc.mLive.count(const_cast<void*>(block)) != 0; };
  for (int i = 0; i < 1000000 && live(value.table); ++i) lua_gc(L, LUA_GCSTEP, 0);
  ASSERT_FALSE(live(value.table));
  ASSERT_TRUE(live(dying.table)) << "the sweep should stop between the two";
  int seen = 0;
  mOnEntry = [&](lua_State*, const LuaProbeEntry&) {
    ++seen;
    return 1;
  };
  Close();
  EXPECT_EQ(seen, 0);
}

// -- Allocation report -------------------------------------------------------------

struct AllocReport {
  int delta;
  std::string name, source;
  int line;
};
std::vector<AllocReport>* gReports = nullptr;

void RecordAlloc(int delta, const char* name, const char* source, int line) {
  if (gReports) gReports->push_back({delta, name, source, line});
}

TEST_F(LuaRuntime, AllocationsAreReportedWithTheRunningFunction) {
  std::vector<AllocReport> reports;
  gReports = &reports;
  lj_alloc_hook = RecordAlloc;
  // Line 10 makes a table in the main chunk, line 12 in a named function.
  const char* chunk =
      "\n\n\n\n\n\n\n\n\n"
      "local t = {}\n"
      "function build()\n"
      "  return {a = 1}\n"
      "end\n"
      "build()\n";
  ASSERT_EQ(Do(chunk, 0, "@init.lua"), "");
  bool line10 = false, line12 = false;
  for (const AllocReport& r : reports) {
    if (r.source == "init.lua" && r.line == 10 && r.delta > 0) line10 = true;
    if (r.source == "init.lua" && r.line == 12 && r.delta > 0 && r.name == "build") line12 = true;
    EXPECT_NE(r.source.compare(0, 1, "@"), 0) << "the leading @ is removed";
  }
  EXPECT_TRUE(line10);
  EXPECT_TRUE(line12);
  // Without a running function nothing is reported.
  reports.clear();
  lua_newtable(L);
  lua_pushstring(L, "made from native code outside any call");
  lua_pop(L, 2);
  EXPECT_TRUE(reports.empty());
  // A state made while the hook is set has no frame to report at first.
  CountingAlloc other;
  lua_State* L2 = lua_newstate(CountingAlloc::Fn, &other);
  ASSERT_NE(L2, nullptr);
  luaL_openlibs(L2);
  lua_close(L2);
  EXPECT_EQ(other.mLive.size(), 0u);
  EXPECT_EQ(other.mMismatches, 0);
  lj_alloc_hook = nullptr;
  gReports = nullptr;
}

// -- Text of numbers and objects ------------------------------------------------------

TEST_F(LuaRuntime, NumbersBecomeTextWithEighteenDigits) {
  struct Case {
    const char* expr;
    const char* text;
  };
  const Case cases[] = {
      {"3", "3"},
      {"0.5", "0.5"},
      {"-2.5", "-2.5"},
      {"0.1", "0.100000000000000006"},
      {"1/3", "0.333333333333333315"},
      {"2^53", "9007199254740992"},
      {"2^63", "9.22337203685477581e+18"},
      {"1e100", "1.00000000000000002e+100"},
      {"1e-5", "1.00000000000000008e-05"},
      {"1/0", "inf"},
      {"-1/0", "-inf"},
      {"0/0", "nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    std::string e = c.expr;
    EXPECT_EQ(Str("tostring(" + e + ")"), c.text);
    EXPECT_EQ(Str("(" + e + ") .. ''"), c.text);
    ASSERT_EQ(Do(("return " + e).c_str(), 1), "");
    lua_Number n = lua_tonumber(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), c.text) << "lua_tolstring";
    lua_pop(L, 1);
    EXPECT_STREQ(lua_pushfstring(L, "%f", n), c.text) << "lua_pushfstring %f";
    lua_pop(L, 1);
  }
  EXPECT_EQ(Str("string.format('%.14g', 0.1)"), "0.1") << "explicit formats stay stock";
}

TEST_F(LuaRuntime, TostringShowsObjectsWithoutBlankAndFormatKeepsIt) {
  lua_pushcfunction(L, PlainC);
  lua_setglobal(L, "plainc");
  void* payload = lua_newuserdata(L, 16);
  lua_setglobal(L, "ud");
  ASSERT_EQ(Do("tab = {}; fn = function() end; co = coroutine.create(fn); light = lud(0x1234)"), "");
  struct Case {
    const char* global;
    const char* type;
  };
  const Case cases[] = {{"tab", "table"}, {"fn", "function"}, {"plainc", "function"},
                        {"ud", "userdata"}, {"co", "thread"}, {"light", "userdata"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.global);
    lua_getglobal(L, c.global);
    std::string digits = Hex8(lua_topointer(L, -1));
    lua_pop(L, 1);
    std::string g = c.global;
    EXPECT_EQ(Str("tostring(" + g + ")"), std::string(c.type) + ":0x" + digits);
    EXPECT_EQ(Str("string.format('%s', " + g + ")"), std::string(c.type) + ": 0x" + digits);
  }
  // The pointers are the ones the changed lua_topointer answers.
  lua_getglobal(L, "ud");
  EXPECT_EQ(lua_topointer(L, -1), payload);
  lua_pop(L, 1);
  lua_getglobal(L, "tab");
  LuaProbeTable tab;
  LuaProbeReadTable(L, -1, &tab);
  EXPECT_EQ(lua_topointer(L, -1), static_cast<const char*>(tab.tabend) - 8);
  EXPECT_NE(lua_topointer(L, -1), tab.table);
  lua_pop(L, 1);
  EXPECT_EQ(Str("string.format('%p', tab)"), "0x" + Hex8(static_cast<const char*>(tab.tabend) - 8));
  EXPECT_EQ(Str("tostring(lud(0))"), "userdata:NULL");
  EXPECT_EQ(Str("tostring(print):sub(1, 18)"), "function: builtin#");
  EXPECT_EQ(Str("tostring(nil) .. tostring(true) .. tostring(false)"), "niltruefalse");
  EXPECT_EQ(Str("tostring(setmetatable({}, {__tostring = function() return 'own' end}))"), "own");
}

TEST_F(LuaRuntime, JitIsCompiledInAndCanBeSwitchedOff) {
  EXPECT_EQ(Str("type(jit) .. type(jit.off)"), "tablefunction");
  EXPECT_TRUE(True("jit.status()"));
  ASSERT_EQ(Do("jit.off()"), "");
  EXPECT_TRUE(True("not jit.status()"));
}

}  // namespace
