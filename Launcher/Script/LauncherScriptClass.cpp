#include "Launcher/Script/LauncherScriptClass.h"

#include "Common/Variable.h"
#include "Script/ScriptObject.h"

namespace Qarno {

// The class constants "typeid" and "typestr", into the class table and
// then into the instance metatable.
void AddTypeConstants(IScriptManager* m, int typeId, const wchar_t* typeName) {
  Variable id(StringPtr(), Variable::_TYPE_INT32);
  id.GetValue().mInt32 = typeId;
  Variable name(StringPtr(), Variable::_TYPE_STRING);
  name.SetString(typeName);
  m->AddConstant("typeid", id, 0, true);
  m->AddConstant("typestr", name, 0, true);
  m->AddConstant("typeid", id, 0, false);
  m->AddConstant("typestr", name, 0, false);
}

// Script constructors share one protocol: open the native call, profile
// it, make the object and hand its table back (the strong hold goes with
// the push). An unnamed object variable owns nothing that a raise in the
// pusher could leak.
int ReturnNewObject(ScriptNativeFunction constructor, ScriptObject* (*make)()) {
  IScriptManager* m = GetEngine()->mScriptManager;
  if (m == _null) return 0;
  m->GetCallee((const void*) constructor, 0, 0, 0);
  bool profile = m->WantsProfileCalls();
  if (profile) m->ProfileEnter((const void*) constructor);
  Variable object(StringPtr(), Variable::_TYPE_OBJECT);
  object.GetValue().mObject = make();
  int results = m->ReturnVariable(object);
  if (profile) m->ProfileLeave();
  return results;
}

}  // namespace Qarno
