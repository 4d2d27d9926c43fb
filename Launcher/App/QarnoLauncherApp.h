// Qarno::QarnoLauncherApp - the launcher settings singleton.
//
// The one object that holds what the scripts set through `_Launcher`
// (titles, sizes, prompts, addresses, launch and upgrade choices) and the
// state the controller keeps while it runs (pending prompt, page map), plus
// the seven top-level frame windows and the hall library it owns. One static
// instance lives for the whole process; everyone reaches it through
// sSingleton. UI thread only, no lock, no virtual operations.
//
// Teardown: the destructor destroys and deletes every frame window still in
// a slot through sDeleteWindow (FrameWindow::Delete; tests may put their
// own, and while it is null the slots are only forgotten), unloads the hall
// library unless a hall client made by it is alive (the client is never
// released, and no code may be left to run from an unloaded module: the
// library then stays loaded until the process ends) and frees the rest.
//
// The services that act on this object: the data folder, shortcuts, cache
// cleaning and preload packs (DataFolder.cpp) and the hall link
// (HallLink.cpp).
#pragma once

#include <windows.h>

#include "Common/Array.h"
#include "Common/Engine.h"
#include "Common/Singleton.h"
#include "Common/String.h"
#include "Launcher/App/MenuRecord.h"
#include "Launcher/App/PageEntry.h"
#include "Platform/LibraryModule.h"

namespace Qarno {

class FrameWindow;
class IClientProcMsgObject;
class MainWindow;
class WebWindow;

class QarnoLauncherApp : public Singleton<QarnoLauncherApp> {
 public:
  friend class Singleton<QarnoLauncherApp>;
  using Singleton<QarnoLauncherApp>::sSingleton;

  // Window flag bits of mWindowFlags.
  enum {
    _WF_CAPTION = 0x01,
    _WF_CHILD = 0x02,
    _WF_TOOLWINDOW = 0x04,
    _WF_TOPMOST = 0x08,
    _WF_SYSTEM_BUTTON = 0x10,
    _WF_MAX_BUTTON = 0x20,
    _WF_MIN_BUTTON = 0x40,
    _WF_FIXED_SIZE = 0x80,
    _WF_MAXIMIZED = 0x100,
  };
  // Window table slots; an index of _WINDOW_SLOTS or more is refused. The
  // launcher script names four of them as the last four here do.
  enum {
    _FRAME_WIN = 0,
    _SERVER_WIN = 1,
    BOSS_WIN = 2,
    _PROMPT_WIN = 3,
    PLUGIN_WIN = 4,
    PLUGIN2_WIN = 5,
    COPYING_WIN = 6,
    _WINDOW_SLOTS = 7,
  };
  // Confirmation asked for by mPendingPrompt.
  enum { _PROMPT_NONE = 0, _PROMPT_EXIT = 1, _PROMPT_CLEAN_CACHE = 2, _PROMPT_REFRESH = 3 };
  // Launch and upgrade modes.
  enum { _LAUNCH_WEB = 0, _LAUNCH_FRAME = 1, _LAUNCH_LOCAL = 2 };
  enum { _UPGRADE_CHECK = 0, _UPGRADE_COPY = 1, _UPGRADE_DELETE = 2 };

  // Destroys and deletes one frame window of a slot.
  typedef void (*WindowDeleter)(FrameWindow* window);
  static WindowDeleter sDeleteWindow;

  QarnoLauncherApp();
  ~QarnoLauncherApp();

  // The frame window of a slot; null for an empty slot or an index >= 7.
  FrameWindow* GetWindow(_dword slot) const { return slot < _WINDOW_SLOTS ? mWindows[slot] : _null; }
  // False (nothing changed) for an index >= 7.
  bool SetWindow(_dword slot, FrameWindow* window);

  // Pending menu records (MenuRecords.cpp): appended in order; applying
  // them adds every record that is not caption-only to the main window's
  // menu bar, then empties the list.
  void AddMenuRecord(_dword id, StringPtr text, StringPtr argument, _dword bitmapId, bool rightJustify,
                     bool captionOnly);
  void ApplyMenuRecords();

