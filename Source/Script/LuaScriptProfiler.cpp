// The script manager's call profile and allocation report.
//
// Design notes:
// - Lua functions are timed through the runtime's call and return hook,
//   native members through ProfileEnter and ProfileLeave, which the call
//   thunks wrap around every member. Both push onto one stack, mProfStack,
//   innermost last; a protected call pushes a null marker first and closes
//   whatever is still open above it when it returns.
// - LuaJIT sends no return event for a frame that a tail call replaced, and
//   none for frames that an error unwound inside the script (a pcall in Lua
//   code). Each open frame therefore remembers the Lua thread and the stack
//   slot of its call. A new call at slot s shows that every open frame of
//   the same thread at slot s or above is over; a return at slot s shows
//   that every frame above s is over. Those frames are closed (timed up to
//   now) before the new one is pushed or the returning one is closed, so a
//   frame is never left open and a return never closes someone else's
//   frame. Frames are looked at only above the nearest marker.
// - A native member without a record (registered while profiling was off)
//   gets an unnamed record on its first timed call: its calls stay paired
//   and the reports leave it out.
// - The start of a call is kept in its frame as well as in the record, so
//   a recursive call does not move the start of the call that is open
//   below it.
// - The allocation hook is one process-wide pointer of the runtime; it
//   reports to the engine's script manager and must not touch the state.
#include <lua.hpp>

#include "Common/Assert.h"
#include "Common/Log.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Platform/System.h"
#include "Script/LuaScriptManager.h"

namespace Qarno {

// A function that has been timed, or registered while profiling was on.
struct LuaScriptManager::ProfileRecord {
  String mName;    // display name, may be empty (then left out of reports)
  _dword mKey;     // native code address, or the Lua function object
  bool mCFunc;     // a native function
  String mSource;  // chunk name with its "@", empty for natives
  int mLine;       // line of the definition, -1 for natives
  _dword mCalls;
  _qword mStart;   // counter value of the open call
  _qword mTotal;   // counter ticks of the completed calls
};

// Bytes allocated at one place of a script.
struct LuaScriptManager::AllocRecord {
  int mTotal;
  int mCount;
  String mKey;  // "source:line:function"
};

namespace {

_qword (*sClock)() = &Platform::GetPerformanceCounter;

// Entries of a report, kept in descending order of their value; an entry
// goes after every entry of the same value, so ties keep the order met.
template <typename T>
void InsertDescending(Array<T>& list, const T& entry, double (*value)(const T&)) {
  list.Append(entry);
  _dword i = list.Length() - 1;
  double v = value(entry);
  while (i > 0 && value(list[i - 1]) < v) {
    list[i] = list[i - 1];
    --i;
  }
  list[i] = entry;
}

struct ProfileLine {
  const LuaScriptManager::ProfileRecord* mRecord;
  _dword mCalls;
  double mTotal;
  double mAverage;
};

double ByTotal(const ProfileLine& line) { return line.mTotal; }
double ByAverage(const ProfileLine& line) { return line.mAverage; }
double ByAllocTotal(LuaScriptManager::AllocRecord* const& record) { return record->mTotal; }

const _dword _PROFILE_REPORT_LINES = 100;

// The Lua frame slot of the running native call, -1 outside any call.
int RunningSlot(lua_State* L) {
  lua_Debug record;
  if (L == _null || !lua_getstack(L, 0, &record)) return -1;
  return record.i_ci & 0xFFFF;
}

// The name of a global that holds the function of the hook's call, or
// null. Reads the globals raw and allocates nothing.
const char* GlobalName(lua_State* L, lua_Debug* ar) {
  const char* found = _null;
  if (!lua_checkstack(L, 4) || !lua_getinfo(L, "f", ar)) return _null;
  int function = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, function)) {
      found = lua_tostring(L, -2);  // interned, and kept alive by the globals
      lua_pop(L, 2);
      break;
    }
    lua_pop(L, 1);
  }
  lua_settop(L, function - 1);
  return found;
}

// Wide text of a UTF-8 name in `buffer` (1024 characters).
const wchar_t* Wide(wchar_t (&buffer)[1024], const char* text) {
  if (text == _null) text = "";
  StringEncoding::UTF8ToUTF16(buffer, 1024, text);
  return buffer;
}

}  // namespace

void LuaScriptManager::SetProfileClock(ProfileClock clock) {
  sClock = clock != _null ? clock : &Platform::GetPerformanceCounter;
}

void LuaScriptManager::EnableProfile(bool enable) {
  mProfiling = enable;
  mProfileCalls = enable;  // the thunks call ProfileEnter and ProfileLeave only now
  if (mLuaState == _null) return;
  if (enable)
    lua_sethook(mLuaState, &LuaScriptManager::ProfileHook, LUA_MASKCALL | LUA_MASKRET, 0);
  else
    lua_sethook(mLuaState, _null, 0, 0);
}

