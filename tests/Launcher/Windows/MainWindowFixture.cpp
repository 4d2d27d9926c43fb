/*
 * Records what a window passes to its hook and command callback in file-wide vectors that tests
 * read back. SetUp empties them and wires the recorders into a new MainWindow; MakeCustom or
 * MakePlain then creates the real window, and Paint reads its pixels.
 */
#include "MainWindowFixture.h"
#include "Support/GdiplusEnvironment.h"

using namespace Qarno;

namespace MainWindowTest {

std::vector<Command> sCommands;
std::vector<WindowMessage> sHooked;
bool sHookHandles = false;

void RecordCommand(_dword id, StringPtr text, StringPtr argument) {
  sCommands.push_back({id, text.GetData(), argument.GetData()});
}

bool RecordingHook(WindowMessage* message) {
  sHooked.push_back(*message);
  // Paint messages stay unhandled even when the hook claims the rest, since Windows keeps
  // generating WM_PAINT until the region is validated.
  return sHookHandles && message->mMessage != WM_PAINT && message->mMessage != WM_NCPAINT;
}

bool HookSaw(UINT message) {
  for (auto& m : sHooked)
    if (m.mMessage == message) return true;
  return false;
}

bool Drain() { return QarnoTest::Pump(0); }

void SaveScreenshot(const QarnoTest::Pixels& capture, const wchar_t* name) {
  EXPECT_TRUE(QarnoTest::SaveScreenshot(capture, name)) << "screenshot " << std::wstring(name).size();
}

void MainWindowFixture::SetUp() {
  sCommands.clear();
  sHooked.clear();
  sHookHandles = false;
  mApp = new QarnoLauncherApp;
  mWin = new MainWindow;
  mApp->mMainWindow = mWin;
  mWin->mMessageHook = RecordingHook;
  mWin->mOnCommand = RecordCommand;
}

void MainWindowFixture::TearDown() {
  delete mWin;
  delete mApp;
  // Takes out what destruction left queued, so a leftover WM_QUIT cannot make the next test's
  // Drain return true.
  Drain();
}

void MainWindowFixture::MakeCustom(int width, int height, _dword flags, int x, int y) {
  // Must precede Create, which leaves out the system buttons when the caption is custom.
  mWin->SetCaptionImages(Image(L"CAP_LEFT"), Image(L"CAP_MIDDLE"), Image(L"CAP_RIGHT"));
  MakePlain(width, height, flags, x, y);
}

void MainWindowFixture::MakePlain(int width, int height, _dword flags, int x, int y) {
  ASSERT_TRUE(mWin->Create(L"Qarno", width, height, flags, x, y));
  ShowWindow(window(), SW_SHOW);
  // The frame changes with the caption switch: lay it out again.
  SetWindowPos(window(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  Drain();
}

LPARAM MainWindowFixture::ScreenPoint(int x, int y) const {
  RECT r;
  GetWindowRect(window(), &r);
  // With the window at (50, 40), point (10, 5) packs as (60, 45).
  return MAKELPARAM(r.left + x, r.top + y);
}

QarnoTest::Pixels MainWindowFixture::Paint() {
  Drain();
  // wParam 1 asks for the whole frame; sending, not posting, finishes it before the capture.
  SendMessageW(window(), WM_NCPAINT, 1, 0);
  return QarnoTest::CaptureWholeWindow(window());
}

// GDI+ for the whole program.
static ::testing::Environment* const sGdiplus =
    ::testing::AddGlobalTestEnvironment(new QarnoTest::GdiplusEnvironment);

}  // namespace MainWindowTest
