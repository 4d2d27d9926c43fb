// The Lua script manager: its registry slot and states, the libraries of
// the states it makes, compiling and running with the three result modes,
// captured errors (chunk name, line, traceback, callback, log lines), the
// full collection after a failure, script files through the file layer
// and through a resource manager, and native-call frames with call errors.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "Common/Buffer.h"
#include "Support/LogCapture.h"
#include "Platform/FileSystem.h"
#include "Script/LuaScriptManager.h"
#include "Storage/IResourceManager.h"

using Qarno::Buffer;
using Qarno::LuaScriptManager;
using Qarno::Variable;

namespace {

// Holds the texts given to the error callback, in call order. RecordError is passed as a plain
// function pointer and cannot reach a fixture, so the list lives at file level and SetUp empties
// it before each test.
std::vector<std::wstring> sCallbackTexts;
void RecordError(const wchar_t* text) { sCallbackTexts.push_back(text); }

// Compares whole lines, not parts of them, so a sink may hold unrelated lines as long as one
// equals the text exactly.
bool Contains(const std::vector<std::wstring>& lines, const std::wstring& text) {
  for (const std::wstring& line : lines)
    if (line == text) return true;
  return false;
}

// The table slot of a virtual member function: GCC's member pointers hold
// 1 + the slot's byte offset for a virtual function.
template <typename F>
unsigned Slot(F function) {
  // Such a pointer is two words, the function word and an adjustment for the object pointer. The
  // check keeps the memcpy below within the argument.
  static_assert(sizeof(F) == 2 * sizeof(void*), "member function pointer");
  uintptr_t words[2];
  memcpy(words, &function, sizeof words);
  // With 8-byte pointers, slot 8 starts at byte 64 and is stored as 65, so (65 - 1) / 8 gives 8
  // again. The result means nothing for a member function that is not virtual.
  return (unsigned) ((words[0] - 1) / sizeof(void*));
}

TEST(ScriptInterfaces, OperationsSitInTheirTableSlots) {
  using I = Qarno::IScriptManager;
  using Qarno::ScriptObject;
  using Qarno::StringPtr;
  using Qarno::_dword;
  // A virtual function added, removed or moved ahead of one of these shifts the later slots, so
  // the expected numbers pin the order of the declarations as well as their presence.
  EXPECT_EQ(Slot(&I::Release), 0u);
  EXPECT_EQ(Slot(&I::GetScriptContext), 8u);
  EXPECT_EQ(Slot(&I::RunFile), 14u);
  // The cast chooses one overload. The address of an overloaded name has no single type from which
  // Slot could deduce F.
  EXPECT_EQ(Slot(static_cast<void (I::*)(ScriptObject*, const char*, const Variable&)>(&I::SetGlobal)), 15u);
  EXPECT_EQ(Slot(static_cast<Variable (I::*)(ScriptObject*, StringPtr)>(&I::GetGlobal)), 18u);
  EXPECT_EQ(Slot(&I::BeginClass), 19u);
  EXPECT_EQ(Slot(&I::ReleaseNativeRef), 33u);
  EXPECT_EQ(Slot(&I::GetCallee), 35u);
  EXPECT_EQ(Slot(&I::SetCallHandler), 37u);
  EXPECT_EQ(Slot(&I::GetArgCount), 43u);
  EXPECT_EQ(Slot(&I::GetArgVariable), 58u);
  EXPECT_EQ(Slot(&I::ReturnVariable), 59u);
  EXPECT_EQ(Slot(&I::ReturnObject), 74u);
  EXPECT_EQ(Slot(&I::SetCallError), 75u);
  EXPECT_EQ(
      Slot(static_cast<Variable (I::*)(ScriptObject*, _dword, const Qarno::Array<Variable>&)>(&I::CallFunction)),
      76u);
  EXPECT_EQ(Slot(static_cast<Variable (I::*)(ScriptObject*, _dword)>(&I::CallFunction)), 78u);
  EXPECT_EQ(Slot(&I::EnableProfile), 79u);
  EXPECT_EQ(Slot(&I::RaiseErrorCallback), 87u);
  EXPECT_EQ(Slot(&I::SaveConfig), 90u);

  using R = Qarno::IResourceManager;
  EXPECT_EQ(Slot(&R::Release), 0u);
  EXPECT_EQ(Slot(&R::GetArchiveCount), 14u);
  EXPECT_EQ(Slot(&R::LoadResource), 40u);
  EXPECT_EQ(Slot(&R::EnumResources), 49u);
}

class ScriptManager : public ::testing::Test {
 protected:
  void SetUp() override {
    sCallbackTexts.clear();
    // Creating the manager also enters it in the engine's registry, where the native functions of
    // the frame tests look it up.
    mManager = new LuaScriptManager();
    mManager->SetErrorCallback(&RecordError);
    // Stays the state at index 0 for the whole test, even after a test switches the manager to
    // another state.
    L = mManager->GetLuaState();
  }
  void TearDown() override {
    // A test that releases the manager itself must set mManager to null, or it would be released
    // twice here. The registry slot has to be empty on either path.
    if (mManager != nullptr) mManager->Release();
    EXPECT_EQ(Qarno::GetEngine()->mScriptManager, nullptr);
  }

