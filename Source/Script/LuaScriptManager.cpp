// The script manager's states, compiling, running, errors and native-call
// frames.
//
// Design notes:
// - Every run of script code goes through ProtectedCall, with ErrorHandler
//   as message handler so that a failure carries its traceback. A failure
//   may leave native-call frames open (a member that raised, a getter whose
//   conversion raised), also when the script caught the error: the
//   protected call knows the frame depth it started at and unwinds to it,
//   so the frame stack always follows the real nesting of calls.
// - lua_error unwinds with the platform's exception machinery: C++
//   destructors in the frames it crosses do not run. FinishCall therefore
//   holds no object with a destructor when it raises; the UTF-8 copy of the
//   call error is on the Lua stack before the raise and freed before it.
// - A call error belongs to the frame that was open when it was set, and
//   so does a result that a run left on the stack (result mode 2). Each
//   serves that call only: a run outside every native call leaves nothing
//   behind for the next, unrelated native call.
#include "Script/LuaScriptManager.h"

#include <lua.hpp>
#include <string.h>

#include "Common/Assert.h"
#include "Common/Buffer.h"
#include "Common/Log.h"
#include "Common/Memory.h"
#include "Common/StringEncoding.h"
#include "Platform/FileSystem.h"
#include "Script/LuaChunkCheck.h"
#include "Storage/IResourceManager.h"


namespace Qarno {

namespace {

// Opens the libraries of a state the manager makes, in their fixed order,
// and switches the JIT compiler off. Runs protected (lua_cpcall), so that
// a state that cannot be set up is refused instead of ending the process.
int OpenLibraries(lua_State* L) {
  static const lua_CFunction sOpeners[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math,
                                           luaopen_bit,  luaopen_debug, luaopen_jit};
  for (lua_CFunction opener : sOpeners) {
    lua_pushcfunction(L, opener);
    lua_call(L, 0, 0);
  }
  lua_getfield(L, LUA_GLOBALSINDEX, "jit");
  lua_getfield(L, -1, "off");
  lua_call(L, 0, 0);
  lua_pop(L, 1);
  return 0;
}

// UTF-8 of a wide text, from operator new[] (the caller frees it).
char* ToUTF8(StringPtr text) { return StringEncoding::UTF16ToUTF8(_null, 0, text.GetData()); }

}  // namespace

LuaScriptManager::LuaScriptManager()
    : mErrorCallback(_null),
      mLuaState(_null),
      mProfiling(false),
      mSlowCallThreshold(-1),
      mAllocThreshold(-1),
      mResultText(_null),
      mClassName(_null),
      mWeakMapRef(0),
      mStrongMapRef(0),
      mClassMetaRef(0),
      mResultWaiting(false),
      mCallErrorDepth(0),
      mResultDepth(0),
      mFinalizing(0),
      mDirectCallee(_null),
      mSelfArea(_null),
      mSelfDepth(0) {
  mProfileCalls = false;  // profiling starts off
  SwitchState(CreateState(_null));
  GetEngine()->mScriptManager = this;
  sInstance = this;
}

LuaScriptManager* LuaScriptManager::sInstance = _null;

LuaScriptManager::~LuaScriptManager() {
  // The order matters: buffers first, then the states (closing a state runs
  // the finalize hook over every bound object), then the registry slot.
  while (mCallBuffers.Length() > 0) {
    delete[] mCallBuffers.Top().mBuffer;
    mCallBuffers.Pop();
  }
  while (mFreeBuffers.Length() > 0) {
    delete[] mFreeBuffers.Front();
    mFreeBuffers.Pop();
  }
  delete[] mResultText;
  mResultText = _null;
  // The profile report when profiling is on; the allocation hook goes.
  StopDiagnostics();
  for (_dword i = 0; i < mStates.Length(); ++i) {
    if (mStates[i].mOwned) lua_close(mStates[i].mState);
  }
  mStates = Array<StateEntry>();
  mLuaState = _null;
  // Configuration-blob states and their trees, profile and allocation records.
  FreeDiagnostics();
  Engine* engine = GetEngine();
  if (engine->mScriptManager == this) engine->mScriptManager = _null;
  if (sInstance == this) sInstance = _null;
}

void LuaScriptManager::Release() { delete this; }

void LuaScriptManager::SetErrorCallback(ScriptErrorCallback callback) { mErrorCallback = callback; }

int LuaScriptManager::CreateState(lua_State* state) {
  bool owned = state == _null;
  if (owned) {
    state = luaL_newstate();
    if (state == _null) {
      Log::Trace(L"[LS] Can't open new lua state");
      return -1;
    }
    if (lua_cpcall(state, OpenLibraries, _null) != 0) {
      Log::Trace(L"[LS] Can't open the libraries of a new lua state");
      lua_close(state);
      return -1;
    }
  }
  StateEntry entry;
  entry.mState = state;
  entry.mOwned = owned;

  // The weak object map: weak values, the object finalize hook decides
  // what goes when an object table dies.
  lua_newtable(state);
  lua_settablehook(state, -1, &LuaScriptManager::ObjectFinalizeHook);
  lua_newtable(state);
  lua_pushstring(state, "v");
  lua_setfield(state, -2, "__mode");
  lua_setmetatable(state, -2);
  entry.mWeakMapRef = luaL_ref(state, LUA_REGISTRYINDEX);

  // The strong object map.
  lua_newtable(state);
  entry.mStrongMapRef = luaL_ref(state, LUA_REGISTRYINDEX);

  // The class-table metatable. Its empty "__index" table gives every class
  // table a metatable with an index field, so that reads that miss reach
  // the base-link lookup.
  lua_newtable(state);
  lua_newtable(state);
  lua_setfield(state, -2, "__index");
  lua_pushcfunction(state, &LuaScriptManager::ClassNewIndex);
  lua_setfield(state, -2, "__newindex");
  entry.mClassMetaRef = luaL_ref(state, LUA_REGISTRYINDEX);

  return (int) mStates.Append(entry);
}

bool LuaScriptManager::SwitchState(int index) {
  if ((_dword) index >= mStates.Length()) {
    Log::Trace(L"[LS] Failed to switch script state to invalid index %d", index);
    return false;
  }
  const StateEntry& entry = mStates[(_dword) index];
  mLuaState = entry.mState;
  mWeakMapRef = entry.mWeakMapRef;
  mStrongMapRef = entry.mStrongMapRef;
  mClassMetaRef = entry.mClassMetaRef;
  return true;
}

int LuaScriptManager::GetScriptType() { return 2; }
lua_State* LuaScriptManager::GetLuaState() { return mLuaState; }
void LuaScriptManager::Startup() {}
void LuaScriptManager::Shutdown() {}
lua_State* LuaScriptManager::GetScriptContext() { return mLuaState; }

// ---- errors -------------------------------------------------------------------

int LuaScriptManager::ErrorHandler(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return 1;
  lua_getfield(L, LUA_GLOBALSINDEX, "debug");
  if (!lua_istable(L, -1)) {
    lua_settop(L, 1);
    return 1;
  }
  lua_getfield(L, -1, "traceback");
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, 1);
    return 1;
  }
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 2);
  lua_call(L, 2, 1);
  return 1;
}

