// Configuration blobs ("LUC1"): loading a blob into its configuration state
// (string numbering, the node tree, the userdata of the root), publishing
// the root under "<name>_host", the boxing line run through a stand-in
// `__luaconf`, saving a tree back byte for byte, and a table of corrupted
// blobs and unsafe names that must all fail with one line and leave
// nothing behind.
//
// The stand-in `__luaconf` is a few lines of Lua over conf_dump, a native
// function of this test that turns a node tree into plain tables.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "Common/Buffer.h"
#include "Support/ConfigBlob.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Script/ConfigNode.h"
#include "Script/LuaScriptManager.h"

using Qarno::Buffer;
using Qarno::ConfigNode;
using Qarno::LuaScriptManager;
using Qarno::Variable;
using QarnoTest::Blob;

namespace {

// The blob most tests use: four listed strings (one repeated), a root with
// a plain item, a child item, a plain entry and a child entry.
Blob Sample(const std::vector<std::string>& strings = {"alpha", "beta", "alpha", "gamma"}) {
  // The fluent calls append bytes in file order, and several tests depend on that layout. The
  // header takes 16 bytes: magic, name length and the 8 bytes of "settings". A child's image
  // follows its parent's item or entry directly, before the next sibling.
  Blob b;
  b.Head("settings").Strings(strings);
  b.Record(2, 2);
  // The low half, 3, and the high half, 7, differ so that a swap of the two words shows up in the
  // dump.
  b.Value(1, 0x0000000700000003ull);
  b.ChildItem().Record(1, 0).Value(2, 9);
  b.Entry(3, 0x11223344);
  // Kind 4 marks a child. The word 0xDEADBEEF only fills the place of an address: after loading,
  // the same four bytes hold the address of the new child node.
  b.Entry(4, 0xDEADBEEF).Record(0, 0);
  return b;
}

// conf_dump(root): {items = {{kind, lo, hi} or {kind = 4, child}},
// entries = {{kind = byte 21, first, child}}}; nil for anything else.
int Dump(lua_State* L, const ConfigNode* node) {
  // Each level of recursion keeps three tables on the stack (result, list, element) while the
  // child is dumped, so a deep tree would overrun the slots Lua guarantees a C function unless
  // more are asked for here.
  if (!lua_checkstack(L, 6)) return luaL_error(L, "too deep");
  lua_newtable(L);
  lua_newtable(L);
  for (int i = 0; i < node->mItemCount; ++i) {
    lua_newtable(L);
    lua_pushinteger(L, node->mItemKinds[i]);
    lua_setfield(L, -2, "kind");
    uint32_t words[2];
    // On a little-endian machine words[0] is the low half: 0x0000000700000003 gives 3 and 7.
    memcpy(words, &node->mItemValues[i], 8);
    if (node->mItemKinds[i] == 4) {
      // A child's address fits in the low word because pointers are 32 bits wide here. The
      // recursive call leaves its table on top of the stack, and the next line pops it into
      // "child".
      Dump(L, (const ConfigNode*) (uintptr_t) words[0]);
      lua_setfield(L, -2, "child");
    } else {
      // Pushed as a floating-point number, since a word above 0x7FFFFFFF could turn negative as a
      // 32-bit lua_Integer.
      lua_pushnumber(L, words[0]);
      lua_setfield(L, -2, "lo");
      lua_pushnumber(L, words[1]);
      lua_setfield(L, -2, "hi");
    }
    lua_rawseti(L, -2, i + 1);
  }
  lua_setfield(L, -2, "items");
  lua_newtable(L);
  for (int i = 0; i < node->mEntryCount; ++i) {
    // Entries are packed 24 bytes apart, with a value or child address in the first four bytes and
    // the kind in byte 21. The other bytes are not dumped.
    const Qarno::_byte* e = node->mEntries + 24 * i;
    uint32_t first;
    memcpy(&first, e, 4);
    lua_newtable(L);
    lua_pushinteger(L, e[21]);
    lua_setfield(L, -2, "kind");
    if (e[21] == 4) {
      Dump(L, (const ConfigNode*) (uintptr_t) first);
      lua_setfield(L, -2, "child");
    } else {
      lua_pushnumber(L, first);
      lua_setfield(L, -2, "first");
    }
    lua_rawseti(L, -2, i + 1);
  }
  lua_setfield(L, -2, "entries");
  return 1;
}

int ConfDump(lua_State* L) {
  // Only a light userdata carries the node address itself. For a full userdata lua_touserdata
  // would give the address of its block, and Dump would read that as a node.
  if (!lua_islightuserdata(L, 1)) return 0;
  return Dump(L, (const ConfigNode*) lua_touserdata(L, 1));
}

// Slot 1 of the metatable of _G is the table the manager publishes roots in. The __index link lets
// Lua code read a published root such as settings_host as if it were a global, which is how the
// boxing line reaches it.
const char* const _STAND_IN = R"(
hosts = {}
setmetatable(_G, {[1] = hosts, __index = hosts})
__luaconf = {box = function(host) return conf_dump(host) end}
)";