  // A buffer holding a copy of `size` bytes, named `name`.
  static void Fill(Buffer& buffer, const wchar_t* name, const char* bytes, size_t size) {
    // The size is passed on explicitly, so zero bytes inside the data are kept. The overload
    // without a size measures with strlen and ends at the first zero byte.
    buffer.Assign(bytes, (Qarno::_dword) size, true);
    buffer.SetName(name);
  }
  static void Fill(Buffer& buffer, const wchar_t* name, const char* text) { Fill(buffer, name, text, strlen(text)); }

  std::wstring LastError() { return mManager->GetLastError().GetData(); }
  // Reads the global from L, not from the manager's current state, and pops it again so that the
  // stack height checks in the tests stay valid.
  bool GlobalIsNil(const char* name) {
    lua_getglobal(L, name);
    bool nil = lua_isnil(L, -1);
    lua_pop(L, 1);
    return nil;
  }

  QarnoTest::LogCapture mLog;
  LuaScriptManager* mManager = nullptr;
  lua_State* L = nullptr;
};

TEST_F(ScriptManager, EntersTheRegistryWithOneCurrentStateAndRefusesInvalidIndexes) {
  EXPECT_EQ(Qarno::GetEngine()->mScriptManager, mManager);
  EXPECT_EQ(mManager->GetScriptType(), 2);
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(mManager->GetScriptContext(), L);

  // Index 1 is one past the only existing state and -1 lies below the range. Each must log exactly
  // one line and leave the current state as it was.
  for (int index : {1, -1}) {
    mLog.trace.lines.clear();
    EXPECT_FALSE(mManager->SwitchState(index));
    EXPECT_EQ(mLog.trace.lines,
              std::vector<std::wstring>{L"[LS] Failed to switch script state to invalid index " +
                                        std::to_wstring(index)});
    EXPECT_EQ(mManager->GetLuaState(), L);
  }
  // Index 0 stays usable, and a second state is a different one.
  EXPECT_TRUE(mManager->SwitchState(0));
  int second = mManager->CreateState(nullptr);
  EXPECT_EQ(second, 1);
  ASSERT_TRUE(mManager->SwitchState(second));
  EXPECT_NE(mManager->GetLuaState(), L);
  // Sets a global in the second state only. GlobalIsNil then looks in the first one, which shows
  // that the two states do not share their globals.
  mManager->RunText(L"marker = 1", L"=second", 0);
  ASSERT_TRUE(mManager->SwitchState(0));
  EXPECT_TRUE(GlobalIsNil("marker"));
}

TEST_F(ScriptManager, OwnStatesOpenTheListedLibrariesOnlyWithTheJitSwitchedOff) {
  // The package library is what defines require, so both are absent together.
  for (const char* name : {"io", "os", "package", "ffi", "require"})
    EXPECT_TRUE(GlobalIsNil(name)) << name;
  for (const char* name : {"coroutine", "table", "string", "math", "bit", "debug", "jit", "print"})
    EXPECT_FALSE(GlobalIsNil(name)) << name;
  // LuaJIT's jit.status answers the on/off flag first and CPU details after it. The bool kind
  // shows that the first result is the one converted.
  Variable status = mManager->RunText(L"return jit.status()", L"=jit", 1);
  EXPECT_EQ(status.GetKind(), (Qarno::_dword) Variable::_TYPE_BOOL);
  EXPECT_EQ(status.GetValue().mBool, 0);
}

TEST_F(ScriptManager, AdoptedStateGainsOnlyThreeRegistryEntriesAndOutlivesTheManager) {
  // Walks the registry with lua_next, which needs the previous key on top of the stack. Only the
  // value is popped in each round, and the final call removes the last key, so the stack ends as
  // it began.
  auto count = [](lua_State* state) {
    int n = 0;
    lua_pushnil(state);
    while (lua_next(state, LUA_REGISTRYINDEX) != 0) {
      lua_pop(state, 1);
      ++n;
    }
    return n;
  };
  // A state from luaL_newstate has no libraries opened, yet its registry may already hold entries,
  // so the test compares counts from before and after adoption.
  lua_State* own = luaL_newstate();
  int before = count(own);
  int index = mManager->CreateState(own);
  // The manager's own first state holds index 0, so the adopted one gets 1.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(count(own), before + 3);
  lua_getglobal(own, "print");
  EXPECT_TRUE(lua_isnil(own, -1));  // nothing opened in it
  lua_pop(own, 1);
  EXPECT_EQ(lua_gettop(own), 0);

  mManager->Release();
  mManager = nullptr;
  // Not closed by the manager: still a working state.
  EXPECT_EQ(luaL_dostring(own, "return 1 + 1"), 0);
  // The test created this state and still owns it after the manager is gone, so it has to close it
  // here.
  lua_close(own);
}

// Counts finalizer runs on the C++ side, because a counter kept in Lua would vanish together with
// the state being closed.
int sFinalized = 0;
int NoteFinalized(lua_State*) {
  ++sFinalized;
  return 0;
}

TEST_F(ScriptManager, ReleaseClosesTheStatesItMadeAndClearsTheRegistrySlot) {
  sFinalized = 0;
  ASSERT_TRUE(mManager->SwitchState(mManager->CreateState(nullptr)));
  for (int index : {0, 1}) {
    ASSERT_TRUE(mManager->SwitchState(index));
    lua_State* state = mManager->GetLuaState();
    lua_pushcfunction(state, &NoteFinalized);
    lua_setglobal(state, "noteFinalized");
    // newproxy(true) makes a userdata with a metatable of its own, needed because tables do not
    // honour __gc in this Lua. The global keep holds it reachable, so its finalizer can run only
    // when the state is closed.
    mManager->RunText(L"keep = newproxy(true) getmetatable(keep).__gc = noteFinalized", L"=keep", 0);
    ASSERT_TRUE(LastError().empty()) << LastError();
  }
  EXPECT_EQ(sFinalized, 0);
  mManager->Release();
  mManager = nullptr;
  // One finalizer for each of the two states: both are closed, not just the one that is current at
  // the release.
  EXPECT_EQ(sFinalized, 2);
  EXPECT_EQ(Qarno::GetEngine()->mScriptManager, nullptr);
}

TEST_F(ScriptManager, CompileTextAnswersAReferenceWithoutRunningOrZeroWithTheMessage) {
  // The assignment lacks its right side, so the parser fails at the end of the text and names
  // <eof>. The same message must reach the last error, both log sinks and the callback.
  EXPECT_EQ(mManager->CompileText(L"x = "), 0);
  std::wstring message = LastError();
  EXPECT_NE(message.find(L"x = "), std::wstring::npos) << message;  // the chunk name is the text
  EXPECT_NE(message.find(L"<eof>"), std::wstring::npos) << message;
  EXPECT_TRUE(Contains(mLog.trace.lines, message));
  EXPECT_TRUE(Contains(mLog.error.lines, message));
  EXPECT_EQ(sCallbackTexts, std::vector<std::wstring>{message});

  int reference = mManager->CompileText(L"x = 1");
  ASSERT_NE(reference, 0);
  EXPECT_TRUE(LastError().empty());
  EXPECT_TRUE(GlobalIsNil("x"));
  // The reference is a key in the Lua registry under which the compiled function is kept. Only
  // this call runs it, which is why x is still nil just above.
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  EXPECT_FALSE(GlobalIsNil("x"));
}

TEST_F(ScriptManager, FailedRunKeepsChunkNameLineAndTracebackAndReportsIt) {
  Buffer script;
  Fill(script, L"launcher.lua", "local a = 1\nlocal function f() error('boom') end\nf()\n");
  int top = lua_gettop(L);
  Variable answer = mManager->RunBuffer(script, 0);
  EXPECT_EQ(answer.GetKind(), (Qarno::_dword) Variable::_TYPE_NULL);
  EXPECT_EQ(lua_gettop(L), top);

  std::wstring message = LastError();
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // message starts with this text. The tests below use the same idiom.
  EXPECT_EQ(message.rfind(L"launcher.lua:2: boom\nstack traceback:", 0), 0u) << message;
  // The traceback starts at the raising function (error itself) and
  // shows every caller.
  EXPECT_NE(message.find(L"stack traceback:\n\t[C]: in function 'error'\n\tlauncher.lua:2: in function 'f'\n"
                         L"\tlauncher.lua:3: in main chunk"),
            std::wstring::npos)
      << message;
  EXPECT_EQ(sCallbackTexts, std::vector<std::wstring>{message});
  EXPECT_TRUE(Contains(mLog.trace.lines, message));
  EXPECT_TRUE(Contains(mLog.error.lines, message));

  // One line when errors share the trace sink; a success empties the text.
  mLog.ShareErrorWithTrace();
  mLog.trace.lines.clear();
  // Lua drops a leading @ or = from a chunk name in its messages, so this chunk reports as
  // again.lua. A name without either mark is shown as quoted source text.
  mManager->RunText(L"error('again')", L"@again.lua", 0);
  EXPECT_EQ(mLog.trace.lines.size(), 1u);
  EXPECT_EQ(mLog.trace.lines[0].rfind(L"again.lua:1: again", 0), 0u);
  mManager->RunText(L"local ok = 1", L"=fine", 0);
  EXPECT_TRUE(LastError().empty());
}

TEST_F(ScriptManager, NonStringErrorsFailWithAnEmptyTextAndNoCallback) {
  // The error value is a table with no text to report. The run still fails and answers null, just
  // as it does for a string error.
  Variable answer = mManager->RunText(L"error({})", L"=table", 1);
  EXPECT_EQ(answer.GetKind(), (Qarno::_dword) Variable::_TYPE_NULL);
  EXPECT_TRUE(LastError().empty());
  EXPECT_TRUE(sCallbackTexts.empty());
  EXPECT_TRUE(Contains(mLog.trace.lines, L""));  // still reported, as an empty line

  // Without the debug library the plain message is kept.
  mManager->RunText(L"debug = nil", L"=nodebug", 0);
  mManager->RunText(L"error('plain')", L"=plain", 0);
  // The whole text is compared: chunk name, line and message, with no traceback after them.
  EXPECT_EQ(LastError(), L"plain:1: plain");
}

TEST_F(ScriptManager, ResultModesDropConvertOrLeaveTheResult) {
  Buffer five;
  Fill(five, L"five.lua", "return 5");
  for (bool text : {false, true}) {
    SCOPED_TRACE(text ? "RunText" : "RunBuffer");
    // Runs the same one-line script by either entry point, so both must treat the three modes
    // alike.
    auto run = [&](int mode) {
      return text ? mManager->RunText(L"return 5", L"=five", mode) : mManager->RunBuffer(five, mode);
    };
    int top = lua_gettop(L);
    Variable dropped = run(0);
    EXPECT_EQ(dropped.GetKind(), (Qarno::_dword) Variable::_TYPE_NULL);
    EXPECT_EQ(lua_gettop(L), top);

    // Mode 1 turns the Lua number into a double and takes it off the stack, so the height is
    // unchanged.
    Variable converted = run(1);
    EXPECT_EQ(converted.GetKind(), (Qarno::_dword) Variable::_TYPE_DOUBLE);
    EXPECT_EQ(converted.GetValue().mDouble, 5.0);
    EXPECT_EQ(lua_gettop(L), top);

    // Mode 2 answers null as well, but the value stays on the Lua stack for the caller to pop.
    // IsResultWaiting tells this apart from a dropped result.
    Variable left = run(2);
    EXPECT_EQ(left.GetKind(), (Qarno::_dword) Variable::_TYPE_NULL);
    ASSERT_EQ(lua_gettop(L), top + 1);
    EXPECT_EQ(lua_tonumber(L, -1), 5.0);
    EXPECT_TRUE(mManager->IsResultWaiting());
    lua_pop(L, 1);
  }
}

TEST_F(ScriptManager, BuffersCompileUpToAZeroByteAndRunWhole) {
  const char source[] = "x = 1\0this is not Lua";
  Buffer buffer;
  Fill(buffer, L"zero.lua", source, sizeof source - 1);
  EXPECT_NE(mManager->CompileBuffer(buffer), 0);
  Variable failed = mManager->RunBuffer(buffer, 0);
  EXPECT_EQ(failed.GetKind(), (Qarno::_dword) Variable::_TYPE_NULL);
  EXPECT_EQ(LastError().rfind(L"zero.lua:1:", 0), 0u) << LastError();

  // Precompiled chunks carry zero bytes and run from a buffer.
  ASSERT_EQ(luaL_dostring(L, "return string.dump(function() return 7 end)"), 0);
  size_t size = 0;
  const char* bytes = lua_tolstring(L, -1, &size);
  Buffer compiled;
  // The bytes belong to the Lua string on the stack, so the copy has to be made before the pop
  // lets the collector free them.
  Fill(compiled, L"seven.luac", bytes, size);
  lua_pop(L, 1);
  Variable seven = mManager->RunBuffer(compiled, 1);
  EXPECT_EQ(seven.GetValue().mDouble, 7.0) << LastError();
  // Compiling stops at the first zero byte, so a dump that runs as a buffer is still refused here.
  EXPECT_EQ(mManager->CompileBuffer(compiled), 0);
}

TEST_F(ScriptManager, TextOperationsRefusePrecompiledCode) {
  // What a precompiled chunk looks like when cut at its first zero byte.
  const wchar_t cut[] = L"\x1bLJ\x02\x02";
  // The escape byte 0x1b at the start marks a chunk as precompiled. The loader rejects it by kind,
  // before reading any further.
  EXPECT_EQ(mManager->CompileText(cut), 0);
  EXPECT_NE(LastError().find(L"attempt to load chunk with wrong mode"), std::wstring::npos) << LastError();
  Buffer buffer;
  Fill(buffer, L"cut.luac", "\x1bLJ\x02\x02");
  EXPECT_EQ(mManager->CompileBuffer(buffer), 0);
  EXPECT_NE(LastError().find(L"attempt to load chunk with wrong mode"), std::wstring::npos) << LastError();
  Variable run = mManager->RunText(cut, L"=cut", 1);
  EXPECT_EQ(run.GetKind(), (Qarno::_dword) Variable::_TYPE_NULL);
  EXPECT_NE(LastError().find(L"attempt to load chunk with wrong mode"), std::wstring::npos) << LastError();
}

TEST_F(ScriptManager, CutPrecompiledBuffersAreRefusedBeforeLoading) {
  // The outer chunk sets seven to 0 and the dumped function would set it to 7. A cut chunk that
  // ran in spite of the refusal would therefore show in the global.
  ASSERT_EQ(luaL_dostring(L, "seven = 0 return string.dump(function() seven = 7 return 7 end)"), 0);
  size_t size = 0;
  const char* bytes = lua_tolstring(L, -1, &size);
  std::string dump(bytes, size);
  lua_pop(L, 1);
  int top = lua_gettop(L);
  // The cuts leave just the first byte, the first four, half of the dump and everything except the
  // last byte, so even the smallest loss at the end must be noticed.
  for (size_t cut : {(size_t) 1, (size_t) 4, size / 2, size - 1}) {
    mLog.trace.lines.clear();
    Buffer buffer;
    Fill(buffer, L"cut.luac", dump.data(), cut);
    Variable failed = mManager->RunBuffer(buffer, 1);
    EXPECT_EQ(failed.GetKind(), (Qarno::_dword) Variable::_TYPE_NULL) << cut;
    // The text is the manager's own and names the buffer, which shows that the refusal does not
    // come from the Lua loader.
    EXPECT_EQ(LastError(), L"[LS] RunBuffer: cut.luac is not a sound precompiled chunk") << cut;
    EXPECT_TRUE(Contains(mLog.trace.lines, LastError())) << cut;
    EXPECT_EQ(lua_gettop(L), top);
  }
  lua_getglobal(L, "seven");
  EXPECT_EQ(lua_tonumber(L, -1), 0.0);
  lua_pop(L, 1);
}

TEST_F(ScriptManager, FailedCallsCollectAllGarbageAtOnce) {
  // With automatic collection stopped, the finalizer below can run only through a full collection
  // that the manager itself starts.
  mManager->RunText(L"collectgarbage('stop')", L"=stop", 0);
  // The proxy becomes unreachable before the error is raised. Its finalizer sets a global, so the
  // collection is visible from outside once the failed run has returned.
  mManager->RunText(
      L"local p = newproxy(true)\n"
      L"getmetatable(p).__gc = function() collected = true end\n"
      L"p = nil\n"
      L"error('after the garbage')",
      L"=garbage", 0);
  EXPECT_FALSE(GlobalIsNil("collected"));
}

TEST_F(ScriptManager, ScriptFilesComeFromTheFileLayerAndMissingOnesAreQuiet) {
  mLog.trace.lines.clear();
  Variable missing = mManager->RunFile(L"no-such-script.lua", 0);
  // A script that is not found answers _TYPE_NONE, whereas a failed run in the tests above answers
  // _TYPE_NULL, so a caller can tell the two apart.
  EXPECT_EQ(missing.GetKind(), (Qarno::_dword) Variable::_TYPE_NONE);
  EXPECT_TRUE(missing.GetName().Length() == 0);
  EXPECT_EQ(mManager->CompileFile(L"no-such-script.lua"), 0);
  EXPECT_TRUE(mLog.trace.lines.empty());
  EXPECT_TRUE(mLog.error.lines.empty());

  const char text[] = "answer = 42\nerror('from a file')\n";
  ASSERT_TRUE(Qarno::Platform::WriteFile(L"scriptmgr-file.lua", text, sizeof text - 1));
  mManager->RunFile(L"scriptmgr-file.lua", 0);
  EXPECT_NE(LastError().find(L"scriptmgr-file.lua:2: from a file"), std::wstring::npos) << LastError();
  EXPECT_FALSE(GlobalIsNil("answer"));
  // Compiling does not execute the file, so the error call in it does no harm here.
  EXPECT_NE(mManager->CompileFile(L"scriptmgr-file.lua"), 0);
  Qarno::Platform::DeleteFile(L"scriptmgr-file.lua");
}

// A resource manager that serves one script by name; every other
// operation answers its failure value.
class OneScriptResources : public Qarno::IResourceManager {
 public:
  using StringPtr = Qarno::StringPtr;
  using _dword = Qarno::_dword;
  using Archive = Qarno::IDataArchive;
  using Stream = Qarno::IDataStream;
  using Digest = Qarno::MD5Code;

