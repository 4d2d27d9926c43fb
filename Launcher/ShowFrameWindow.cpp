/*
 * Toggles, places and fills one frame window: a visible one is hidden unless forced; otherwise it
 * is moved, loaded with its slot's content, shown and given the focus.
 */
#include "Launcher/QarnoLauncherApp.h"

#include "Launcher/FrameWindow.h"
#include "Launcher/MainWindow.h"

namespace Qarno {

void QarnoLauncherApp::ShowFrameWindow(_dword slot, int x, int y, bool force, StringPtr firstText,
                                       StringPtr secondText, int pendingPrompt) {
  FrameWindow* frame = GetWindow(slot);
  if (frame == _null || frame->mHandle == _null) return;
  HWND window = frame->mHandle;
  if (::IsWindowVisible(window) && !force) {
    ::ShowWindow(window, SW_HIDE);
    return;
  }
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(window, &client);
  HWND main = mMainWindow != _null ? mMainWindow->mHandle : _null;
  if (x == 0 && y == 0 && main != _null) {
    RECT outer;
    ::GetWindowRect(main, &outer);
    // Centres on the main window: edges 100 and 900 with a client width of 300 give (1000 - 300) /
    // 2 = 350.
    x = (outer.left + outer.right - client.right) / 2;
    y = (outer.top + outer.bottom - client.bottom) / 2;
  }
  ::MoveWindow(window, x, y, client.right, client.bottom, TRUE);
  if (slot == _PROMPT_WIN) {
    // Compared before the next line overwrites the old value; a changed prompt stays hidden while
    // its labels are replaced.
    if (mPendingPrompt != pendingPrompt) ::ShowWindow(window, SW_HIDE);
    mPendingPrompt = pendingPrompt;
    frame->SetLabelText(0, firstText);
    frame->SetLabelText(1, secondText);
  } else if (slot == BOSS_WIN) {
    frame->SetCheckBox(mBossKeyEnabled);
    frame->SetHotKey(mBossKey != 0 ? mBossKey : 0x200);
  }
  ::ShowWindow(window, SW_SHOW);
  frame->Redraw();
  ::SetFocus(window);
}

}  // namespace Qarno