// Gives each test a fresh manager and works directly on that manager's Lua state. A test normally
// calls StandIn first, then RunBlob, and then inspects the result through Eval, Host, the log and
// the list of configuration roots.
class ScriptConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    mManager = new LuaScriptManager();
    L = mManager->GetLuaState();
    lua_register(L, "conf_dump", &ConfDump);
  }
  void TearDown() override { mManager->Release(); }

  // Clearing the trace afterwards leaves only lines caused by the blob under test. A failed ASSERT
  // in here returns from this helper only, so the calling test goes on.
  void StandIn(const char* code = _STAND_IN) {
    ASSERT_EQ(luaL_dostring(L, code), 0);
    mLog.trace.lines.clear();
  }
  Variable RunBlob(const std::string& bytes) {
    Buffer buffer;
    // With empty input the buffer is never assigned and holds only its name.
    if (!bytes.empty()) buffer.Assign(bytes.data(), (Qarno::_dword) bytes.size(), true);
    buffer.SetName(L"settings.luc");
    return mManager->RunBuffer(buffer, 1);
  }
  // The value of a Lua expression, as text ("nil" for nil).
  std::string Eval(const std::string& expr) {
    // The tostring call turns nil and booleans into text, so the result can go straight into a
    // std::string. A failing expression comes back as "error: ..." and shows up in the failed
    // comparison; the stack is balanced on both paths.
    std::string code = "return tostring(" + expr + ")";
    if (luaL_dostring(L, code.c_str()) != 0) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "error: " + error;
    }
    std::string out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return out;
  }
  // Answers null when nothing was published under the name. The global "hosts" must already be a
  // table: indexing nil here would raise a Lua error outside any protected call.
  ConfigNode* Host(const char* name = "settings_host") {
    lua_getglobal(L, "hosts");
    lua_getfield(L, -1, name);
    ConfigNode* root = (ConfigNode*) lua_touserdata(L, -1);
    lua_pop(L, 2);
    return root;
  }

  // As a member it is constructed before SetUp makes the manager and destroyed after TearDown
  // releases it, so it covers the manager's whole life.
  QarnoTest::LogCapture mLog;
  LuaScriptManager* mManager = nullptr;
  lua_State* L = nullptr;
};

