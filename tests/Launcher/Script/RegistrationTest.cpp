// The registration of both classes as the script host sees it, through a
// manager that records every class-registration call: the order (class,
// the type constants into the class table and then the instance
// metatable, 5 read-only fields, 15 read-write fields, the 68 methods,
// end), every member with its code and thunk, and no static methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Launcher/Script/QarnoLauncher.h"
#include "Launcher/Script/QarnoLauncherButton.h"
#include "Script/IScriptManager.h"

using namespace Qarno;

namespace {

// Records the registration calls; every other operation does nothing.
class RecordingManager : public IScriptManager {
 public:
  // Holds one string for each recorded registration call, in the order received. The tests compare
  // the whole vector, so a missing, extra, renamed or swapped call fails them.
  std::vector<std::string> mCalls;
  // Nothing sets it back to true, so a single incomplete entry is still visible at the end of
  // registration. It does not tell which entry was at fault.
  bool mComplete = true;  // every member and thunk given, no static flag

  // Shared by methods and by property getters and setters. The call is recorded even when it is
  // incomplete, so a missing thunk fails only the mComplete check and leaves the order comparison
  // readable.
  void Note(const std::string& call, const void* member, ScriptNativeFunction thunk) {
    mCalls.push_back(call);
    // A member arrives as the address of a variable that holds the code pointer, so both the
    // address and the pointer stored there must be non-null. The address is tested first, because
    // the second test reads through it.
    if (member == nullptr || *(void* const*) member == nullptr || thunk == nullptr) mComplete = false;
  }
  // A constructor comes as a thunk alone, without a member address, so it cannot go through Note
  // and has its own null check.
  void BeginClass(const char* className, ScriptNativeFunction constructor) override {
    mCalls.push_back(std::string("class ") + className);
    if (constructor == nullptr) mComplete = false;
  }
  void EndClass() override { mCalls.push_back("end"); }
  // A static method keeps the same "method " text and only clears the flag. It therefore shows up
  // in the mComplete check, not as a difference in the list.
  void AddMethod(const char* name, const void* member, ScriptNativeFunction thunk, bool isStatic) override {
    Note(std::string("method ") + name, member, thunk);
    if (isStatic) mComplete = false;
  }
  // Both halves go through Note so that both are checked for null, but a read-write property must
  // count as one entry. For "title" the list first gains "field title" and "setter title", and the
  // last line then takes the second away again.
  void AddProperty(const char* name, const void* getter, ScriptNativeFunction getterThunk, const void* setter,
                   ScriptNativeFunction setterThunk, _dword) override {
    Note(std::string("field ") + name, getter, getterThunk);
    Note(std::string("setter ") + name, setter, setterThunk);
    // Has to follow the setter's Note directly, since it removes whatever entry is last. The
    // verdict on the setter stays behind in mComplete.
    mCalls.pop_back();
  }
  // Has no setter to check. The different prefix makes the test fail when a property changes
  // between read-only and read-write, even if its name and position stay the same.
  void AddReadOnlyProperty(const char* name, const void* getter, ScriptNativeFunction getterThunk, _dword) override {
    Note(std::string("read-only ") + name, getter, getterThunk);
  }
  // Writes the table, the name and the value into one string: the int32 29 named typeid gives
  // "class typeid=29" for the class table and "instance typeid=29" for the other one. A value that
  // is neither an int32 nor a string leaves nothing after the equals sign, so it cannot match an
  // expected entry that has a value.
  void AddConstant(const char* name, const Variable& value, _dword, bool inClassTable) override {
    std::string text = value.GetKind() == Variable::_TYPE_INT32 ? std::to_string(value.GetValue().mInt32) : "";
    if (value.GetKind() == Variable::_TYPE_STRING) {
      // The cast cuts each character down to a char, which is exact for the ASCII class names
      // expected here. Names with other characters would need a real conversion before they could
      // be compared.
      for (const wchar_t* c = value.GetString().GetData(); *c; ++c) text += (char) *c;
    }
    // BeginClass entries start with "class " too, but constants always carry an equals sign, so
    // "class _Launcher" and "class typestr=_Launcher" stay distinct.
    mCalls.push_back(std::string(inClassTable ? "class " : "instance ") + name + "=" + text);
  }