bool LuaScriptManager::IsProfiling() { return mProfiling; }

void LuaScriptManager::SetSlowCallThreshold(int milliseconds) { mSlowCallThreshold = milliseconds; }

int LuaScriptManager::GetSlowCallThreshold() { return mSlowCallThreshold; }

void LuaScriptManager::AddNativeProfile(const void* function, const char* name, const char* accessor) {
  if (!mProfiling || function == _null) return;
  _dword key = (_dword) (size_t) function;
  if (mProfiles.Find(key).IsValid()) return;  // one record per function
  wchar_t className[1024], member[1024], kind[1024];
  Wide(member, name);
  String text;
  if (mClassName == _null)
    text = StringFormatter::FormatString(L"%ls", member);
  else if (accessor == _null)
    text = StringFormatter::FormatString(L"%ls.%ls", Wide(className, mClassName), member);
  else
    text = StringFormatter::FormatString(L"%ls.%ls(%ls)", Wide(className, mClassName), member,
                                         Wide(kind, accessor));
  ProfileRecord* record = new ProfileRecord{text, key, true, String(), -1, 0, 0, 0};
  mProfiles.Insert(key, record);
}

// ---- frames ----------------------------------------------------------------------------

bool LuaScriptManager::ProfileMark() {
  if (!mProfiling) return false;
  mProfStack.Push(ProfileFrame{_null, _null, -1, 0});
  return true;
}

void LuaScriptManager::ProfileUnwind(bool marked) {
  if (!marked) return;  // profiling was off when the protected call began
  while (mProfStack.Length() > 0 && mProfStack.Top().mRecord != _null) {
    ProfileFrame frame = mProfStack.Top();
    mProfStack.Pop();
    CloseProfileFrame(frame);
  }
  if (mProfStack.Length() == 0)
    AssertFailed(L"finish", L"Script/LuaScriptProfiler.cpp", __LINE__);
  else
    mProfStack.Pop();
}

void LuaScriptManager::CloseProfileFrame(const ProfileFrame& frame) {
  ProfileRecord* p = frame.mRecord;
  _qword now = sClock();
  p->mCalls += 1;
  p->mTotal += now - frame.mStart;
  if (mSlowCallThreshold <= 0) return;
  double ms = Platform::GetElapsedMs(frame.mStart, now);
  if (!(ms > (double) mSlowCallThreshold)) return;
  const wchar_t* kind = p->mCFunc ? L"C" : L"Lua";
  Log::Trace(L"[LS] Cost too much time, threshold is %ld ms", (long) mSlowCallThreshold);
  Log::Trace(L"");
  if (p->mSource.Length() > 0)
    Log::Trace(L"  [%ls], %ls, (%ls:%d), cost %3.2f ms", kind, p->mName.GetData(), p->mSource.GetData(),
               p->mLine, ms);
  else
    Log::Trace(L"  [%ls], %ls, (%ls), cost %3.2f ms", kind, p->mName.GetData(), p->mCFunc ? L"" : L"Unknown",
               ms);
  Log::Trace(L"");
}

// Closes the frames of `thread` above the nearest marker that are over:
// those at `slot` and above (a new call there), or only those above it.
void LuaScriptManager::ProfileDrop(lua_State* thread, int slot, bool above) {
  while (mProfStack.Length() > 0) {
    ProfileFrame frame = mProfStack.Top();
    if (frame.mRecord == _null || frame.mThread != thread) return;
    if (above ? frame.mSlot <= slot : frame.mSlot < slot) return;
    mProfStack.Pop();
    CloseProfileFrame(frame);
  }
}

void LuaScriptManager::ProfileBegin(ProfileRecord* record, lua_State* thread, int slot) {
  ProfileDrop(thread, slot, false);
  record->mStart = sClock();
  mProfStack.Push(ProfileFrame{record, thread, slot, record->mStart});
}

// Closes the innermost open call as a native (`cfunc`) or script frame.
void LuaScriptManager::ProfileEnd(bool cfunc) {
  if (!(mProfStack.Length() > 0)) {
    AssertFailed(L"mProfStack.Length( ) > 0", L"Script/LuaScriptProfiler.cpp", __LINE__);
    return;
  }
  ProfileFrame frame = mProfStack.Top();
  if (frame.mRecord == _null) return;  // a marker: the call was not timed
  mProfStack.Pop();
  if (!(frame.mRecord->mCFunc == cfunc))
    AssertFailed(L"p !=_null && p->mCFunc == cfunc", L"Script/LuaScriptProfiler.cpp", __LINE__);
  CloseProfileFrame(frame);
}