  // Records each requested name in order, including refused ones, so the test can see how often
  // the manager asked.
  std::vector<std::wstring> mLoads;
  bool mLastDecompress = false;

  bool LoadResource(StringPtr name, Buffer& data, bool decompress) override {
    mLoads.push_back(name.GetData());
    mLastDecompress = decompress;
    if (std::wstring(name.GetData()) != L"packed.lua") return false;
    const char text[] = "return 'from the pack'";
    // The text is a local array, so the buffer needs its own copy to outlive this call.
    data.Assign(text, sizeof text - 1, true);
    data.SetName(L"packed.lua");
    return true;
  }

  // Does nothing because the test keeps the object on its stack, where it must not be deleted.
  void Release() override {}
  void SetOpenStreamCallback(Qarno::StreamOpenedCallback) override {}
  Archive* CreateDiskArchive(StringPtr, StringPtr) override { return nullptr; }
  Archive* CreateHashArchive(StringPtr, StringPtr, StringPtr, _dword, _dword, _dword) override { return nullptr; }
  Archive* CreateHashArchive(StringPtr, StringPtr, _dword) override { return nullptr; }
  Archive* CreateMemArchive(StringPtr, StringPtr) override { return nullptr; }
  Archive* CreateReservedArchive(StringPtr, StringPtr) override { return nullptr; }
  Archive* OpenDiskArchive(StringPtr, StringPtr, StringPtr, const Buffer*) override { return nullptr; }
  Archive* OpenHashArchive(StringPtr, StringPtr, StringPtr, _dword, _dword, _dword, _dword) override {
    return nullptr;
  }
  Archive* OpenHashArchive(StringPtr, StringPtr, bool, _dword, _dword) override { return nullptr; }
  Archive* OpenChunkArchive(StringPtr, StringPtr, bool, _dword, _dword) override { return nullptr; }
  Archive* OpenMemArchive(StringPtr, StringPtr, const void*, _dword) override { return nullptr; }
  Archive* OpenZipArchive(StringPtr, StringPtr, StringPtr) override { return nullptr; }
  Archive* OpenZipArchive(StringPtr, StringPtr, const void*, _dword) override { return nullptr; }
  _dword GetArchiveCount() override { return 0; }
  Archive* GetArchive(_dword) override { return nullptr; }
  Archive* FindArchive(StringPtr) override { return nullptr; }
  void CopyArchive(Archive*, Archive*) override {}
  void MoveArchive(Archive*, Archive*) override {}
  void CloseArchive(Archive*& archive) override { archive = nullptr; }
  void CloseAllArchives() override {}
  Stream* CreateMemStream(StringPtr, const Buffer&, const Digest&) override { return nullptr; }
  Stream* CreateMemStream(StringPtr, _dword, const Digest&) override { return nullptr; }
  Stream* OpenStream(StringPtr) override { return nullptr; }
  Stream* AddRefStream(Stream* stream) override { return stream; }
  bool ReleaseStream(Stream*& stream) override {
    stream = nullptr;
    return false;
  }
  bool WriteResource(StringPtr, const Buffer&, const Digest&) override { return false; }
  bool WriteResource(StringPtr, const void*, _dword, const Digest&) override { return false; }
  bool WriteResourceFile(StringPtr, const Buffer&, const Digest&) override { return false; }
  bool WriteResourceFile(StringPtr, const void*, _dword, const Digest&) override { return false; }
  bool RemoveResource(StringPtr) override { return false; }
  bool GetResourceInfo(StringPtr, _dword&, Digest&) override { return false; }
  bool HasResource(StringPtr) override { return false; }
  void PushLoadStack(StringPtr) override {}
  void PopLoadStack() override {}
  void ResetFailedLoads() override {}
  _dword GetFailedLoads() override { return 0; }
  void SetPackKey(StringPtr) override {}
  StringPtr GetPackKey() override { return StringPtr(); }
  bool LoadResourceOrInfo(StringPtr, Buffer&, Buffer&, bool) override { return false; }
  bool CopyResource(StringPtr, StringPtr) override { return false; }
  bool MoveResource(StringPtr, StringPtr) override { return false; }
  bool CompareResources(StringPtr, StringPtr) override { return false; }
  _dword GetSearchFolderCount() override { return 0; }
  StringPtr GetSearchFolder(_dword) override { return StringPtr(); }
  void AddSearchFolder(StringPtr) override {}
  void RemoveSearchFolder(StringPtr) override {}
  void ClearSearchFolders() override {}
  _dword EnumResources(Qarno::ArchiveEnumCallback, _dword, _dword) override { return 0; }
};

TEST_F(ScriptManager, ScriptFilesComeFromTheResourceManagerWhenThereIsOne) {
  OneScriptResources resources;
  // The registry holds a bare pointer to a local object, so it has to be reset before the test
  // returns and the object is gone.
  Qarno::GetEngine()->mResourceManager = &resources;
  // The file has the same name but a different text, so the answer reveals which of the two
  // sources was used.
  const char text[] = "return 'from the file layer'";
  ASSERT_TRUE(Qarno::Platform::WriteFile(L"packed.lua", text, sizeof text - 1));

  Variable answer = mManager->RunFile(L"packed.lua", 1);
  EXPECT_EQ(std::wstring(answer.GetString().GetData()), L"from the pack");
  EXPECT_TRUE(resources.mLastDecompress);
  EXPECT_EQ(mManager->CompileFile(L"other.lua"), 0);
  EXPECT_EQ(mManager->RunFile(L"other.lua", 0).GetKind(), (Qarno::_dword) Variable::_TYPE_NONE);
  // One request per operation: the run of packed.lua, then the compile and the run of other.lua.
  // An earlier refusal is not remembered, as other.lua is asked for twice.
  EXPECT_EQ(resources.mLoads, (std::vector<std::wstring>{L"packed.lua", L"other.lua", L"other.lua"}));

  Qarno::GetEngine()->mResourceManager = nullptr;
  Qarno::Platform::DeleteFile(L"packed.lua");
}

// ---- native-call frames --------------------------------------------------------------

// What the test's native functions saw.
struct NativeLog {
  const void* callee = nullptr;
  Qarno::ScriptObject* self = nullptr;
  Qarno::_dword depth = 0;
  int calls = 0;
};
NativeLog sNative;

// A native function receives only the Lua state, so it finds the manager through the engine's
// registry. The cast holds because the fixture puts a LuaScriptManager there.
LuaScriptManager* Manager() { return static_cast<LuaScriptManager*>(Qarno::GetEngine()->mScriptManager); }

// A void native function: opens its frame, records what it sees, closes it.
int PlainNative(lua_State*) {
  LuaScriptManager* manager = Manager();
  // GetCallee opens the frame and so has to come before GetSelf and GetFrameDepth. A null member
  // makes it take the address from the closure's upvalue.
  sNative.callee = manager->GetCallee(nullptr, 0, 0, 0);
  sNative.self = manager->GetSelf(0, false);
  sNative.depth = manager->GetFrameDepth();
  ++sNative.calls;
  return manager->ReturnNone();
}

// Runs a failing chunk from inside the call.
int RunsFailingChunk(lua_State*) {
  LuaScriptManager* manager = Manager();
  manager->GetCallee(nullptr, 0, 0, 0);
  Buffer inner;
  inner.Assign("error('inner boom')", 19, true);
  inner.SetName(L"inner.lua");
  manager->RunBuffer(inner, 0);
  // The call ends in a Lua error, which may jump out without running C++ destructors, so the
  // buffer's memory is released by hand beforehand.
  inner.Release();
  return manager->ReturnNone();
}

// Sets its call error and finishes.
int FailsWithPercent(lua_State*) {
  LuaScriptManager* manager = Manager();
  manager->GetCallee(nullptr, 0, 0, 0);
  // The percent sign would be altered if the text were used as a format string on its way to Lua.
  manager->SetCallError(L"100% done");
  return manager->ReturnNone();
}

// Opens a frame and raises without closing it.
int RaisesInsideFrame(lua_State* state) {
  Manager()->GetCallee(nullptr, 0, 0, 0);
  lua_pushstring(state, "raised inside");
  // lua_error does not return, so ReturnNone is skipped and the frame stays open until the manager
  // unwinds it.
  return lua_error(state);
}

// Runs a chunk in result mode 2 and returns its result.
int ReturnsRunResult(lua_State*) {
  LuaScriptManager* manager = Manager();
  manager->GetCallee(nullptr, 0, 0, 0);
  // Mode 2 leaves the string on the stack, and ReturnNone then passes it to the script as the
  // result of this call.
  manager->RunText(L"return 'left by the run'", L"=left", 2);
  return manager->ReturnNone();
}

class ScriptManagerFrames : public ScriptManager {
 protected:
  void SetUp() override {
    // The base fixture has to come first, because Register needs the state that it stores in L.
    ScriptManager::SetUp();
    sNative = NativeLog();
    Register("plain", &PlainNative);
    Register("runsFailing", &RunsFailingChunk);
    Register("failsWithPercent", &FailsWithPercent);
    Register("raisesInside", &RaisesInsideFrame);
    Register("returnsRunResult", &ReturnsRunResult);
  }
  // A closure whose upvalue 1 is the member's address, as registration makes it.
  void Register(const char* name, lua_CFunction function) {
    lua_pushlightuserdata(L, &mMember);
    lua_pushcclosure(L, function, 1);
    lua_setglobal(L, name);
  }
  std::wstring RunForText(const wchar_t* text) {
    Variable v = mManager->RunText(text, L"=frames", 1);
    return v.GetString().GetData();
  }
  // Only its address matters: it is the value that GetCallee is expected to find in the closures.
  int mMember = 0;
};

TEST_F(ScriptManagerFrames, CalleeComesFromTheClosureAndFramesNest) {
  ASSERT_EQ(mManager->RunText(L"plain(1, 2)", L"=frames", 0).GetKind(), (Qarno::_dword) Variable::_TYPE_NULL);
  EXPECT_TRUE(LastError().empty()) << LastError();
  EXPECT_EQ(sNative.callee, &mMember);
  EXPECT_EQ(sNative.self, nullptr);
  // The depth is 1 inside the call and back to 0 once the run is over.
  EXPECT_EQ(sNative.depth, 1u);
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);

