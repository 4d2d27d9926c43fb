/*
 * Gives the launcher settings their starting values and takes the frame windows and the hall
 * library down again. Members missing from the constructor's list begin as their own default
 * constructors leave them. SetWindow fills the window table that the destructor empties before the
 * members free themselves.
 */
#include "Launcher/App/QarnoLauncherApp.h"

namespace Qarno {

QarnoLauncherApp::QarnoLauncherApp()
    : mPendingPrompt(_PROMPT_NONE),
      mPromptTitle(L"提示"),
      mCleanCachePrompt(L"确定清理游戏缓存数据吗？"),
      mExitPrompt(L"是否确定退出微端？"),
      mVipLineText(L"VIP专线"),
      mBossKeyPrompt(L"设置的老板键太简单，请至少使用Ctrl，Alt或Shift中的一个键"),
      mSameServerPrompt(L"当前服与要切换的服一致，继续将导致游戏界面刷新，请确认是否继续？"),
      mWindowFlags(_WF_CAPTION | _WF_SYSTEM_BUTTON | _WF_MAX_BUTTON | _WF_MIN_BUTTON),
      mWidth(1200),
      mHeight(900),
      mUseCurrentPath(false),
      mShortcutWanted(false),
      mAppSize(900),
      mAppTimeout(3000),
      mAbort(false),
      mLaunchMode(_LAUNCH_WEB),
      mUpgradeMode(_UPGRADE_CHECK),
      mIMCaptionColor(0),
      mIMCaptionTextColor(0),
      mIMX(0),
      mIMY(0),
      mIMWidth(0),
      mIMHeight(0),
      mIMCloseX(0),
      mIMCloseY(0),
      mBossKey(0),
      mBossKeyEnabled(false),
      mAppAutoStart(false),
      mHallClient(_null),
      mMainWindow(_null),
      mWindows{} {}

QarnoLauncherApp::~QarnoLauncherApp() {
  for (_dword slot = 0; slot < _WINDOW_SLOTS; ++slot) {
    if (mWindows[slot] == _null) continue;
    if (sDeleteWindow != _null) sDeleteWindow(mWindows[slot]);
    // Cleared before the next window goes, so GetWindow answers null for one already deleted.
    mWindows[slot] = _null;
  }
  // A live client's code is in the library: it stays loaded for good.
  if (mHallClient != _null) mHallModule.Release();
  mHallModule.Unload();
  // The arrays and texts free themselves; the Singleton base clears sSingleton.
}

// Overwrites the slot without deleting the window it held; null empties the slot.
bool QarnoLauncherApp::SetWindow(_dword slot, FrameWindow* window) {
  if (slot >= _WINDOW_SLOTS) return false;
  mWindows[slot] = window;
  return true;
}

}  // namespace Qarno
