// Shared set-up of the main-window tests: GDI+ for the whole program, the
// skin images of the test resources, a recording hook and command
// callback, and a fixture that owns one main-window record (and the
// settings singleton that points at it).
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Launcher/Windows/MainWindow.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/Resource.h"
#include "Support/WindowPixels.h"

namespace MainWindowTest {

// Colours of the fixture images (make-fixtures.sh).
enum : uint32_t {
  _RED = 0xFF0000, _GREEN = 0x00FF00, _BLUE = 0x0000FF, _YELLOW = 0xFFFF00, _MAGENTA = 0xFF00FF,
  _ITEM = 0x00FFFF, _ITEM_HOVER = 0xFF8000, _BUTTON = 0x808080, _BUTTON_HOVER = 0x404040,
  _TEXT_BG = 0x102030, _TEXT_BG_HOVER = 0x302010, _LOGO = 0x0080FF,
};

// A resource of the test program (an empty buffer for "").
inline const Qarno::Buffer& Image(const wchar_t* name) {
  static std::vector<std::pair<std::wstring, Qarno::Buffer*>> cache;
  for (auto& entry : cache) {
    if (entry.first == name) return *entry.second;
  }
  auto* buffer = new Qarno::Buffer;
  if (*name) {
    std::wstring resource = std::wstring(L"SKIN_") + name;
    EXPECT_TRUE(Qarno::Platform::LoadResource(nullptr, resource.c_str(), *buffer)) << "resource " << resource.size();
  }
  cache.emplace_back(name, buffer);
  return *buffer;
}

struct Command {
  Qarno::_dword id;
  std::wstring text, argument;
};
extern std::vector<Command> sCommands;
extern std::vector<Qarno::WindowMessage> sHooked;
extern bool sHookHandles;

void RecordCommand(Qarno::_dword id, Qarno::StringPtr text, Qarno::StringPtr argument);
bool RecordingHook(Qarno::WindowMessage* message);
bool HookSaw(UINT message);

// Dispatches what is queued (paint requests are validated); true when a
// WM_QUIT was among it.
bool Drain();

// Saves a capture as <name>.png in the test output folder (when set).
void SaveScreenshot(const QarnoTest::Pixels& capture, const wchar_t* name);

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sets the three caption images (custom caption on) and makes a visible
  // window with the flags at (x, y), then paints its frame.
  void MakeCustom(int width = 400, int height = 300, Qarno::_dword flags = 0x71, int x = 50, int y = 40);
  void MakePlain(int width = 400, int height = 300, Qarno::_dword flags = 0x71, int x = 50, int y = 40);
  HWND window() const { return mWin->mHandle; }
  // Window-relative point -> screen lParam.
  LPARAM ScreenPoint(int x, int y) const;
  // Paints the frame now and reads the window back.
  QarnoTest::Pixels Paint();

  Qarno::QarnoLauncherApp* mApp = nullptr;
  Qarno::MainWindow* mWin = nullptr;
};

}  // namespace MainWindowTest