  // A member given to GetCallee wins over the upvalue; no frame: no self.
  int other = 0;
  EXPECT_EQ(mManager->GetCallee(&other, 0, 0, 0), &other);
  EXPECT_EQ(mManager->ReturnNone(), 0);
  EXPECT_EQ(mManager->GetSelf(0, false), nullptr);
  EXPECT_EQ(mManager->ReturnNone(), 0);  // nothing open: nothing happens
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);
}

TEST_F(ScriptManagerFrames, SelfIsTheObjectTaggedInTheTablesUserArea) {
  // The user area of an object table: the tag "SPT", then the object.
  lua_newtable(L);
  // For a table, lua_topointer gives the address of the table object itself, and the test writes
  // the two values directly at its start.
  Qarno::_dword* user = (Qarno::_dword*) lua_topointer(L, -1);
  // Stored little-endian, this value gives the bytes 53 50 54 00 in hex, which are the letters S,
  // P, T and a zero.
  user[0] = 0x545053;
  // An invented address that is only compared and never followed.
  user[1] = 0x1234;
  lua_setglobal(L, "object");
  lua_newtable(L);
  lua_setglobal(L, "plainTable");

  mManager->RunText(L"plain(object)", L"=self", 0);
  EXPECT_EQ(sNative.self, reinterpret_cast<Qarno::ScriptObject*>(0x1234));
  mManager->RunText(L"plain(plainTable)", L"=self", 0);
  EXPECT_EQ(sNative.self, nullptr);

  // Peeking answers without a frame.
  lua_getglobal(L, "object");
  // Moves the table to stack index 1, where a native function finds its first argument, so GetSelf
  // can look at it outside a call.
  lua_insert(L, 1);
  EXPECT_EQ(mManager->GetSelf(0, true), reinterpret_cast<Qarno::ScriptObject*>(0x1234));
  // The table still lies at index 1, but without peeking an open frame is required, so the answer
  // is null.
  EXPECT_EQ(mManager->GetSelf(0, false), nullptr);
  lua_remove(L, 1);
}

