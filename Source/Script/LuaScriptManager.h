// Qarno::LuaScriptManager - the script interface on the extended LuaJIT runtime.
//
// One instance per process, entered in Engine::mScriptManager by the
// constructor and cleared by the destructor. It keeps a list of Lua states
// (index 0 made by the constructor, never removed before the manager goes)
// and works on the current one. A state the manager makes itself has the
// libraries base (with coroutines), table, string, math, bit, debug and jit,
// in that order, and never io, os, package or ffi; its JIT compiler stays
// built in but is switched off. An adopted state is left as it is apart from
// three registry entries (weak object map, strong object map, class-table
// metatable).
//
// Native-call frames: GetCallee opens one at the start of every call from a
// script into native code, a result pusher closes it (FinishCall). A call
// error is pending only while the frame it was raised for is open; it fails
// that call in its calling script and nothing else.
//
// Class registration lives in LuaScriptClasses.cpp, object binding and
// lifetime in LuaScriptBinding.cpp, the finalize hook in
// LuaScriptFinalize.cpp and the class metatable's handlers in
// LuaScriptMetamethods.cpp,
// values, argument getters and result pushers in LuaScriptValues.cpp (the
// ones every call thunk runs in line in LuaScriptCalls.h),
// globals, kept functions and calls in LuaScriptGlobals.cpp.
//
// Profiling: Lua calls are timed through the call and return hook, native
// members through ProfileEnter and ProfileLeave around them; reports and
// slow-call lines are trace lines. Configuration blobs ("LUC1") load into
// configuration states of their own that live until the manager goes.
#pragma once

#include "Common/Array.h"
#include "Common/Engine.h"
#include "Common/Hash.h"
#include "Common/Queue.h"
#include "Common/Stack.h"
#include "Common/String.h"
#include "Common/Variable.h"
#include "Script/IScriptManager.h"

struct GCtab;
struct lua_Debug;
union TValue;

namespace Qarno {

struct ScriptHandle;

class LuaScriptManager final : public IScriptManager {
 public:
  // One Lua state the manager works with; an index into mStates is the
  // state's identity for the interface.
  struct StateEntry {
    lua_State* mState;
    int mWeakMapRef;
    int mStrongMapRef;
    int mClassMetaRef;
    bool mOwned;  // made by the manager, so closed by it
  };

  // A text buffer lent to a running native call.
  struct CallBuffer {
    wchar_t* mBuffer;
    _dword mDepth;       // depth of mFrames when it was lent
    _dword mPooledSize;  // 1024 for a pooled buffer, 0 for one made to fit
  };

  struct ProfileRecord;
  struct AllocRecord;
  // One entry of mProfStack: an open call of `mRecord` (null: the marker
  // of a protected call) made in `mThread` at the Lua frame slot `mSlot`
  // (-1 outside any Lua call), begun at counter value `mStart`. The slot
  // keeps the frames paired with the calls across tail calls and caught
  // errors; the start kept per call times recursive calls right.
  struct ProfileFrame {
    ProfileRecord* mRecord;
    lua_State* mThread;
    int mSlot;
    _qword mStart;
  };

  LuaScriptManager();
  ~LuaScriptManager();

  // The Lua manager alive now (the last one made), null when none: the
  // call thunks call its operations directly when it is the engine's.
  static LuaScriptManager* sInstance;

  // IScriptManager
  void Release() override;
  void SetErrorCallback(ScriptErrorCallback callback) override;
  int CreateState(lua_State* state) override;
  bool SwitchState(int index) override;
  int GetScriptType() override;
  lua_State* GetLuaState() override;
  void Startup() override;
  void Shutdown() override;
  lua_State* GetScriptContext() override;

  int CompileText(StringPtr text) override;
  int CompileBuffer(const Buffer& buffer) override;
  int CompileFile(StringPtr fileName) override;
  Variable RunText(StringPtr text, StringPtr chunkName, int resultMode) override;
  Variable RunBuffer(const Buffer& buffer, int resultMode) override;
  Variable RunFile(StringPtr fileName, int resultMode) override;

  void SetGlobal(ScriptObject* owner, const char* name, const Variable& value) override;
  void SetGlobal(ScriptObject* owner, StringPtr name, const Variable& value) override;
  Variable GetGlobal(ScriptObject* owner, const char* name) override;
  Variable GetGlobal(ScriptObject* owner, StringPtr name) override;