TEST_F(ScriptConfig, ABlobIsLoadedIntoItsOwnStatePublishedAndBoxed) {
  StandIn();
  Variable answer = RunBlob(Sample().bytes);
  // The answer has kind 0 for a blob that fails as well, so success has to be read from the trace,
  // the roots and the globals.
  EXPECT_TRUE(answer.GetKind() == 0u);
  EXPECT_TRUE(mLog.trace.lines.empty());

  EXPECT_EQ(Eval("settings.items[1].kind"), "1");
  EXPECT_EQ(Eval("settings.items[1].lo"), "3");
  EXPECT_EQ(Eval("settings.items[1].hi"), "7");
  EXPECT_EQ(Eval("settings.items[2].kind"), "4");
  EXPECT_EQ(Eval("settings.items[2].child.items[1].lo"), "9");
  EXPECT_EQ(Eval("#settings.items[2].child.entries"), "0");
  EXPECT_EQ(Eval("settings.entries[1].kind"), "3");
  EXPECT_EQ(Eval("settings.entries[1].first"), std::to_string(0x11223344));
  EXPECT_EQ(Eval("#settings.entries[2].child.items"), "0");

  ASSERT_EQ(mManager->GetConfigRoots().Length(), 1u);
  ConfigNode* root = (ConfigNode*) mManager->GetConfigRoots()[0];
  // The published light userdata and the kept root are the same pointer, not two copies of the
  // tree.
  EXPECT_EQ(Host(), root);

  // The configuration state: the root's userdata at 1, then each distinct
  // string at the index of its number (the repeated one numbered once).
  lua_State* C = root->mOwner;
  ASSERT_NE(C, nullptr);
  EXPECT_NE(C, L);
  // Four slots: the root's userdata plus three distinct strings, although the blob lists four.
  ASSERT_EQ(lua_gettop(C), 4);
  ASSERT_EQ(lua_type(C, 1), LUA_TUSERDATA);
  // Twelve bytes are three 32-bit words: two zeros, then the address of the root.
  EXPECT_EQ(lua_objlen(C, 1), 12u);
  const uint32_t* box = (const uint32_t*) lua_touserdata(C, 1);
  EXPECT_EQ(box[0], 0u);
  EXPECT_EQ(box[1], 0u);
  EXPECT_EQ(box[2], (uint32_t) (uintptr_t) root);
  EXPECT_STREQ(lua_tostring(C, 2), "alpha");
  EXPECT_STREQ(lua_tostring(C, 3), "beta");
  EXPECT_STREQ(lua_tostring(C, 4), "gamma");
  // Every node records the state.
  ConfigNode* item = nullptr;
  // Copies just the low four bytes of the 8-byte item value, which is a whole pointer in this
  // 32-bit layout.
  memcpy(&item, &root->mItemValues[1], 4);
  ConfigNode* entry = nullptr;
  // Offset 24 is the second entry, the one whose word was 0xDEADBEEF in the blob.
  memcpy(&entry, root->mEntries + 24, 4);
  EXPECT_EQ(root->mItemCount, 2);
  EXPECT_EQ(root->mEntryCount, 2);
  EXPECT_EQ(item->mOwner, C);
  EXPECT_EQ(entry->mOwner, C);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptConfig, SavingALoadedTreeWritesTheSameBytesApartFromAddresses) {
  QarnoTest::TempFolder folder(L"config");
  StandIn();
  // The configuration state holds a repeated string once, so a second "alpha" would have no copy
  // to be saved from and the sizes could not match.
  Blob sample = Sample({"alpha", "beta", "gamma"});  // no repeated string
  RunBlob(sample.bytes);
  ConfigNode* root = Host();
  ASSERT_NE(root, nullptr);

  mManager->SaveConfig(root, L"settings", (folder / L"plain.luc").c_str());
  mManager->SaveConfig(root, L"_G.settings", (folder / L"prefixed.luc").c_str());
  EXPECT_TRUE(mLog.trace.lines.empty());
  std::string saved = QarnoTest::TempFolder::ReadBytes(folder / L"plain.luc");
  EXPECT_EQ(QarnoTest::TempFolder::ReadBytes(folder / L"prefixed.luc"), saved);  // "_G." is never written

  // The sizes must agree before masking, because replace throws for an offset past the end of the
  // string.
  ASSERT_EQ(saved.size(), sample.bytes.size());
  std::string expected = sample.bytes;
  // Each range is an offset and a length covering bytes that hold addresses, which differ from run
  // to run. Masking with the same number of stars keeps later offsets valid.
  for (auto& range : sample.ignored) {
    saved.replace(range.first, range.second, range.second, '*');
    expected.replace(range.first, range.second, range.second, '*');
  }
  EXPECT_EQ(saved, expected);

  // The saved blob runs again and assigns the global of its name.
  ASSERT_EQ(luaL_dostring(L, "settings = nil"), 0);
  mManager->RunFile((folder / L"plain.luc").c_str(), 0);
  EXPECT_EQ(Eval("settings.items[2].child.items[1].lo"), "9");
  // The reload adds a second root under the same name; the first one stays in the list.
  EXPECT_EQ(mManager->GetConfigRoots().Length(), 2u);
  EXPECT_TRUE(mLog.trace.lines.empty());
}

