// Qarno::IScriptManager - the engine's script interface.
//
// Everything outside the script host reaches scripts only through this
// interface; the one manager of the process sits in Engine::mScriptManager
// (entered by its constructor, cleared by its destructor). The order of the
// operations is their table-slot order and is part of the interface: never
// reorder, insert or remove one. Two operations of one name are distinct
// slots. Release (slot 0) destroys the manager; there is no virtual
// destructor slot.
//
// Texts are wide (UTF-16) unless the parameter is `const char*` (UTF-8). A
// reference is a Lua registry reference (0 for none). A Lua state is the
// runtime's state pointer; a state index is an index into the manager's
// states, 0 being the one the constructor made.
//
// Every run of script code is a protected call with a traceback; a failure
// is held as wide text (GetLastError), handed to the error callback, logged
// as an error line, and the operation answers 0 or the null Variable.
// UI thread only; no locks.
#pragma once

#include "Common/Array.h"
#include "Common/Engine.h"
#include "Common/String.h"
#include "Common/Variable.h"

struct lua_State;

namespace Qarno {

class Buffer;
class ScriptObject;

// A native Lua function: the call thunks, constructors and handlers.
typedef int (*ScriptNativeFunction)(lua_State* state);
// Receives the text of every captured script error.
typedef void (*ScriptErrorCallback)(const wchar_t* text);

class IScriptManager {
 public:
  // 0-8: the manager and its states.
  virtual void Release() = 0;
  virtual void SetErrorCallback(ScriptErrorCallback callback) = 0;
  // Adopts `state` unchanged, or makes a new one (null); answers its index.
  virtual int CreateState(lua_State* state) = 0;
  virtual bool SwitchState(int index) = 0;
  // 2 for the Lua implementation.
  virtual int GetScriptType() = 0;
  virtual lua_State* GetLuaState() = 0;
  virtual void Startup() = 0;
  virtual void Shutdown() = 0;
  virtual lua_State* GetScriptContext() = 0;

  // 9-14: compiling (answers a reference to the function, 0 on failure)
  // and running. Result mode: 0 drops the chunk's result, 1 answers it as a
  // Variable, any other leaves it on the Lua stack for the running native
  // call to return.
  virtual int CompileText(StringPtr text) = 0;
  virtual int CompileBuffer(const Buffer& buffer) = 0;
  virtual int CompileFile(StringPtr fileName) = 0;
  virtual Variable RunText(StringPtr text, StringPtr chunkName, int resultMode) = 0;
  virtual Variable RunBuffer(const Buffer& buffer, int resultMode) = 0;
  virtual Variable RunFile(StringPtr fileName, int resultMode) = 0;

  // 15-18: globals, and fields of a bound owner's table.
  virtual void SetGlobal(ScriptObject* owner, const char* name, const Variable& value) = 0;
  virtual void SetGlobal(ScriptObject* owner, StringPtr name, const Variable& value) = 0;
  virtual Variable GetGlobal(ScriptObject* owner, const char* name) = 0;
  virtual Variable GetGlobal(ScriptObject* owner, StringPtr name) = 0;

  // 19-25: class registration. `member` points at a member-function
  // pointer; only its first word (the code address) is used.
  virtual void BeginClass(const char* className, ScriptNativeFunction constructor) = 0;
  virtual void EndClass() = 0;
  virtual void AddMethod(const char* name, const void* member, ScriptNativeFunction thunk, bool isStatic) = 0;
  virtual void AddProperty(const char* name, const void* getter, ScriptNativeFunction getterThunk,
                           const void* setter, ScriptNativeFunction setterThunk, _dword unused) = 0;
  virtual void AddReadOnlyProperty(const char* name, const void* getter, ScriptNativeFunction getterThunk,
                                   _dword unused) = 0;
  virtual void AddConstant(const char* name, const Variable& value, _dword unused, bool inClassTable) = 0;
  virtual void CreateGlobalInstance(const char* globalName, const char* className) = 0;

  // 26-33: object binding and lifetime.
  virtual ScriptObject* BindObject(const char* className, ScriptObject* object, bool withPeer) = 0;
  virtual void UnbindObject(ScriptObject* object) = 0;
  virtual ScriptObject* AttachChild(ScriptObject* owner, ScriptObject* child) = 0;
  virtual ScriptObject* AddScriptRef(ScriptObject* object) = 0;
  virtual void DetachChild(ScriptObject* owner, ScriptObject* child) = 0;
  virtual void ReleaseScriptRef(ScriptObject* object) = 0;
  virtual ScriptObject* AddNativeRef(ScriptObject* object) = 0;
  virtual void ReleaseNativeRef(ScriptObject* object) = 0;