  void BeginClass(const char* className, ScriptNativeFunction constructor) override;
  void EndClass() override;
  void AddMethod(const char* name, const void* member, ScriptNativeFunction thunk, bool isStatic) override;
  void AddProperty(const char* name, const void* getter, ScriptNativeFunction getterThunk, const void* setter,
                   ScriptNativeFunction setterThunk, _dword unused) override;
  void AddReadOnlyProperty(const char* name, const void* getter, ScriptNativeFunction getterThunk,
                           _dword unused) override;
  void AddConstant(const char* name, const Variable& value, _dword unused, bool inClassTable) override;
  void CreateGlobalInstance(const char* globalName, const char* className) override;

  ScriptObject* BindObject(const char* className, ScriptObject* object, bool withPeer) override;
  void UnbindObject(ScriptObject* object) override;
  ScriptObject* AttachChild(ScriptObject* owner, ScriptObject* child) override;
  ScriptObject* AddScriptRef(ScriptObject* object) override;
  void DetachChild(ScriptObject* owner, ScriptObject* child) override;
  void ReleaseScriptRef(ScriptObject* object) override;
  ScriptObject* AddNativeRef(ScriptObject* object) override;
  void ReleaseNativeRef(ScriptObject* object) override;

  ScriptObject* GetSelf(_dword unused, bool peek) override;
  const void* GetCallee(const void* member, _dword unused1, _dword unused2, _dword unused3) override;
  _dword Reserved(_dword unused) override;

  int SetCallHandler(const void* member, ScriptNativeFunction thunk) override;
  _dword StoreFunctionArg(ScriptObject* owner, _dword key, _dword position) override;
  int RefFunctionArg(_dword position) override;
  void ClearFunction(ScriptObject* owner, _dword* key) override;
  void UnrefFunction(int* reference) override;
  _dword StoreFunctionRef(ScriptObject* owner, _dword key, int reference) override;

  int GetArgCount() override;
  bool GetArgBool(_dword position) override;
  wchar_t GetArgChar(_dword position) override;
  signed char GetArgInt8(_dword position) override;
  short GetArgInt16(_dword position) override;
  int GetArgInt32(_dword position) override;
  long long GetArgInt64(_dword position) override;
  _byte GetArgUInt8(_dword position) override;
  _word GetArgUInt16(_dword position) override;
  _dword GetArgUInt32(_dword position) override;
  _qword GetArgUInt64(_dword position) override;
  float GetArgFloat(_dword position) override;
  double GetArgDouble(_dword position) override;
  StringPtr GetArgString(_dword position) override;
  ScriptObject* GetArgObject(_dword position) override;
  void GetArgVariable(_dword position, Variable& value) override;

  int ReturnVariable(const Variable& value) override;
  int ReturnNone() override;
  int ReturnBool(bool value) override;
  int ReturnChar(wchar_t value) override;
  int ReturnInt8(signed char value) override;
  int ReturnInt16(short value) override;
  int ReturnInt32(int value) override;
  int ReturnInt64(long long value) override;
  int ReturnUInt8(_byte value) override;
  int ReturnUInt16(_word value) override;
  int ReturnUInt32(_dword value) override;
  int ReturnUInt64(_qword value) override;
  int ReturnFloat(float value) override;
  int ReturnDouble(double value) override;
  int ReturnString(StringPtr text) override;
  int ReturnObject(ScriptObject* object) override;

  void SetCallError(StringPtr text) override;

  Variable CallFunction(ScriptObject* owner, _dword key, const Array<Variable>& arguments) override;
  Variable CallFunction(ScriptObject* owner, _dword key, const Variable& argument) override;
  Variable CallFunction(ScriptObject* owner, _dword key) override;

  void EnableProfile(bool enable) override;
  void DumpProfile() override;
  void SetSlowCallThreshold(int milliseconds) override;
  int GetSlowCallThreshold() override;
  bool IsProfiling() override;
  void ProfileEnter(const void* key) override;
  void ProfileLeave() override;
  void AllocReport(int threshold) override;

  void RaiseErrorCallback(StringPtr text) override;
  StringPtr GetLastError() override;
  void CollectGarbage() override;
  void SaveConfig(const void* root, StringPtr name, StringPtr path) override;