TEST_F(ScriptConfig, WithoutLuaconfTheRootIsPublishedAndTheLineFailsSilently) {
  // Publishing works because slot 1 is a table, but there is no __luaconf for the boxing line to
  // call.
  StandIn("hosts = {} setmetatable(_G, {[1] = hosts})");
  // Leaves a known last error behind, so the test can tell that the failing boxing line does not
  // overwrite it.
  mManager->RunText(L"error('earlier')", L"=earlier", 0);
  std::wstring earlier = mManager->GetLastError().GetData();
  ASSERT_NE(earlier.find(L"earlier"), std::wstring::npos);
  mLog.trace.lines.clear();
  mLog.error.lines.clear();

  EXPECT_TRUE(RunBlob(Sample().bytes).GetKind() == 0u);
  EXPECT_NE(Host(), nullptr);
  EXPECT_EQ(Eval("rawget(_G, 'settings')"), "nil");
  EXPECT_TRUE(mLog.trace.lines.empty());
  EXPECT_TRUE(mLog.error.lines.empty());
  EXPECT_EQ(std::wstring(mManager->GetLastError().GetData()), earlier);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptConfig, NamesUpToTheBufferAndNestingUpToTheLimitLoad) {
  StandIn();
  // 1023 bytes is the longest name accepted; the table of corrupt blobs has 1024 as the first that
  // fails. The "_host" suffix comes on top of that length.
  std::string longName(1023, 'n');
  Blob wide;
  wide.Head(longName).Strings({}).Record(0, 0);
  RunBlob(wide.bytes);
  EXPECT_NE(Host((longName + "_host").c_str()), nullptr);
  EXPECT_EQ(Eval(longName + " ~= nil"), "true");

  Blob dotted;
  dotted.Head("game.settings").Strings({}).Record(0, 0);
  // The root is published under the flat key "game.settings_host", while Lua code reads
  // settings_host from the table game. This __index joins the two by putting "game." before the
  // missing key.
  ASSERT_EQ(luaL_dostring(L, "game = setmetatable({}, {__index = function(_, k) return hosts['game.' .. k] end})"), 0);
  RunBlob(dotted.bytes);
  EXPECT_EQ(Eval("type(game.settings)"), "table");

  Blob deep;
  deep.Head("deep").Strings({}).Nest((int) Qarno::_CONFIG_MAX_DEPTH);
  RunBlob(deep.bytes);
  EXPECT_NE(Host("deep_host"), nullptr);

  // Strings up to what the stack holds.
  std::vector<std::string> many;
  // 7000 strings and the root's userdata fill 7001 slots, so "s6999" sits at index 6999 + 2 =
  // 7001. The failing counterpart uses 9000 strings.
  for (int i = 0; i < 7000; ++i) many.push_back("s" + std::to_string(i));
  Blob wideTable;
  wideTable.Head("many").Strings(many).Record(0, 0);
  RunBlob(wideTable.bytes);
  ConfigNode* root = Host("many_host");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(lua_gettop(root->mOwner), 7001);
  EXPECT_STREQ(lua_tostring(root->mOwner, 7001), "s6999");
  EXPECT_TRUE(mLog.trace.lines.empty());
  EXPECT_EQ(mManager->GetConfigRoots().Length(), 4u);
}

