// Helpers of the script-class tests: a fixture with the settings
// singleton, a Lua script manager with `_Launcher`, `_LauncherButton` and
// the global `_launcher` registered as the start-up code registers them,
// and runners for the fixture scripts in Scripts/ (copied beside the test
// program). Test code only.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "Common/Variable.h"
#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Loader/LoaderTestSupport.h"
#include "Launcher/Script/QarnoLauncher.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Script/QarnoLauncherButton.h"
#include "Script/LuaScriptManager.h"
#include "Support/LogCapture.h"

namespace QarnoTest {

inline std::wstring ScriptPath(const std::wstring& name) { return ProgramFolder() + L"\\Scripts\\" + name; }

class LauncherScriptTest : public ::testing::Test {
 public:
  void SetUp() override {
    mApp = new Qarno::QarnoLauncherApp();
    Qarno::QarnoLauncherApp::sDeleteWindow = &Qarno::FrameWindow::Delete;
    mManager = new Qarno::LuaScriptManager();
    Qarno::QarnoLauncher::RegisterClass(mManager);
    Qarno::QarnoLauncherButton::RegisterClass(mManager);
    mManager->CreateGlobalInstance(Qarno::QarnoLauncher::_GLOBAL_NAME, Qarno::QarnoLauncher::_CLASS_NAME);
  }
  void TearDown() override {
    if (mManager != nullptr) mManager->Release();
    delete mApp;
  }

  // Runs a fixture script; answers its result (mode 1). A script error
  // fails the test with the error text.
  Qarno::Variable Run(const std::wstring& name) {
    Qarno::Variable result = mManager->RunFile(ScriptPath(name).c_str(), 1);
    EXPECT_EQ(LastError(), L"") << name;
    return result;
  }
  // Sets a global the next script reads.
  void SetGlobal(const char* name, const Qarno::Variable& value) { mManager->SetGlobal(nullptr, name, value); }
  void SetGlobal(const char* name, const wchar_t* text) {
    Qarno::Variable v(Qarno::StringPtr(), Qarno::Variable::_TYPE_STRING);
    v.SetString(text);
    SetGlobal(name, v);
  }
  void SetGlobal(const char* name, const char* ascii) {
    std::wstring text(ascii, ascii + strlen(ascii));
    SetGlobal(name, text.c_str());
  }
  void SetGlobal(const char* name, double number) {
    Qarno::Variable v(Qarno::StringPtr(), Qarno::Variable::_TYPE_DOUBLE);
    v.GetValue().mDouble = number;
    SetGlobal(name, v);
  }
  std::wstring LastError() { return mManager->GetLastError().GetData(); }
  void Collect() { mManager->CollectGarbage(); }

  // A member of a structure result, as text ("nil" when missing, numbers
  // as "%.14g", booleans as true/false).
  static std::wstring Field(Qarno::Variable& result, const wchar_t* name) {
    Qarno::Variable& v = result.FindByPath(name);
    if (v.IsNull()) return L"nil";
    switch (v.GetKind()) {
      case Qarno::Variable::_TYPE_STRING:
        return v.GetString().GetData();
      case Qarno::Variable::_TYPE_BOOL:
        return v.GetValue().mBool ? L"true" : L"false";
      case Qarno::Variable::_TYPE_DOUBLE: {
        wchar_t text[64];
        swprintf(text, 64, L"%.14g", v.GetValue().mDouble);
        return text;
      }
      default:
        return L"?";
    }
  }

  LogCapture mLog;
  Qarno::QarnoLauncherApp* mApp = nullptr;
  Qarno::LuaScriptManager* mManager = nullptr;
};

}  // namespace QarnoTest