  // The protected call: the function and its `arguments` on top of the
  // current stack; one result (or the error value) is left on top. Runs
  // the traceback handler, unwinds native-call frames an error left open,
  // and collects all garbage after a failure. Answers the status.
  int ProtectedCall(int arguments);
  // Given a load or call status: false for 0; else the error text (when it
  // is a string or number) becomes mLastError and goes to the callback, the
  // value is popped, and the answer is true.
  bool CaptureError(int status);
  // Closes the running frame: its text buffers go, a call error pending
  // for it is raised as a Lua error (no return). False when no frame was
  // open (nothing may be pushed then); `self` receives the frame's self.
  // The usual close (no lent buffer, no pending error) is in line.
  bool FinishCall(int& results, ScriptObject** self) {
    _dword depth = mFrames.Length();
    if (depth == 0 || mCallBuffers.Length() > 0 || mCallError.Length() > 0) return CloseFrame(results, self);
    results = 0;
    if (self != _null) *self = mFrames.Top();
    mFrames.Pop();
    return true;
  }
  // The object bound to the table at `index`, or null.
  ScriptObject* ToObject(int index);

  // Object tables (LuaScriptBinding.cpp). Pushes the object's table from
  // the weak object map (nil for a null or unbound object).
  void PushObjectTable(ScriptObject* object);
  // Drops the object's entry in the strong object map, if it has one.
  void ReleaseStrongHold(ScriptObject* object);
  bool SetChildEntry(ScriptObject* owner, ScriptObject* child, bool attach);
  // The class metatable's handlers, and the handler of a table whose
  // object is gone.
  static int MetaIndex(lua_State* state);
  static int MetaNewIndex(lua_State* state);
  static int MetaToString(lua_State* state);
  static int DeadObjectAccess(lua_State* state);

  // Values (LuaScriptValues.cpp). The value at `index` into `value`,
  // whose kind decides the conversion (kind 0 takes the Lua type's).
  void ToVariable(Variable& value, int index);
  // Pushes one Lua value; `owner` resolves kept function references.
  void PushVariable(const Variable& value, ScriptObject* owner);
  // The wide text of the value at `index`: in `buffer` (1024 characters)
  // when it fits, else in a new block the caller frees with delete[].
  wchar_t* ValueToText(int index, wchar_t* buffer);

  // Native handlers made with every state.
  static int ErrorHandler(lua_State* state);
  static int ClassNewIndex(lua_State* state);
  static int ObjectFinalizeHook(lua_State* state, GCtab* table, TValue key, TValue value, int closing);

  // Depth of the native-call frames (for tests and diagnostics).
  _dword GetFrameDepth() const { return mFrames.Length(); }
  bool IsResultWaiting() const { return mResultWaiting; }

  // Profiling (LuaScriptProfiler.cpp). The registration operations call
  // AddNativeProfile for every native member, constructor and call handler
  // they register: while profiling is on it makes the member's record,
  // named "<class>.<name>" inside an open class, "<name>" outside one, and
  // "<class>.<name>(<accessor>)" for a property accessor ("get", "set").
  void AddNativeProfile(const void* function, const char* name, const char* accessor = _null);
  static void ProfileHook(lua_State* state, lua_Debug* record);
  static void AllocHook(int delta, const char* name, const char* source, int line);
  // Open profile frames and markers (for tests and diagnostics).
  _dword GetProfileDepth() const { return mProfStack.Length(); }
  // The clock of the profile (the performance counter); tests pass their
  // own, null puts the counter back.
  typedef _qword (*ProfileClock)();
  static void SetProfileClock(ProfileClock clock);

  // Configuration blobs (LuaScriptConfig.cpp). Loads the string table and
  // node tree in [start, end) into a new configuration state and publishes
  // the root under `hostName`; answers the root, or null with nothing left.
  void* LoadConfigNodes(const _byte* start, const _byte* end, const char* hostName);
  // Roots of the loaded blobs, oldest first.
  const Array<void*>& GetConfigRoots() const { return mConfigStates; }

 private:
  LuaScriptManager(const LuaScriptManager&) = delete;
  LuaScriptManager& operator=(const LuaScriptManager&) = delete;

