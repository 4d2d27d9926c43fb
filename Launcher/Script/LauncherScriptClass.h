// What the launcher's two script classes (`_Launcher`, `_LauncherButton`)
// share: their type constants and the protocol of their constructors.
// Registration and constructor calls only; no state.
#pragma once

#include "Script/IScriptManager.h"

namespace Qarno {

class ScriptObject;

// "typeid" (32-bit integer) and "typestr" (wide text), first into the class
// table, then into the instance metatable, so that both the class and its
// objects read them. Inside BeginClass / EndClass only.
void AddTypeConstants(IScriptManager* manager, int typeId, const wchar_t* typeName);

// The body of a script constructor `<Class>.new()`: opens the native call,
// profiles it under `constructor`, makes the object with `make` (whose
// constructor binds it) and answers its table as an object value.
int ReturnNewObject(ScriptNativeFunction constructor, ScriptObject* (*make)());

}  // namespace Qarno