// Every blob here must fail with exactly one line and leave nothing: no
// root kept, nothing published, no global assigned, the stack as it was.
TEST_F(ScriptConfig, CorruptBlobsAndUnsafeNamesFailCleanly) {
  StandIn();
  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases;
  auto add = [&](const std::string& what, const Blob& b) { cases.push_back({what, b.bytes}); };
  // Starts a blob with a valid string table, so that the fault lies in the name or in the node
  // data appended to it.
  auto body = [](const std::string& name) {
    Blob b;
    b.Head(name).Strings({"x"});
    return b;
  };

  add("magic, empty name, end mark, no node", Blob().Head("").U32(0xFFFFFFFF));
  add("end mark, no node", Blob().Head("settings").U32(0xFFFFFFFF));
  // Stored low byte first, 0x3143554C is the bytes 4C 55 43 31, the text "LUC1".
  add("magic only", Blob().U32(0x3143554C));
  add("name length cut", Blob().U32(0x3143554C).Raw("\x08\x00"));
  add("name longer than the blob", Blob().U32(0x3143554C).U32(50).Raw("settings"));
  add("name over 1023 bytes", Blob().Head(std::string(1024, 'n')).Strings({}).Record(0, 0));
  // Added to a 32-bit position this length would wrap around and seem to fit, so it has to be
  // compared with the bytes that are left.
  add("name of 4 GB", Blob().U32(0x3143554C).U32(0xFFFFFFFF).Raw("settings"));
  // The name ends up in a line of Lua, so only dotted identifiers that are not keywords may pass.
  // Two of these names would assign the global pwned if they were run as code, which the loop
  // below checks for.
  for (const char* name : {"bad name", "1abc", "a..b", ".a", "a.", "end", "a.end", "x;pwned=1;y", "a-b",
                           "x=1 pwned=1 --", "caf\xE9"})
    add(std::string("name ") + name, body(name).Record(0, 0));
  // The explicit length of 9 keeps the zero byte and the text after it; as a plain C string the
  // name would end at "set", which is valid.
  add("name with a zero byte", body(std::string("set\0tings", 9)).Record(0, 0));
  add("string longer than the data", Blob().Head("settings").U32(1000).Raw("abc"));
  add("string table never ends", Blob().Head("settings").U32(3).Raw("abc"));
  add("node record cut", body("settings").Raw("0123456789"));
  add("negative item count", body("settings").Record(-1, 0));
  add("negative entry count", body("settings").Record(0, -5));
  add("huge item count", body("settings").Record(0x7FFFFFFF, 0));
  // At 24 bytes an entry this count needs 0x180000000 bytes, which wraps to 0x80000000 in 32 bits.
  // The count has to be bounded before it is multiplied.
  add("huge entry count", body("settings").Record(0, 0x10000000));
  add("more items than bytes", body("settings").Record(5, 0).Value(1, 1));
  add("item value cut", body("settings").Record(1, 0).Raw("\x01\x02\x03"));
  add("child item without image", body("settings").Record(1, 0).ChildItem());
  add("child record cut", body("settings").Record(1, 0).ChildItem().Raw("\x01\x00\x00\x00"));
  add("entry cut", body("settings").Record(0, 1).Raw("0123456789"));
  add("child entry without image", body("settings").Record(0, 1).Entry(4, 0));
  add("nesting one level too deep", body("settings").Nest((int) Qarno::_CONFIG_MAX_DEPTH + 1));
  // Has to be refused by counting levels, since recursing 100000 deep could exhaust the native
  // stack first.
  add("nesting far too deep", body("settings").Nest(100000));
  {
    std::vector<std::string> many;
    for (int i = 0; i < 9000; ++i) many.push_back("s" + std::to_string(i));
    add("more strings than the stack holds", Blob().Head("settings").Strings(many).Record(0, 0));
  }
  // Every cut of a good blob after its name.
  Blob sample = Sample();
  // Starts at 16, just after the 8 header bytes and the 8 bytes of the name, and stops one byte
  // short of the whole blob.
  for (size_t n = 8 + 8; n < sample.bytes.size(); ++n)
    cases.push_back({"cut at " + std::to_string(n), sample.bytes.substr(0, n)});
  // Byte flips that break a count, a length or the end mark.
  auto flip = [&](const std::string& what, size_t at, char value) {
    std::string b = sample.bytes;
    b[at] = value;
    cases.push_back({what, b});
  };
  // The root record starts at 16 + 16 + 19 + 4 = 55: the header, four string lengths, the string
  // bytes and the end mark. Changing the strings in Sample moves it.
  size_t strings = 16, root = 16 + 4 * 4 + 5 + 4 + 5 + 5 + 4;  // after "alpha", "beta", "alpha", "gamma", the end
  flip("string length high byte", strings + 3, '\x7F');
  // Byte 54 is the high byte of the end mark, so 0xFFFFFFFF becomes 0x7FFFFFFF and reads as a
  // string length.
  flip("end mark turned into a length", root - 1, '\x7F');
  flip("root item count sign", root + 3, '\x80');
  // The entry count 2 becomes 0x40000002. Times 24 that wraps to 48 in 32 bits, exactly the size
  // of the two real entries, so a check on the wrapped product would let it through.
  flip("root entry count high byte", root + 7, '\x40');
  flip("root item count too large", root, '\x09');

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mLog.trace.lines.clear();
    mLog.error.lines.clear();
    // All cases share one manager, so whatever an earlier case left behind is cleared before the
    // next is judged.
    ASSERT_EQ(luaL_dostring(L, "hosts.settings_host = nil settings = nil pwned = nil"), 0);
    EXPECT_TRUE(RunBlob(c.bytes).GetKind() == 0u);
    EXPECT_EQ(mLog.trace.lines, std::vector<std::wstring>{L"[LS] Load config nodes failed"});
    EXPECT_TRUE(mLog.error.lines.empty());
    EXPECT_EQ(mManager->GetConfigRoots().Length(), 0u);
    EXPECT_EQ(Host(), nullptr);
    // rawget skips the __index link to hosts and sees only a global that was really assigned.
    EXPECT_EQ(Eval("rawget(_G, 'settings')"), "nil");
    EXPECT_EQ(Eval("pwned"), "nil");
    EXPECT_EQ(lua_gettop(L), 0);
  }
}