int LuaScriptManager::ProtectedCall(int arguments) {
  lua_State* L = mLuaState;
  int function = lua_gettop(L) - arguments;
  _dword frames = mFrames.Length();
  bool marked = ProfileMark();
  lua_pushcfunction(L, &LuaScriptManager::ErrorHandler);
  lua_insert(L, function);
  int status = lua_pcall(L, arguments, 1, function);
  lua_remove(L, function);
  // Profile frames an error left open above the marker end here.
  ProfileUnwind(marked);
  // Frames still open above the start belong to calls that are over (an
  // error unwound them, caught or not).
  UnwindFrames(frames);
  if (status != 0) lua_gc(L, LUA_GCCOLLECT, 0);
  return status;
}

bool LuaScriptManager::CaptureError(int status) {
  if (status == 0) {
    mLastError = L"";
    return false;
  }
  lua_State* L = mLuaState;
  if (lua_isstring(L, -1)) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    _dword produced = 0;
    wchar_t* wide = StringEncoding::UTF8ToUTF16(_null, 0, text, (int) length, &produced);
    mLastError.Assign(wide, produced);
    delete[] wide;
    if (mErrorCallback != _null) mErrorCallback(mLastError.GetData());
  } else {
    mLastError = L"";
  }
  lua_pop(L, 1);
  return true;
}

void LuaScriptManager::ReportError() {
  Log::Failure(L"%ls", mLastError.GetData());
}