void LuaScriptManager::ProfileEnter(const void* key) {
  if (!mProfiling) return;
  _dword id = (_dword) (size_t) key;
  Hash<_dword, ProfileRecord*>::Iterator it = mProfiles.Find(id);
  ProfileRecord* p = it.IsValid() ? it.Value() : _null;
  if (p == _null) {
    // Registered while profiling was off: timed without a name.
    p = new ProfileRecord{String(), id, true, String(), -1, 0, 0, 0};
    mProfiles.Insert(id, p);
  } else if (!p->mCFunc) {
    AssertFailed(L"p != _null && p->mCFunc", L"Script/LuaScriptProfiler.cpp", __LINE__);
    return;
  }
  ProfileBegin(p, mLuaState, RunningSlot(mLuaState));
}

void LuaScriptManager::ProfileLeave() {
  if (!mProfiling) return;
  int slot = RunningSlot(mLuaState);
  // Frames of script calls that an error ended inside this call are over.
  ProfileDrop(mLuaState, slot, true);
  if (mProfStack.Length() > 0) {
    const ProfileFrame& top = mProfStack.Top();
    // Entered while profiling was off: nothing of this call is open.
    if (top.mRecord == _null || top.mThread != mLuaState || top.mSlot != slot) return;
  }
  ProfileEnd(true);
}

void LuaScriptManager::ProfileHook(lua_State* L, lua_Debug* ar) {
  LuaScriptManager* self = static_cast<LuaScriptManager*>(GetEngine()->mScriptManager);
  if (self == _null || !self->mProfiling) return;
  // Line and count events, and the tail return that LuaJIT never sends.
  if (ar->event != LUA_HOOKCALL && ar->event != LUA_HOOKRET) return;
  if (!lua_getinfo(L, "f", ar)) return;
  bool native = lua_iscfunction(L, -1) != 0;
  _dword key = (_dword) (size_t) lua_topointer(L, -1);
  lua_pop(L, 1);
  int slot = ar->i_ci & 0xFFFF;
  if (ar->event == LUA_HOOKRET) {
    if (native) return;  // natives are timed by their thunks
    self->ProfileDrop(L, slot, true);
    if (self->mProfStack.Length() == 0) return;  // called before profiling began
    const ProfileFrame& top = self->mProfStack.Top();
    if (top.mRecord == _null || top.mThread != L || top.mSlot != slot) return;
    self->ProfileEnd(false);
    return;
  }
  if (native) {
    // A native call at this slot still ends every script frame there.
    self->ProfileDrop(L, slot, false);
    return;
  }
  Hash<_dword, ProfileRecord*>::Iterator it = self->mProfiles.Find(key);
  ProfileRecord* p = it.IsValid() ? it.Value() : _null;
  if (p == _null) {
    // A tail call replaces the open frame at its own slot; the runtime then
    // names the callee after the call that made the replaced frame, so the
    // name is taken from the globals instead.
    bool tail = false;
    if (self->mProfStack.Length() > 0) {
      const ProfileFrame& top = self->mProfStack.Top();
      tail = top.mRecord != _null && top.mThread == L && top.mSlot == slot;
    }
    lua_getinfo(L, "nS", ar);
    wchar_t name[1024], source[1024];
    const char* shown = tail ? GlobalName(L, ar) : ar->name;
    p = new ProfileRecord{String(Wide(name, shown)), key, false, String(Wide(source, ar->source)),
                          ar->linedefined, 0, 0, 0};
    self->mProfiles.Insert(key, p);
  }
  if (!(p != _null && p->mCFunc == _false)) {
    AssertFailed(L"p != _null && p->mCFunc == _false", L"Script/LuaScriptProfiler.cpp", __LINE__);
    return;
  }
  self->ProfileBegin(p, L, slot);
}

// ---- reports ---------------------------------------------------------------------------

namespace {

// One section of the profile report: its heading, at most
// _PROFILE_REPORT_LINES lines of `kind` cost ("total" or "avg"), then how
// many more there were. A record without source shows "(Unknown)"; in the
// total section a native one shows "()".
void WriteProfileSection(const Array<ProfileLine>& lines, const wchar_t* kind, bool total) {
  Log::Trace(L"[LS] Order by %ls call cost (ms)", kind);
  for (_dword i = 0; i < lines.Length() && i < _PROFILE_REPORT_LINES; ++i) {
    const ProfileLine& line = lines[i];
    const LuaScriptManager::ProfileRecord* p = line.mRecord;
    const wchar_t* language = p->mCFunc ? L"C" : L"Lua";
    double cost = total ? line.mTotal : line.mAverage;
    if (p->mSource.Length() > 0)
      Log::Trace(L"  [%ls], %ls, (%ls:%d), called %d time(s), %ls call cost %3.2f ms", language,
                 p->mName.GetData(), p->mSource.GetData(), p->mLine, (int) line.mCalls, kind, cost);
    else
      Log::Trace(L"  [%ls], %ls, (%ls), called %d time(s), %ls call cost %3.2f ms", language,
                 p->mName.GetData(), (total && p->mCFunc) ? L"" : L"Unknown", (int) line.mCalls, kind,
                 cost);
  }
  if (lines.Length() > _PROFILE_REPORT_LINES)
    Log::Trace(L"  %d more ...", (int) (lines.Length() - _PROFILE_REPORT_LINES));
}

}  // namespace