  void ReportError();
  int FinishCompile(int status);
  Variable FinishRun(int status, int resultMode, bool failCall);
  bool ReadScript(StringPtr fileName, Buffer& buffer);
  void ReleaseCallBuffers(_dword depth);
  // FinishCall in full.
  bool CloseFrame(int& results, ScriptObject** self);
  void UnwindFrames(_dword depth);
  bool PushBoundTable(ScriptObject* object);
  // Profiling and blob parts of ProtectedCall, RunBuffer and the destructor.
  bool ProfileMark();
  void ProfileUnwind(bool marked);
  void ProfileEnd(bool cfunc);
  void ProfileBegin(ProfileRecord* record, lua_State* thread, int slot);
  void ProfileDrop(lua_State* thread, int slot, bool above);
  void CloseProfileFrame(const ProfileFrame& frame);
  void StopDiagnostics();
  void FreeDiagnostics();
  Variable RunConfig(const Buffer& buffer);
  void FreeConfigStates();

  ScriptErrorCallback mErrorCallback;
  Array<void*> mConfigStates;
  Array<StateEntry> mStates;
  lua_State* mLuaState;
  bool mProfiling;
  int mSlowCallThreshold;
  Hash<_dword, ProfileRecord*> mProfiles;
  Stack<ProfileFrame> mProfStack;
  int mAllocThreshold;
  Hash<String, AllocRecord*> mAllocs;
  Stack<ScriptObject*> mFrames;
  Stack<CallBuffer> mCallBuffers;
  Queue<wchar_t*> mFreeBuffers;
  char* mResultText;
  const char* mClassName;
  int mWeakMapRef;
  int mStrongMapRef;
  int mClassMetaRef;
  bool mResultWaiting;
  String mLastError;
  String mCallError;
  // Depth of mFrames when mCallError was set, and when a run left its
  // result waiting: each belongs to that frame.
  _dword mCallErrorDepth;
  _dword mResultDepth;

  // Arguments (LuaScriptValues.cpp): the Lua stack index of argument
  // `position` of the running call, 0 when there is no call or no such
  // argument.
  int ArgIndex(_dword position);
  int InlineArgIndex(_dword position);  // the same, in line in LuaScriptValues.cpp
  // The same without the stack-top test, for getters whose conversion of a
  // missing value is their default.
  int ValueIndex(_dword position);
  // Object binding (LuaScriptBinding.cpp). The state entry an object is
  // bound in, null once that state is closed.
  const StateEntry* HandleState(const ScriptHandle* handle) const;
  void PushDeadMetatable(lua_State* state);
  void RetireTable(const StateEntry& entry, ScriptObject* object, const void* userArea);
  // Calls the kept function (owner, key) with `count` arguments
  // (LuaScriptGlobals.cpp).
  Variable CallKept(ScriptObject* owner, _dword key, const Variable* arguments, _dword count);
  // Above 0 while the finalize hook deletes objects: unbinding then must
  // not change any table (the collector is walking them).
  int mFinalizing;
  // Objects unbound while finalizing, whose tables could not be changed
  // then: the hook answers "clear" for their entries without touching them,
  // and the next native call settles their tables (SettleUnbound).
  struct UnboundEntry {
    ScriptObject* mObject;
    int mStateIndex;
  };
  Array<UnboundEntry> mUnboundInHook;
  // Their script references, released when they are settled.
  struct PendingUnref {
    int mReference;
    int mStateIndex;
  };
  Array<PendingUnref> mUnrefsInHook;
  void SettleUnbound();
  // The table at `index` belonged to an object that is gone.
  bool IsDeadObjectTable(int index);
  // The member of an accessor closure that MetaIndex or MetaNewIndex calls
  // directly (without a nested lua_call); GetCallee answers it once.
  const void* mDirectCallee;
  static bool CallAccessorDirectly(lua_State* state, int arguments, int& results, ScriptNativeFunction function = _null);
  // The user area of the table at Lua index 1 that GetSelf last recorded as
  // a self, and the depth of mFrames it was recorded at: ReturnNone of
  // that frame answers the table from it without looking at index 1 again.
  // Nested frames overwrite it; a frame that finds it stale looks again.
  const _dword* mSelfArea;
  _dword mSelfDepth;
  // The user area of the object table at `index` (tag, object), or null
  // for anything else: ToObject's look, for GetSelf and ReturnNone too.
  const _dword* ObjectArea(int index);
};

}  // namespace Qarno

#include "Script/LuaScriptCalls.h"