void LuaScriptManager::RaiseErrorCallback(StringPtr text) {
  if (mErrorCallback != _null) mErrorCallback(text.GetData());
}

StringPtr LuaScriptManager::GetLastError() { return StringPtr(mLastError.GetData()); }

void LuaScriptManager::CollectGarbage() { lua_gc(mLuaState, LUA_GCCOLLECT, 0); }

// ---- compiling ------------------------------------------------------------------

int LuaScriptManager::FinishCompile(int status) {
  if (CaptureError(status)) {
    ReportError();
    return 0;
  }
  if (!lua_isfunction(mLuaState, -1))
    AssertFailed(L"lua_isfunction( mLuaState, -1 )", L"Script/LuaScriptManager.cpp", __LINE__);
  return luaL_ref(mLuaState, LUA_REGISTRYINDEX);
}

// Text cut at a zero byte is source text only: precompiled chunks (which
// hold zero bytes) never load from it, so their reader never sees one cut
// short. The chunk name is the text itself, as for luaL_loadstring.
static int LoadZeroTerminatedText(lua_State* L, const char* source) {
  return luaL_loadbufferx(L, source, strlen(source), source, "t");
}

int LuaScriptManager::CompileText(StringPtr text) {
  char* source = ToUTF8(text);
  int status = LoadZeroTerminatedText(mLuaState, source);
  delete[] source;
  return FinishCompile(status);
}

int LuaScriptManager::CompileBuffer(const Buffer& buffer) {
  // Source text only: compiling stops at the first zero byte.
  _dword size = buffer.GetBuffer() != _null ? buffer.GetSize() : 0;
  char* source = (char*) Memory::HeapAlloc(size + 1);
  if (source == _null) return 0;  // reported by the allocator
  if (size > 0) memcpy(source, buffer.GetBuffer(), size);
  source[size] = 0;
  int status = LoadZeroTerminatedText(mLuaState, source);
  Memory::HeapFree(source);
  return FinishCompile(status);
}

bool LuaScriptManager::ReadScript(StringPtr fileName, Buffer& buffer) {
  // The resource manager reports its own failed loads; the file layer
  // reports nothing, and neither does the script manager.
  IResourceManager* resources = Engine::GetResourceManager();
  if (resources != _null)
    resources->LoadResource(fileName, buffer, true);
  else
    Platform::ReadFile(fileName, buffer);
  return buffer.GetSize() > 0;
}

int LuaScriptManager::CompileFile(StringPtr fileName) {
  Buffer buffer;
  int reference = ReadScript(fileName, buffer) ? CompileBuffer(buffer) : 0;
  buffer.Release();
  return reference;
}

// ---- running ----------------------------------------------------------------------

Variable LuaScriptManager::FinishRun(int status, int resultMode, bool failCall) {
  if (CaptureError(status)) {
    ReportError();
    if (failCall) SetCallError(mLastError);
    return Variable(Variable::sNull);
  }
  Variable result;
  if (resultMode == 0) {
    lua_pop(mLuaState, 1);
  } else if (resultMode == 1) {
    ToVariable(result, -1);
    lua_pop(mLuaState, 1);
  } else {
    mResultWaiting = true;
    mResultDepth = mFrames.Length();
  }
  return result;
}

Variable LuaScriptManager::RunText(StringPtr text, StringPtr chunkName, int resultMode) {
  char* source = ToUTF8(text);
  char* name = ToUTF8(chunkName);
  // Wide text converted to UTF-8 and taken up to its first zero byte:
  // source text only, like the compile operations.
  int status = luaL_loadbufferx(mLuaState, source, strlen(source), name, "t");
  delete[] name;
  delete[] source;
  if (status == 0) status = ProtectedCall(0);
  return FinishRun(status, resultMode, false);
}

Variable LuaScriptManager::RunBuffer(const Buffer& buffer, int resultMode) {
  const char* bytes = (const char*) buffer.GetBuffer();
  _dword size = bytes != _null ? buffer.GetSize() : 0;
  if (size >= 4 && memcmp(bytes, "LUC1", 4) == 0) return RunConfig(buffer);
  // "@name": messages and tracebacks show the bare name. Loaded by length,
  // so precompiled chunks (zero bytes inside) load too; one that is cut
  // short or garbled is refused before the runtime's reader, which trusts
  // the lengths inside, can read past its bytes.
  int status;
  if (size > 0 && bytes[0] == LUA_SIGNATURE[0] && !IsSoundBinaryChunk((const _byte*) bytes, size)) {
    char* name = ToUTF8(buffer.GetName());
    lua_pushfstring(mLuaState, "[LS] RunBuffer: %s is not a sound precompiled chunk", name);
    delete[] name;
    status = LUA_ERRSYNTAX;
  } else {
    String chunkName(L"@");
    chunkName += buffer.GetName();
    char* name = ToUTF8(chunkName);
    status = luaL_loadbuffer(mLuaState, size > 0 ? bytes : "", size, name);
    delete[] name;
  }
  if (status == 0) status = ProtectedCall(0);
  return FinishRun(status, resultMode, true);
}