void LuaScriptManager::DumpProfile() {
  if (!mProfiling) return;
  Array<ProfileLine> byTotal, byAverage;
  for (Hash<_dword, ProfileRecord*>::Iterator it = mProfiles.GetHead(); it.IsValid(); ++it) {
    ProfileRecord* p = it.Value();
    if (p->mName.Length() == 0 || p->mCalls == 0) continue;
    double total = Platform::GetElapsedMs(0, p->mTotal);
    ProfileLine line{p, p->mCalls, total, total / (double) p->mCalls};
    InsertDescending(byTotal, line, &ByTotal);
    InsertDescending(byAverage, line, &ByAverage);
    p->mCalls = 0;
    p->mTotal = 0;
  }
  Log::Trace(L"[LS] Dump lua profile Begin");
  Log::Trace(L"");
  WriteProfileSection(byTotal, L"total", true);
  Log::Trace(L"");
  WriteProfileSection(byAverage, L"avg", false);
  Log::Trace(L"");
  Log::Trace(L"[LS] Dump lua profile finished");
}

void LuaScriptManager::AllocHook(int delta, const char* name, const char* source, int line) {
  LuaScriptManager* self = static_cast<LuaScriptManager*>(GetEngine()->mScriptManager);
  if (self == _null || self->mAllocThreshold <= 0) return;
  wchar_t function[1024], place[1024];
  String key = StringFormatter::FormatString(L"%ls:%d:%ls", Wide(place, source), line, Wide(function, name));
  Hash<String, AllocRecord*>::Iterator it = self->mAllocs.Find(key);
  if (it.IsValid()) {
    it.Value()->mTotal += delta;
    it.Value()->mCount += 1;
    return;
  }
  self->mAllocs.Insert(key, new AllocRecord{delta, 1, key});
}

void LuaScriptManager::AllocReport(int threshold) {
  if (threshold > 0) {
    mAllocThreshold = threshold;
    lj_alloc_hook = &LuaScriptManager::AllocHook;
    return;
  }
  if (lj_alloc_hook == &LuaScriptManager::AllocHook) lj_alloc_hook = _null;
  Array<AllocRecord*> listed;
  for (Hash<String, AllocRecord*>::Iterator it = mAllocs.GetHead(); it.IsValid(); ++it) {
    if (it.Value()->mTotal >= mAllocThreshold) InsertDescending(listed, it.Value(), &ByAllocTotal);
  }
  Log::Trace(L"[LS] Dump Lua Alloc Begin");
  Log::Trace(L"[LS] Order by total alloc size (byte)");
  for (_dword i = 0; i < listed.Length(); ++i) {
    const AllocRecord* r = listed[i];
    Log::Trace(L"%ls\t\t%d\t%d\t%d", r->mKey.GetData(), r->mTotal, r->mCount, r->mTotal / r->mCount);
  }
  Log::Trace(L"[LS] Dump Lua Alloc End");
  for (Hash<String, AllocRecord*>::Iterator it = mAllocs.GetHead(); it.IsValid(); ++it) delete it.Value();
  mAllocs.Clear();
  mAllocThreshold = -1;
}

// ---- the manager's end -------------------------------------------------------------------

void LuaScriptManager::StopDiagnostics() {
  if (mProfiling) {
    DumpProfile();
    EnableProfile(false);  // closing the states times nothing more
  }
  if (lj_alloc_hook == &LuaScriptManager::AllocHook) lj_alloc_hook = _null;
  mAllocThreshold = -1;
}

void LuaScriptManager::FreeDiagnostics() {
  FreeConfigStates();
  for (Hash<_dword, ProfileRecord*>::Iterator it = mProfiles.GetHead(); it.IsValid(); ++it) delete it.Value();
  mProfiles.Clear();
  for (Hash<String, AllocRecord*>::Iterator it = mAllocs.GetHead(); it.IsValid(); ++it) delete it.Value();
  mAllocs.Clear();
}

}  // namespace Qarno
