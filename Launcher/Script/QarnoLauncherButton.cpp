/*
 * Ties a script's button object to a frame button and runs the script function assigned to its
 * `onClick`. Assigning stores the function and keeps its key; a click calls it through that key.
 * Hold takes a native reference and enters the button in a list shared by all buttons, and Release
 * gives back only what that list still contains.
 */
#include "Launcher/Script/QarnoLauncherButton.h"

#include "Launcher/Script/LauncherScriptClass.h"
#include "Script/IScriptManager.h"
#include "Script/ScriptMethodThunk.h"

namespace Qarno {

const char* const QarnoLauncherButton::_CLASS_NAME = "_LauncherButton";
// Null until the first Hold creates the list.
Array<QarnoLauncherButton*>* QarnoLauncherButton::sHeld = _null;

// Key 0 means that no function is stored.
QarnoLauncherButton::QarnoLauncherButton() : mFunctionKey(0) {
  IScriptManager* manager = GetEngine()->mScriptManager;
  if (manager != _null) manager->BindObject(_CLASS_NAME, this, false);
}

// Deleted while held (its state closed under it): never released again.
QarnoLauncherButton::~QarnoLauncherButton() { Forget(this); }

// Compares addresses without reading the object, so a pointer to an already deleted button can be
// passed. One entry goes per call.
bool QarnoLauncherButton::Forget(QarnoLauncherButton* button) {
  if (sHeld == _null) return false;
  for (_dword i = 0; i < sHeld->Length(); ++i) {
    if ((*sHeld)[i] != button) continue;
    sHeld->RemoveAt(i);
    return true;
  }
  return false;
}

void QarnoLauncherButton::RegisterClass(IScriptManager* m) {
  if (m == _null) return;
  m->BeginClass(_CLASS_NAME, &QarnoLauncherButton::New);
  AddTypeConstants(m, _TYPE_ID, L"_LauncherButton");
  _dword (QarnoLauncherButton::*getter)() = &QarnoLauncherButton::GetOnClick;
  // The setter has no parameter because it fetches the assigned function from the running call
  // itself.
  void (QarnoLauncherButton::*setter)() = &QarnoLauncherButton::SetOnClick;
  m->AddProperty("onClick", &getter, ScriptMethodThunkOf(getter), &setter, ScriptMethodThunkOf(setter), 0);
  m->EndClass();
}

int QarnoLauncherButton::New(lua_State*) {
  return ReturnNewObject(&QarnoLauncherButton::New, []() -> ScriptObject* { return new QarnoLauncherButton(); });
}

// Reading `onClick` gives 0 even when a function is stored.
_dword QarnoLauncherButton::GetOnClick() { return 0; }

void QarnoLauncherButton::SetOnClick() {
  IScriptManager* m = GetEngine()->mScriptManager;
  if (m == _null) return;
  // The old function is cleared first, while its key is still known.
  if (mFunctionKey != 0) m->ClearFunction(this, &mFunctionKey);
  mFunctionKey = m->StoreFunctionArg(this, _FUNCTION_KEY, 0);
}

void QarnoLauncherButton::Click() {
  IScriptManager* m = GetEngine()->mScriptManager;
  if (m == _null || mFunctionKey == 0) return;
  m->CallFunction(this, mFunctionKey);
}

// The button must still exist: the number is not looked up in the held list.
void QarnoLauncherButton::Click(_dword buttonData) {
  QarnoLauncherButton* button = reinterpret_cast<QarnoLauncherButton*>((uintptr_t) buttonData);
  if (button != _null) button->Click();
}

void QarnoLauncherButton::Hold(QarnoLauncherButton* button) {
  IScriptManager* m = GetEngine()->mScriptManager;
  // Listed only once the reference is taken, so each entry stands for one reference to give back.
  if (m == _null || button == _null || m->AddNativeRef(button) == _null) return;
  if (sHeld == _null) sHeld = new Array<QarnoLauncherButton*>();
  sHeld->Append(button);
}

void QarnoLauncherButton::Release(_dword buttonData) {
  QarnoLauncherButton* button = reinterpret_cast<QarnoLauncherButton*>((uintptr_t) buttonData);
  // A deleted button left the list in its destructor, so a late release stops here before the
  // pointer is read.
  if (button == _null || !Forget(button)) return;
  IScriptManager* m = GetEngine()->mScriptManager;
  ScriptHandle* handle = button->mScriptHandle;
  if (m != _null && handle != _null && handle->mUserArea != _null) {
    // The collector deletes it once the script has dropped it too.
    m->ReleaseNativeRef(button);
    // Going on to the delete would destroy an object the script may still use.
    return;
  }
  // No script state left that could: the frame button was its last holder.
  delete button;
}

}  // namespace Qarno
