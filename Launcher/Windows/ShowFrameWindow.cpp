// Showing one of the launcher script's small frame windows by its slot:
// the prompt window with its question, the boss-key window with the
// current settings, the others as they are.
#include "Launcher/App/QarnoLauncherApp.h"

#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Windows/MainWindow.h"

namespace Qarno {

// The hot-key box shows this for a boss key that is not set.
static const _dword _DEFAULT_BOSS_KEY = 0x200;

void QarnoLauncherApp::ShowFrameWindow(_dword slot, int x, int y, bool force, StringPtr firstText,
                                       StringPtr secondText, int pendingPrompt) {
  FrameWindow* frame = GetWindow(slot);
  if (frame == _null || frame->mHandle == _null) return;
  HWND window = frame->mHandle;
  if (::IsWindowVisible(window) && !force) {
    ::ShowWindow(window, SW_HIDE);
    return;
  }
  RECT client;
  ::GetClientRect(window, &client);
  int width = client.right - client.left, height = client.bottom - client.top;
  if (x == 0 && y == 0 && mMainWindow != _null && mMainWindow->mHandle != _null) {
    RECT main;
    ::GetWindowRect(mMainWindow->mHandle, &main);
    x = (main.left + main.right - width) / 2;
    y = (main.top + main.bottom - height) / 2;
  }
  ::SetWindowPos(window, _null, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (slot == _PROMPT_WIN) {
    // A question already on screen for something else goes first.
    if (mPendingPrompt != pendingPrompt) ::ShowWindow(window, SW_HIDE);
    mPendingPrompt = pendingPrompt;
    frame->SetLabelText(0, firstText);
    frame->SetLabelText(1, secondText);
  } else if (slot == BOSS_WIN) {
    frame->SetCheckBox(mBossKeyEnabled);
    frame->SetHotKey(mBossKey != 0 ? mBossKey : _DEFAULT_BOSS_KEY);
  }
  ::ShowWindow(window, SW_SHOW);
  ::InvalidateRect(window, _null, TRUE);
  ::UpdateWindow(window);
  ::SetFocus(window);
}

}  // namespace Qarno