  // The tests keep the manager as a local variable, so this must not delete the object. The stubs
  // from here on record nothing, so a call to one of them during registration goes unnoticed, and
  // code that uses a result gets zero, false, null or an empty value. When the interface changes,
  // override makes the compiler reject a stub whose signature no longer fits.
  void Release() override {}
  void SetErrorCallback(ScriptErrorCallback callback) override {}
  int CreateState(lua_State* state) override { return 0; }
  bool SwitchState(int index) override { return 0; }
  int GetScriptType() override { return 0; }
  lua_State* GetLuaState() override { return nullptr; }
  void Startup() override {}
  void Shutdown() override {}
  lua_State* GetScriptContext() override { return nullptr; }
  int CompileText(StringPtr text) override { return 0; }
  int CompileBuffer(const Buffer& buffer) override { return 0; }
  int CompileFile(StringPtr fileName) override { return 0; }
  Variable RunText(StringPtr text, StringPtr chunkName, int resultMode) override { return Variable(); }
  Variable RunBuffer(const Buffer& buffer, int resultMode) override { return Variable(); }
  Variable RunFile(StringPtr fileName, int resultMode) override { return Variable(); }
  void SetGlobal(ScriptObject* owner, const char* name, const Variable& value) override {}
  void SetGlobal(ScriptObject* owner, StringPtr name, const Variable& value) override {}
  Variable GetGlobal(ScriptObject* owner, const char* name) override { return Variable(); }
  Variable GetGlobal(ScriptObject* owner, StringPtr name) override { return Variable(); }
  void CreateGlobalInstance(const char* globalName, const char* className) override {}
  ScriptObject* BindObject(const char* className, ScriptObject* object, bool withPeer) override { return nullptr; }
  void UnbindObject(ScriptObject* object) override {}
  ScriptObject* AttachChild(ScriptObject* owner, ScriptObject* child) override { return nullptr; }
  ScriptObject* AddScriptRef(ScriptObject* object) override { return nullptr; }
  void DetachChild(ScriptObject* owner, ScriptObject* child) override {}
  void ReleaseScriptRef(ScriptObject* object) override {}
  ScriptObject* AddNativeRef(ScriptObject* object) override { return nullptr; }
  void ReleaseNativeRef(ScriptObject* object) override {}
  ScriptObject* GetSelf(_dword unused, bool peek) override { return nullptr; }
  const void* GetCallee(const void* member, _dword unused1, _dword unused2, _dword unused3) override { return nullptr; }
  _dword Reserved(_dword unused) override { return 0; }
  int SetCallHandler(const void* member, ScriptNativeFunction thunk) override { return 0; }
  _dword StoreFunctionArg(ScriptObject* owner, _dword key, _dword position) override { return 0; }
  int RefFunctionArg(_dword position) override { return 0; }
  void ClearFunction(ScriptObject* owner, _dword* key) override {}
  void UnrefFunction(int* reference) override {}
  _dword StoreFunctionRef(ScriptObject* owner, _dword key, int reference) override { return 0; }
  int GetArgCount() override { return 0; }
  bool GetArgBool(_dword position) override { return 0; }
  wchar_t GetArgChar(_dword position) override { return 0; }
  signed char GetArgInt8(_dword position) override { return 0; }
  short GetArgInt16(_dword position) override { return 0; }
  int GetArgInt32(_dword position) override { return 0; }
  long long GetArgInt64(_dword position) override { return 0; }
  _byte GetArgUInt8(_dword position) override { return 0; }
  _word GetArgUInt16(_dword position) override { return 0; }
  _dword GetArgUInt32(_dword position) override { return 0; }
  _qword GetArgUInt64(_dword position) override { return 0; }
  float GetArgFloat(_dword position) override { return 0; }
  double GetArgDouble(_dword position) override { return 0; }
  StringPtr GetArgString(_dword position) override { return StringPtr(); }
  ScriptObject* GetArgObject(_dword position) override { return nullptr; }
  void GetArgVariable(_dword position, Variable& value) override {}
  int ReturnVariable(const Variable& value) override { return 0; }
  int ReturnNone() override { return 0; }
  int ReturnBool(bool value) override { return 0; }
  int ReturnChar(wchar_t value) override { return 0; }
  int ReturnInt8(signed char value) override { return 0; }
  int ReturnInt16(short value) override { return 0; }
  int ReturnInt32(int value) override { return 0; }
  int ReturnInt64(long long value) override { return 0; }
  int ReturnUInt8(_byte value) override { return 0; }
  int ReturnUInt16(_word value) override { return 0; }
  int ReturnUInt32(_dword value) override { return 0; }
  int ReturnUInt64(_qword value) override { return 0; }
  int ReturnFloat(float value) override { return 0; }
  int ReturnDouble(double value) override { return 0; }
  int ReturnString(StringPtr text) override { return 0; }
  int ReturnObject(ScriptObject* object) override { return 0; }
  void SetCallError(StringPtr text) override {}
  Variable CallFunction(ScriptObject* owner, _dword key, const Array<Variable>& arguments) override { return Variable(); }
  Variable CallFunction(ScriptObject* owner, _dword key, const Variable& argument) override { return Variable(); }
  Variable CallFunction(ScriptObject* owner, _dword key) override { return Variable(); }
  void EnableProfile(bool enable) override {}
  void DumpProfile() override {}
  void SetSlowCallThreshold(int milliseconds) override {}
  int GetSlowCallThreshold() override { return 0; }
  bool IsProfiling() override { return 0; }
  void ProfileEnter(const void* key) override {}
  void ProfileLeave() override {}
  void AllocReport(int threshold) override {}
  void RaiseErrorCallback(StringPtr text) override {}
  StringPtr GetLastError() override { return StringPtr(); }
  void CollectGarbage() override {}
  void SaveConfig(const void* root, StringPtr name, StringPtr path) override {}
};

// Takes the names by value, so it can change its own copy in place and return it. The order is
// kept: "field " with {"width", "height"} gives "field width", "field height".
std::vector<std::string> Prefixed(const char* prefix, std::vector<std::string> names) {
  for (std::string& n : names) n = prefix + n;
  return names;
}

// The expected list is built in registration order, so a new member must be added here at the same
// position at which RegisterClass registers it, and the count below must grow with it.
TEST(ScriptClassRegistration, LauncherRegistersEveryMemberInItsOrder) {
  RecordingManager m;
  QarnoLauncher::RegisterClass(&m);
  // Both constants go into the class table before either goes into the instance table. Grouping
  // them by constant instead would fail, although the same four entries would be present.
  std::vector<std::string> expected = {"class _Launcher", "class typeid=29", "class typestr=_Launcher",
                                       "instance typeid=29", "instance typestr=_Launcher"};
  // Captures the list by reference and appends to its end, so the order of the add calls below is
  // itself part of what is expected.
  auto add = [&](const std::vector<std::string>& more) { expected.insert(expected.end(), more.begin(), more.end()); };
  add(Prefixed("read-only ", {"exeName", "cmd", "screenWidth", "screenHeight", "tick"}));
  add(Prefixed("field ", {"appName", "title", "titleFont", "titleColor", "borderWidth", "borderColor", "resizable",
                          "width", "height", "maximAtStart", "useCurrentPath", "appSize", "appTimeout",
                          "appAutoStart", "passArgs"}));
  // The methods follow all the properties. Their order within this list counts as well, not just
  // their presence.
  add(Prefixed("method ",
               {"abort", "startGame", "setLoader", "startLoader", "setMinSize", "newFrameWin", "resize",
                "setBackground", "setBackgroundLogo", "setCustomTitleBarBackground", "setCustomTitleBarIcon",
                "setCustomMenuBarMargins", "setupRegion", "createShortcut", "browse", "cleanCache", "sendMsg",
                "setCleanCachePrompt", "setPrompts", "getIniValue", "createHallClient", "installPreloadPack",
                "enableMaxButton", "enableMinButton", "enableSystemButton", "addCloseButton", "addMinimizeButton",
                "addComboBox", "addLabel", "addCheckBox", "addHotkeyBox", "addProgressBar", "addUserButton",
                "addWebWindow", "addGameMenu", "addURLMenu", "addRefreshMenu", "addClearMenu", "addShortcutMenu",
                "addCustomURLMenu", "addCustomGameMenu", "addCustomUserMenu", "addCustomDropDownMenu",
                "addCustomIMMenu", "addCustomBossMenu", "addCustomRefreshMenu", "addCustomCleanMenu",
                "addCustomCloseButton", "addCustomMaxButton", "addCustomRestoreButton", "addCustomMinButton",
                "addCustomTrayButton", "setEnvironment", "setFrameURLs", "setExitURL", "setKickFunc",
                "setQuietURLs", "setupPlugin", "setIMParams", "setIMTitleBg", "setIMCloseButton", "setInfoServer",
                "checkMC", "copyTo", "deleteFile", "getMACAddress", "reportChannel", "download"}));
  expected.push_back("end");
  // Checks the handwritten list rather than the launcher: one class entry, 4 constants, 5
  // read-only fields, 15 read-write fields, 68 methods and the end make 94. A name lost from the
  // list while editing is reported here as a wrong count, before the long comparison below.
  EXPECT_EQ(expected.size(), 1u + 4 + 5 + 15 + 68 + 1);
  EXPECT_EQ(m.mCalls, expected);
  // Needed beside the list comparison, because the strings hold names only and would still match
  // if a thunk were null or a method static.
  EXPECT_TRUE(m.mComplete);
}

// The button class has its own type number and a single member, onClick, which is a read-write
// property. Because the whole list is compared, registering any method on the class would fail the
// test.
TEST(ScriptClassRegistration, LauncherButtonRegistersItsConstantsAndOnClick) {
  RecordingManager m;
  QarnoLauncherButton::RegisterClass(&m);
  std::vector<std::string> expected = {"class _LauncherButton",     "class typeid=30",
                                       "class typestr=_LauncherButton", "instance typeid=30",
                                       "instance typestr=_LauncherButton", "field onClick",
                                       "end"};
  EXPECT_EQ(m.mCalls, expected);
  EXPECT_TRUE(m.mComplete);
}

}  // namespace