TEST_F(ScriptManagerFrames, ARunFailingInsideACallFailsThatCallInItsScript) {
  std::wstring seen = RunForText(L"local ok, message = pcall(runsFailing)\nreturn message");
  EXPECT_EQ(seen.rfind(L"inner.lua:1: inner boom\nstack traceback:", 0), 0u) << seen;
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);

  // The same error, uncaught, fails the outer run.
  mManager->RunText(L"runsFailing()", L"@outer.lua", 0);
  // The message still begins with the inner chunk's position. Passing through the outer run does
  // not put outer.lua in front of it.
  EXPECT_EQ(LastError().rfind(L"inner.lua:1: inner boom", 0), 0u) << LastError();
}

TEST_F(ScriptManagerFrames, AnErrorOutsideEveryCallLeavesTheNextCallAlone) {
  Buffer bad;
  Fill(bad, L"launcher.lua", "error('left behind')");
  // No native call is open during this failure, so its error must not be kept for a later call to
  // raise.
  mManager->RunBuffer(bad, 0);
  ASSERT_FALSE(LastError().empty());

  mManager->RunText(L"plain()", L"=next", 0);
  // The count proves that the native function really ran. An empty error text alone would not show
  // that.
  EXPECT_EQ(sNative.calls, 1);
  EXPECT_TRUE(LastError().empty()) << LastError();
}