  // The page map (PageMap.cpp). The page id of the parked game page.
  enum { _PARKED_PAGE = -1 };
  typedef void (*PageCallback)(WebWindow* page);
  // Shows every page of the id (hiding all others) and returns the first;
  // an unknown id with `create` gets a new child page in `parent`, sized to
  // its client area and navigated to a non-empty url, shown once ready
  // while the main window paints its logo. Null for an unknown id without
  // `create`.
  WebWindow* ShowPage(HWND parent, int id, StringPtr url, PageCallback onReady, bool create);
  // Every page window to (0, 0) with that size.
  void ResizePages(int width, int height);
  // The page's entry gets the id -1 (a new entry when it has none).
  void ParkPage(WebWindow* page);
  WebWindow* FindParkedPage() const;
  // Reloads the first visible page (Refresh, then Stop).
  void ReloadVisiblePage();
  // Pages torn down (browser closed, window destroyed) and freed.
  void DeleteAllPages();
  void DeletePage(HWND window);

  // The data folder, without a trailing separator (not created here).
  String GetDataFolder() const;
  // The desktop link "<name>.lnk" to `target` (empty: mAppName and this
  // program); only while mShortcutWanted is set.
  void CreateShortcut(StringPtr name, StringPtr target) const;
  // Deletes the cached loader (unless a local loader is set), the packs and
  // the application's ".lod"/".zod" files of the data folder.
  void CleanCacheFiles() const;
  // Copies the packs of the folder `name` into the data folder, merging its
  // ".zod" pack into one already there; false when a pack does not open or
  // the merged pack does not hold every source resource (each is logged).
  bool InstallPreloadPack(StringPtr name) const;

  // Loads the hall library when needed and connects a new hall client.
  bool CreateHallClient(StringPtr commandLine);
  // Sends one hall message; false without a ready client or when refused.
  bool SendMsgToHall(_dword first, _dword second, StringPtr text1, StringPtr text2);

  // Shows one of the script's small frame windows (ShowFrameWindow.cpp):
  // nothing for an empty slot; a visible one without `force` is hidden (a
  // toggle). Otherwise at (x, y), or centred on the main window when both
  // are 0; the prompt window (slot 3) gets `pendingPrompt` and the texts
  // of its labels 0 and 1, the boss-key window (slot 2) the boss-key
  // settings; then shown, painted and focused.
  void ShowFrameWindow(_dword slot, int x, int y, bool force, StringPtr firstText, StringPtr secondText,
                       int pendingPrompt);

  int mPendingPrompt;
  String mTitle;
  String mAppName;
  String mExeName;
  String mCmd;
  String mGameURL;
  String mLocalLoader;
  String mPromptTitle;
  String mCleanCachePrompt;
  String mExitPrompt;
  String mVipLineText;
  String mBossKeyPrompt;
  String mSameServerPrompt;
  _dword mWindowFlags;
  int mWidth;
  int mHeight;
  bool mUseCurrentPath;
  bool mShortcutWanted;
  int mAppSize;
  int mAppTimeout;
  bool mAbort;
  int mLaunchMode;
  String mPluginURL;
  String mMcURL;
  String mMcMd5URL;
  int mUpgradeMode;
  String mUpgradePath;
  String mReportURL;
  String mHallURL;
  String mHallArgs;
  String mFramePageURL;
  _dword mIMCaptionColor;
  _dword mIMCaptionTextColor;
  int mIMX;
  int mIMY;
  int mIMWidth;
  int mIMHeight;
  String mIMCaptionFont;
  String mIMCaptionSuffix;
  String mIMTitleBg;
  String mIMCloseImage;
  String mIMCloseHoverImage;
  int mIMCloseX;
  int mIMCloseY;
  String mInfoURL;
  String mInfoKey;
  String mInfoAltKey;
  String mInfoStatusLabel;
  String mInfoStatusValue;
  String mInfoSign;
  String mUserMenuLabel;
  String mUserMenuArgLabel;
  String mDropDownLabel1;
  String mDropDownLabel2;
  String mDropDownLabel3;
  String mIMMenuLabel;
  String mIMMenuArgLabel;
  _dword mBossKey;
  bool mBossKeyEnabled;
  bool mAppAutoStart;
  String mPassArgs;
  String mExitURL;
  String mKickFunc;
  // The hall message library and its client object.
  LibraryModule mHallModule;
  IClientProcMsgObject* mHallClient;
  MainWindow* mMainWindow;
  FrameWindow* mWindows[_WINDOW_SLOTS];
  Array<MenuRecord> mMenuRecords;
  Array<PageEntry> mPages;
  Array<String> mLoaderParams;
  Array<String> mFrameURLs;
  Array<String> mQuietURLs;
};

}  // namespace Qarno