TEST_F(ScriptConfig, AnyFlippedByteEitherLoadsOrFailsWithOneLine) {
  StandIn();
  Blob sample = Sample();
  // The magic and the name are left alone. Flips inside string text or a plain value can still
  // load, so either outcome is accepted as long as the log agrees with it.
  for (size_t at = 16; at < sample.bytes.size(); ++at) {
    SCOPED_TRACE(at);
    std::string b = sample.bytes;
    b[at] = (char) (b[at] ^ 0xFF);
    mLog.trace.lines.clear();
    // Blobs that load add up in the same manager, so success is a growth by one and not a fixed
    // count.
    Qarno::_dword before = mManager->GetConfigRoots().Length();
    RunBlob(b);
    bool loaded = mManager->GetConfigRoots().Length() == before + 1;
    if (loaded)
      EXPECT_TRUE(mLog.trace.lines.empty());
    else
      EXPECT_EQ(mLog.trace.lines, std::vector<std::wstring>{L"[LS] Load config nodes failed"});
    EXPECT_EQ(lua_gettop(L), 0);
  }
}

TEST_F(ScriptConfig, ARootThatCannotBePublishedIsNotKept) {
  // Three ways to lack a publishing table: _G as the manager made it, a metatable without slot 1,
  // and a slot 1 that is not a table.
  for (const char* setup : {"", "setmetatable(_G, {})", "setmetatable(_G, {[1] = 'not a table'})"}) {
    SCOPED_TRACE(setup);
    StandIn(setup);
    RunBlob(Sample().bytes);
    EXPECT_EQ(mLog.trace.lines, std::vector<std::wstring>{L"[LS] Load config nodes failed"});
    EXPECT_EQ(mManager->GetConfigRoots().Length(), 0u);
    EXPECT_EQ(lua_gettop(L), 0);
  }
  // Nothing of a blob is read for a start past the end.
  const Qarno::_byte data[4] = {0};
  mLog.trace.lines.clear();
  // Called directly with start and end swapped, the loader answers null without a trace line,
  // unlike a corrupt blob that goes through RunBuffer.
  EXPECT_EQ(mManager->LoadConfigNodes(data + 4, data, "settings_host"), nullptr);
  EXPECT_TRUE(mLog.trace.lines.empty());
}

