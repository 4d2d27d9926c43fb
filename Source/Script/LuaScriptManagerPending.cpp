// The operations of the script interface that the manager does not offer
// yet: globals and calls into scripts, class registration and object
// binding, argument getters and the typed result pushers, profiling, and
// configuration blobs. Each writes one "[LS]" trace line naming itself and
// answers its failure value (0, false, null, the empty text, the null
// Variable). The pushers still close the running native-call frame, so
// that the frame stack keeps following the calls.
#include "Common/Log.h"
#include "Script/LuaScriptManager.h"

namespace Qarno {

int LuaScriptManager::NotAvailable(const wchar_t* operation) {
  Log::Trace(L"[LS] %ls is not available in this script manager yet", operation);
  return 0;
}

int LuaScriptManager::CloseUnavailable(const wchar_t* operation) {
  NotAvailable(operation);
  int results = 0;
  FinishCall(results, _null);
  return 0;
}

void LuaScriptManager::SetGlobal(ScriptObject*, const char*, const Variable&) { NotAvailable(L"SetGlobal"); }
void LuaScriptManager::SetGlobal(ScriptObject*, StringPtr, const Variable&) { NotAvailable(L"SetGlobal"); }
Variable LuaScriptManager::GetGlobal(ScriptObject*, const char*) {
  NotAvailable(L"GetGlobal");
  return Variable(Variable::sNull);
}
Variable LuaScriptManager::GetGlobal(ScriptObject*, StringPtr) {
  NotAvailable(L"GetGlobal");
  return Variable(Variable::sNull);
}

void LuaScriptManager::BeginClass(const char*, ScriptNativeFunction) { NotAvailable(L"BeginClass"); }
void LuaScriptManager::EndClass() { NotAvailable(L"EndClass"); }
void LuaScriptManager::AddMethod(const char*, const void*, ScriptNativeFunction, bool) {
  NotAvailable(L"AddMethod");
}
void LuaScriptManager::AddProperty(const char*, const void*, ScriptNativeFunction, const void*,
                                   ScriptNativeFunction, _dword) {
  NotAvailable(L"AddProperty");
}
void LuaScriptManager::AddReadOnlyProperty(const char*, const void*, ScriptNativeFunction, _dword) {
  NotAvailable(L"AddReadOnlyProperty");
}
void LuaScriptManager::AddConstant(const char*, const Variable&, _dword, bool) { NotAvailable(L"AddConstant"); }
void LuaScriptManager::CreateGlobalInstance(const char*, const char*) { NotAvailable(L"CreateGlobalInstance"); }

ScriptObject* LuaScriptManager::BindObject(const char*, ScriptObject*, bool) {
  NotAvailable(L"BindObject");
  return _null;
}
void LuaScriptManager::UnbindObject(ScriptObject*) { NotAvailable(L"UnbindObject"); }
ScriptObject* LuaScriptManager::AttachChild(ScriptObject*, ScriptObject*) {
  NotAvailable(L"AttachChild");
  return _null;
}
ScriptObject* LuaScriptManager::AddScriptRef(ScriptObject*) {
  NotAvailable(L"AddScriptRef");
  return _null;
}
void LuaScriptManager::DetachChild(ScriptObject*, ScriptObject*) { NotAvailable(L"DetachChild"); }
void LuaScriptManager::ReleaseScriptRef(ScriptObject*) { NotAvailable(L"ReleaseScriptRef"); }
ScriptObject* LuaScriptManager::AddNativeRef(ScriptObject*) {
  NotAvailable(L"AddNativeRef");
  return _null;
}
void LuaScriptManager::ReleaseNativeRef(ScriptObject*) { NotAvailable(L"ReleaseNativeRef"); }

int LuaScriptManager::SetCallHandler(const void*, ScriptNativeFunction) { return NotAvailable(L"SetCallHandler"); }
_dword LuaScriptManager::StoreFunctionArg(ScriptObject*, _dword, _dword) {
  return NotAvailable(L"StoreFunctionArg");
}
int LuaScriptManager::RefFunctionArg(_dword) { return NotAvailable(L"RefFunctionArg"); }
void LuaScriptManager::ClearFunction(ScriptObject*, _dword*) { NotAvailable(L"ClearFunction"); }
void LuaScriptManager::UnrefFunction(int*) { NotAvailable(L"UnrefFunction"); }
_dword LuaScriptManager::StoreFunctionRef(ScriptObject*, _dword, int) { return NotAvailable(L"StoreFunctionRef"); }

int LuaScriptManager::GetArgCount() { return NotAvailable(L"GetArgCount"); }
bool LuaScriptManager::GetArgBool(_dword) { return NotAvailable(L"GetArgBool") != 0; }
wchar_t LuaScriptManager::GetArgChar(_dword) { return (wchar_t) NotAvailable(L"GetArgChar"); }
signed char LuaScriptManager::GetArgInt8(_dword) { return (signed char) NotAvailable(L"GetArgInt8"); }
short LuaScriptManager::GetArgInt16(_dword) { return (short) NotAvailable(L"GetArgInt16"); }
int LuaScriptManager::GetArgInt32(_dword) { return NotAvailable(L"GetArgInt32"); }
long long LuaScriptManager::GetArgInt64(_dword) { return NotAvailable(L"GetArgInt64"); }
_byte LuaScriptManager::GetArgUInt8(_dword) { return (_byte) NotAvailable(L"GetArgUInt8"); }
_word LuaScriptManager::GetArgUInt16(_dword) { return (_word) NotAvailable(L"GetArgUInt16"); }
_dword LuaScriptManager::GetArgUInt32(_dword) { return (_dword) NotAvailable(L"GetArgUInt32"); }
_qword LuaScriptManager::GetArgUInt64(_dword) { return (_qword) NotAvailable(L"GetArgUInt64"); }
float LuaScriptManager::GetArgFloat(_dword) { return (float) NotAvailable(L"GetArgFloat"); }
double LuaScriptManager::GetArgDouble(_dword) { return NotAvailable(L"GetArgDouble"); }
StringPtr LuaScriptManager::GetArgString(_dword) {
  NotAvailable(L"GetArgString");
  return StringPtr();
}
ScriptObject* LuaScriptManager::GetArgObject(_dword) {
  NotAvailable(L"GetArgObject");
  return _null;
}
void LuaScriptManager::GetArgVariable(_dword, Variable&) { NotAvailable(L"GetArgVariable"); }

int LuaScriptManager::ReturnVariable(const Variable&) { return CloseUnavailable(L"ReturnVariable"); }
int LuaScriptManager::ReturnBool(bool) { return CloseUnavailable(L"ReturnBool"); }
int LuaScriptManager::ReturnChar(wchar_t) { return CloseUnavailable(L"ReturnChar"); }
int LuaScriptManager::ReturnInt8(signed char) { return CloseUnavailable(L"ReturnInt8"); }
int LuaScriptManager::ReturnInt16(short) { return CloseUnavailable(L"ReturnInt16"); }
int LuaScriptManager::ReturnInt32(int) { return CloseUnavailable(L"ReturnInt32"); }
int LuaScriptManager::ReturnInt64(long long) { return CloseUnavailable(L"ReturnInt64"); }
int LuaScriptManager::ReturnUInt8(_byte) { return CloseUnavailable(L"ReturnUInt8"); }
int LuaScriptManager::ReturnUInt16(_word) { return CloseUnavailable(L"ReturnUInt16"); }
int LuaScriptManager::ReturnUInt32(_dword) { return CloseUnavailable(L"ReturnUInt32"); }
int LuaScriptManager::ReturnUInt64(_qword) { return CloseUnavailable(L"ReturnUInt64"); }
int LuaScriptManager::ReturnFloat(float) { return CloseUnavailable(L"ReturnFloat"); }
int LuaScriptManager::ReturnDouble(double) { return CloseUnavailable(L"ReturnDouble"); }
int LuaScriptManager::ReturnString(StringPtr) { return CloseUnavailable(L"ReturnString"); }
int LuaScriptManager::ReturnObject(ScriptObject*) { return CloseUnavailable(L"ReturnObject"); }

Variable LuaScriptManager::CallFunction(ScriptObject*, _dword, const Array<Variable>&) {
  NotAvailable(L"CallFunction");
  return Variable(Variable::sNull);
}
Variable LuaScriptManager::CallFunction(ScriptObject*, _dword, const Variable&) {
  NotAvailable(L"CallFunction");
  return Variable(Variable::sNull);
}
Variable LuaScriptManager::CallFunction(ScriptObject*, _dword) {
  NotAvailable(L"CallFunction");
  return Variable(Variable::sNull);
}

}  // namespace Qarno
