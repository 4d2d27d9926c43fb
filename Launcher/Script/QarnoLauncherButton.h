// Qarno::QarnoLauncherButton - the script class `_LauncherButton`: the
// script face of an image button that the launcher script puts on a frame
// window (`_launcher:addUserButton`). The script gives it an `onClick`
// function; a click on the button calls that function once, without
// arguments.
//
// Ownership: the object lives on the script side (ScriptObject). A frame
// button that holds one keeps a native reference to it (Hold), so a button
// the script dropped still answers clicks; the frame window gives it back
// when it is destroyed (Release). The function is kept in the object's own
// table under a fixed key, so it goes with the object.
//
// Cost: a click is one protected script call; the rest is bookkeeping.
#pragma once

#include <windows.h>

#include "Common/Array.h"
#include "Common/Engine.h"
#include "Script/ScriptObject.h"

// RegisterClass is also a Windows A/W switch macro (use RegisterClassW).
#undef RegisterClass

struct lua_State;

namespace Qarno {

class IScriptManager;

class QarnoLauncherButton : public ScriptObject {
 public:
  static const int _TYPE_ID = 30;
  static const char* const _CLASS_NAME;  // "_LauncherButton"
  // Where the onClick function is kept in the object's table.
  static const _dword _FUNCTION_KEY = 16;

  // Binds the new object to "_LauncherButton" (no peer table).
  QarnoLauncherButton();
  ~QarnoLauncherButton() override;

  // Constructor, constants and the `onClick` property.
  static void RegisterClass(IScriptManager* manager);
  // The script constructor `_LauncherButton.new()`.
  static int New(lua_State* state);

  // `onClick`: the getter always answers 0; the setter keeps the assigned
  // value (argument 0 of the running call) when it is a function, dropping
  // the one kept before, and keeps nothing otherwise.
  _dword GetOnClick();
  void SetOnClick();

  // Calls the kept function (none: nothing); its result is dropped and a
  // script error is reported by the script host.
  void Click();

  // The frame button's side, given its button data (the object's address,
  // 0 for none): a click, taking a native reference, and giving it back.
  // Release acts only on data that Hold took (anything else is left
  // alone), and deletes the object itself once no script state is left
  // that could (the manager or the object's state is gone).
  static void Click(_dword buttonData);
  static void Hold(QarnoLauncherButton* button);
  static void Release(_dword buttonData);

  _dword mFunctionKey;  // 0: no function kept

 private:
  // The buttons frame buttons hold now (a handful). Made on first use and
  // never freed: frame windows give their buttons back from the exit
  // handlers, whatever the order in which other static objects go.
  static Array<QarnoLauncherButton*>* sHeld;
  static bool Forget(QarnoLauncherButton* button);
};

}  // namespace Qarno