TEST_F(ScriptConfig, SaveReportsAMissingTreeAFileItCannotMakeAndANameItCannotLoad) {
  QarnoTest::TempFolder folder(L"config");
  ConfigNode leaf = {0, 0, nullptr, nullptr, nullptr, nullptr};

  mManager->SaveConfig(nullptr, L"settings", (folder / L"none.luc").c_str());
  EXPECT_EQ(mLog.trace.lines, std::vector<std::wstring>{L"[LS] Convert config needs a conf object"});
  EXPECT_EQ(QarnoTest::TempFolder::ReadBytes(folder / L"none.luc"), "<missing>");

  // A file in the way of the folder.
  QarnoTest::TempFolder::WriteBytes(folder / L"file", "x");
  // The valid name gets a path that leads through a plain file, and the two bad names get a path
  // that could be written. Both faults give the same trace line, and a bad name must not leave a
  // file.
  for (const wchar_t* name : {L"settings", L"bad name", L"end"}) {
    mLog.trace.lines.clear();
    std::wstring path = std::wstring(name) == L"settings" ? folder / L"file\\sub\\out.luc" : folder / L"named.luc";
    mManager->SaveConfig(&leaf, name, path.c_str());
    EXPECT_EQ(mLog.trace.lines, std::vector<std::wstring>{L"[LS] Can't create file for saving config"}) << name;
  }
  EXPECT_EQ(QarnoTest::TempFolder::ReadBytes(folder / L"named.luc"), "<missing>");
}

TEST_F(ScriptConfig, ANativeTreeSavesWithoutStringsAndLoadsBack) {
  QarnoTest::TempFolder folder(L"config");
  StandIn();
  Qarno::_byte kinds[2] = {5, 4};
  Qarno::_qword values[2] = {0x0102030405060708ull, 0};
  // A tree built in native code has no owning Lua state, so the saver has no strings to list and
  // writes an empty string table.
  ConfigNode child = {0, 0, nullptr, nullptr, nullptr, nullptr};
  ConfigNode* childAddress = &child;
  // The child's address goes into the low four bytes and the upper half stays zero, the same form
  // a loaded item has.
  memcpy(&values[1], &childAddress, 4);
  ConfigNode root = {2, 0, kinds, values, nullptr, nullptr};
  mManager->SaveConfig(&root, L"_G.native", (folder / L"native.luc").c_str());
  EXPECT_TRUE(mLog.trace.lines.empty());

  Blob expected;
  expected.Head("native").Strings({}).Record(2, 0).Value(5, 0x0102030405060708ull).ChildItem().Record(0, 0);
  std::string saved = QarnoTest::TempFolder::ReadBytes(folder / L"native.luc");
  ASSERT_EQ(saved.size(), expected.bytes.size());
  for (auto& range : expected.ignored) {
    saved.replace(range.first, range.second, range.second, '*');
    expected.bytes.replace(range.first, range.second, range.second, '*');
  }
  EXPECT_EQ(saved, expected.bytes);

  mManager->RunFile((folder / L"native.luc").c_str(), 0);
  // The low half of 0x0102030405060708 is 0x05060708, or 84281096, and the high half is
  // 0x01020304, or 16909060.
  EXPECT_EQ(Eval("native.items[1].lo"), std::to_string(0x05060708));
  EXPECT_EQ(Eval("native.items[1].hi"), std::to_string(0x01020304));
  EXPECT_EQ(Eval("#native.items[2].child.items"), "0");
}

}  // namespace
