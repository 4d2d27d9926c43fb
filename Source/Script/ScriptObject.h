// Qarno::ScriptObject - base of every native object that scripts may touch.
//
// A subclass constructor binds the object to its script class through
// IScriptManager::BindObject; from then on the object lives on the script
// side: it is deleted (through the virtual destructor) when the collector
// finds its table unreachable and no native reference holds it, or when the
// manager closes its state. Native code that keeps an object takes a native
// reference (IScriptManager::AddNativeRef). Deleting a bound object from
// native code unbinds it first (the destructor calls UnbindObject), so its
// table stops naming it: later script use of the table raises a script
// error, and the collector never deletes it a second time.
//
// Qarno::ScriptHandle is the script side of one bound object; it is made
// and freed by the script manager only.
//
// Cost: one handle block per bound object; no per-call cost.
#pragma once

#include "Common/Engine.h"
#include "Common/Queue.h"

namespace Qarno {

struct ScriptHandle {
  _byte mHeldStrongly;   // the object's table is in the strong object map
  _byte mHasPeer;        // script fields go to a peer table
  _dword mNativeRefs;    // while above 0 the script side never deletes the object
  Queue<int> mScriptRefs;  // registry references to the table, oldest first
  // Where the binding lives: the user area of the object's table (tag,
  // object pointer) and the manager's state index; null and -1 once the
  // state is closed.
  _dword* mUserArea;
  int mStateIndex;

  ScriptHandle() : mHeldStrongly(0), mHasPeer(0), mNativeRefs(0), mUserArea(_null), mStateIndex(-1) {}
};

class ScriptObject {
 public:
  ScriptObject() : mScriptHandle(_null), mUserWord(0), mCallState(0) {}
  // Unbinds the object (IScriptManager::UnbindObject), or frees its handle
  // when no script manager is left.
  virtual ~ScriptObject();

  // Bound objects deleted so far in this process: a call thunk that sees
  // it unchanged across a member call knows its object is still there.
  static _dword sDeletions;

  ScriptHandle* mScriptHandle;  // null until bound
  _dword mUserWord;             // for the owner's use; zero in this system
  _dword mCallState;            // 2 while a native member runs on the object, else 0

 private:
  ScriptObject(const ScriptObject&) = delete;
  ScriptObject& operator=(const ScriptObject&) = delete;
};

}  // namespace Qarno