  // 34-36: native-call frames. GetCallee opens a frame at the start of
  // every native call and answers the member to call (the given one, else
  // the running closure's upvalue 1); GetSelf answers the object bound to
  // Lua index 1 and, unless peeking, records it as the frame's self.
  virtual ScriptObject* GetSelf(_dword unused, bool peek) = 0;
  virtual const void* GetCallee(const void* member, _dword unused1, _dword unused2, _dword unused3) = 0;
  virtual _dword Reserved(_dword unused) = 0;

  // 37-42: native closures and kept script functions. A null owner means
  // the key is a registry reference.
  virtual int SetCallHandler(const void* member, ScriptNativeFunction thunk) = 0;
  virtual _dword StoreFunctionArg(ScriptObject* owner, _dword key, _dword position) = 0;
  virtual int RefFunctionArg(_dword position) = 0;
  virtual void ClearFunction(ScriptObject* owner, _dword* key) = 0;
  virtual void UnrefFunction(int* reference) = 0;
  virtual _dword StoreFunctionRef(ScriptObject* owner, _dword key, int reference) = 0;

  // 43-58: arguments of the running native call, by position from 0.
  virtual int GetArgCount() = 0;
  virtual bool GetArgBool(_dword position) = 0;
  virtual wchar_t GetArgChar(_dword position) = 0;
  virtual signed char GetArgInt8(_dword position) = 0;
  virtual short GetArgInt16(_dword position) = 0;
  virtual int GetArgInt32(_dword position) = 0;
  virtual long long GetArgInt64(_dword position) = 0;
  virtual _byte GetArgUInt8(_dword position) = 0;
  virtual _word GetArgUInt16(_dword position) = 0;
  virtual _dword GetArgUInt32(_dword position) = 0;
  virtual _qword GetArgUInt64(_dword position) = 0;
  virtual float GetArgFloat(_dword position) = 0;
  virtual double GetArgDouble(_dword position) = 0;
  virtual StringPtr GetArgString(_dword position) = 0;
  virtual ScriptObject* GetArgObject(_dword position) = 0;
  virtual void GetArgVariable(_dword position, Variable& value) = 0;

  // 59-74: result pushers; each closes the running frame and answers the
  // number of Lua results.
  virtual int ReturnVariable(const Variable& value) = 0;
  virtual int ReturnNone() = 0;
  virtual int ReturnBool(bool value) = 0;
  virtual int ReturnChar(wchar_t value) = 0;
  virtual int ReturnInt8(signed char value) = 0;
  virtual int ReturnInt16(short value) = 0;
  virtual int ReturnInt32(int value) = 0;
  virtual int ReturnInt64(long long value) = 0;
  virtual int ReturnUInt8(_byte value) = 0;
  virtual int ReturnUInt16(_word value) = 0;
  virtual int ReturnUInt32(_dword value) = 0;
  virtual int ReturnUInt64(_qword value) = 0;
  virtual int ReturnFloat(float value) = 0;
  virtual int ReturnDouble(double value) = 0;
  virtual int ReturnString(StringPtr text) = 0;
  virtual int ReturnObject(ScriptObject* object) = 0;

  // 75: the running native call fails with this text when it finishes.
  virtual void SetCallError(StringPtr text) = 0;

  // 76-78: calls of a kept script function.
  virtual Variable CallFunction(ScriptObject* owner, _dword key, const Array<Variable>& arguments) = 0;
  virtual Variable CallFunction(ScriptObject* owner, _dword key, const Variable& argument) = 0;
  virtual Variable CallFunction(ScriptObject* owner, _dword key) = 0;

  // 79-86: profiling and the allocation report.
  virtual void EnableProfile(bool enable) = 0;
  virtual void DumpProfile() = 0;
  virtual void SetSlowCallThreshold(int milliseconds) = 0;
  virtual int GetSlowCallThreshold() = 0;
  virtual bool IsProfiling() = 0;
  virtual void ProfileEnter(const void* key) = 0;
  virtual void ProfileLeave() = 0;
  virtual void AllocReport(int threshold) = 0;

  // 87-90: errors, collection and configuration blobs.
  virtual void RaiseErrorCallback(StringPtr text) = 0;
  virtual StringPtr GetLastError() = 0;
  virtual void CollectGarbage() = 0;
  // Writes a configuration node tree (`root`) as a blob file.
  virtual void SaveConfig(const void* root, StringPtr name, StringPtr path) = 0;

  // Not a slot: whether ProfileEnter and ProfileLeave have work to do now.
  // The call thunks read it before each of the two, so that a call pays
  // nothing for profiling while it is off. It is true unless the manager
  // clears it, and a manager clears it only while both operations would
  // do nothing.
  bool WantsProfileCalls() const { return mProfileCalls; }

 protected:
  IScriptManager() : mProfileCalls(true) {}
  // Destroyed through Release only.
  ~IScriptManager() {}

  bool mProfileCalls;
};

}  // namespace Qarno