Variable LuaScriptManager::RunFile(StringPtr fileName, int resultMode) {
  Buffer buffer;
  if (!ReadScript(fileName, buffer)) return Variable(StringPtr(), Variable::_TYPE_NONE);
  Variable result = RunBuffer(buffer, resultMode);
  buffer.Release();
  return result;
}

// ---- native-call frames --------------------------------------------------------------

_dword LuaScriptManager::Reserved(_dword) { return 0; }

ScriptObject* LuaScriptManager::ToObject(int index) {
  const _dword* area = ObjectArea(index);
  return area != _null ? (ScriptObject*) (uintptr_t) area[1] : _null;
}

void LuaScriptManager::ReleaseCallBuffers(_dword depth) {
  while (mCallBuffers.Length() > 0 && mCallBuffers.Top().mDepth >= depth) {
    CallBuffer record = mCallBuffers.Top();
    mCallBuffers.Pop();
    if (record.mPooledSize == 1024)
      mFreeBuffers.Push(record.mBuffer);
    else
      delete[] record.mBuffer;
  }
}

void LuaScriptManager::UnwindFrames(_dword depth) {
  while (mFrames.Length() > depth) {
    ReleaseCallBuffers(mFrames.Length());
    mFrames.Pop();
  }
  if (mCallErrorDepth > depth) {
    mCallError = L"";
    mCallErrorDepth = 0;
  }
  if (mResultWaiting && mResultDepth > depth) mResultWaiting = false;
}

void LuaScriptManager::SetCallError(StringPtr text) {
  // Only a running native call can fail: outside every frame there is no
  // call for the text to belong to, and it would fail an unrelated one.
  if (mFrames.Length() == 0 || text[0] == 0) {
    mCallError = L"";
    mCallErrorDepth = 0;
    return;
  }
  mCallError = text.GetData();
  mCallErrorDepth = mFrames.Length();
}

bool LuaScriptManager::CloseFrame(int& results, ScriptObject** self) {
  _dword depth = mFrames.Length();
  ReleaseCallBuffers(depth);
  results = 0;
  if (depth == 0) return false;
  if (self != _null) *self = mFrames.Top();
  mFrames.Pop();
  if (mCallError.Length() > 0) {
    if (mCallErrorDepth == depth) {
      // Raise it as the message itself (never read as a format). Nothing
      // with a destructor is alive in this frame past this point.
      char* text = ToUTF8(mCallError);
      mCallError = L"";
      mCallErrorDepth = 0;
      lua_pushstring(mLuaState, text);
      delete[] text;
      lua_error(mLuaState);
      return false;  // not reached
    }
    if (mCallErrorDepth > depth) {
      // Left by a frame deeper than this one, which is over.
      mCallError = L"";
      mCallErrorDepth = 0;
    }
    // Otherwise it belongs to an enclosing call and stays pending.
  }
  return true;
}

bool LuaScriptManager::PushBoundTable(ScriptObject* object) {
  lua_State* L = mLuaState;
  lua_rawgeti(L, LUA_REGISTRYINDEX, mWeakMapRef);
  lua_pushlightuserdata(L, object);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// ---- handlers made with every state ----------------------------------------------------

int LuaScriptManager::ClassNewIndex(lua_State* L) {
  // (class table, key, value): the value goes raw into the holder table
  // (the class table's base link) and into the class metatable it names,
  // so that a function assigned to a class becomes a method of every
  // object. The class table itself stays unchanged.
  lua_getbasetable(L, 1);
  if (!lua_istable(L, -1)) return 0;
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_rawset(L, -3);
  lua_pushlightuserdata(L, (void*) 1);
  lua_rawget(L, -2);
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, -3);
  }
  return 0;
}

}  // namespace Qarno
