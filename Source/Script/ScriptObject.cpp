#include "Script/ScriptObject.h"

#include "Script/IScriptManager.h"

namespace Qarno {

_dword ScriptObject::sDeletions = 0;

ScriptObject::~ScriptObject() {
  if (mScriptHandle == _null) return;
  sDeletions++;
  IScriptManager* manager = GetEngine()->mScriptManager;
  if (manager != _null) manager->UnbindObject(this);
  if (mScriptHandle != _null) {
    // No manager (or one that could not unbind): nothing on the script
    // side can reach the handle any more.
    delete mScriptHandle;
    mScriptHandle = _null;
  }
}

}  // namespace Qarno