TEST_F(ScriptManagerFrames, CallErrorsRaiseTheirTextExactlyAndFramesUnwindAfterErrors) {
  // The comparison is exact: a call error gets no chunk name, line or traceback when the script
  // catches it.
  EXPECT_EQ(RunForText(L"local ok, message = pcall(failsWithPercent)\nreturn message"), L"100% done");
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);

  mManager->RunText(L"raisesInside()", L"=raise", 0);
  EXPECT_EQ(LastError().rfind(L"raised inside", 0), 0u) << LastError();
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);

  // Caught inside the script, the frame still goes when the run ends.
  mManager->RunText(L"pcall(raisesInside)", L"=raise", 0);
  // pcall handled the error, so the run counts as a success and leaves no error text, although the
  // native function never closed its frame.
  EXPECT_TRUE(LastError().empty());
  EXPECT_EQ(mManager->GetFrameDepth(), 0u);
  mManager->RunText(L"plain()", L"=next", 0);
  // A frame left over from the previous run would make this depth 2.
  EXPECT_EQ(sNative.depth, 1u);
}

TEST_F(ScriptManagerFrames, AResultLeftByARunIsTheResultOfItsCallOnly) {
  EXPECT_EQ(RunForText(L"return returnsRunResult()"), L"left by the run");
  EXPECT_FALSE(mManager->IsResultWaiting());

  // Left outside every call: the next void call still answers nothing
  // (not its own last argument).
  mManager->RunText(L"return 5", L"=five", 2);
  // Popping the value does not clear the waiting mark, as the next check shows, so the mark
  // outlives the result it stood for.
  lua_pop(L, 1);
  ASSERT_TRUE(mManager->IsResultWaiting());
  // The argument is on top of the stack when plain finishes. If the old mark still counted,
  // ReturnNone would hand that string back as the result.
  Variable answer = mManager->RunText(L"return plain('argument')", L"=next", 1);
  EXPECT_EQ(answer.GetKind(), (Qarno::_dword) Variable::_TYPE_NULL);
  EXPECT_FALSE(mManager->IsResultWaiting());
}

}  // namespace
