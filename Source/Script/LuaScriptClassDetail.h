// Qarno::LuaScriptClassDetail - what the class files of the Lua manager
// share: the object table's tag, the setter key bit and the manager the
// runtime's callbacks reach. Included by LuaScriptClasses.cpp,
// LuaScriptBinding.cpp, LuaScriptFinalize.cpp and LuaScriptMetamethods.cpp
// only.
#pragma once

#include <stdint.h>

#include "Common/Engine.h"
#include "Script/LuaScriptManager.h"

namespace Qarno {
namespace LuaScriptClassDetail {

const _dword _OBJECT_TAG = 0x545053;  // "SPT"
const _dword _SETTER_BIT = 0x80000000;

inline void* SetterKey(const void* key) { return (void*) ((uintptr_t) key | _SETTER_BIT); }

inline LuaScriptManager* Manager() { return static_cast<LuaScriptManager*>(GetEngine()->mScriptManager); }

}  // namespace LuaScriptClassDetail
}  // namespace Qarno
