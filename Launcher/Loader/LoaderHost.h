// Qarno::LoaderHost - the host of the game loader library.
//
// One static record (sHost) of everything about the loader: its address,
// expected digest text and file, the CDN addresses and parameters from the
// game page, the running download, the trust verdict, the loaded module and
// its seven cdecl exports, and the loading screen painted into the game
// window until the game renders its first frame. UI thread only; download
// workers of the HTTP layer write nothing but the buffer and the progress
// value, which the UI thread polls (exactly 0.0: nothing yet, 1.0: done).
//
// The road: SetSource / SetupFolder / AddParam when the page's parameters
// arrive; Prepare once per game window (answers non-zero when a valid file
// is cached or local, else starts the download); PollDownload each idle
// pass while nothing is loaded, answering true once when a verified file
// was written; Load (trust decision, module guard "[QarnoLoader-%lx]",
// exports, Create, Setup per parameter, blacklist); Tick every pass;
// SendMessage from the main-window hook; Shutdown at the end of a stage.
//
// Downloaded code is never run unchecked: a library is loaded only when its
// Authenticode signer is an accepted name or, when its signature does not
// verify, its engine digest is an accepted one (sTrust, settings). The
// file is held open from before that check until it is loaded, with
// sharing that denies writing, deleting and renaming it, so the file that
// was checked is the file that loads.
#pragma once

#include <windows.h>

#include "Common/Array.h"
#include "Common/Buffer.h"
#include "Common/Engine.h"
#include "Common/MD5.h"
#include "Common/String.h"
#include "Launcher/App/MicroClientMessages.h"
#include "Platform/WebSession.h"
#include "Platform/Window.h"

namespace Gdiplus {
class Image;
class Font;
}

namespace Qarno {

class Thread;

// The loader library's exports (cdecl: the caller removes the arguments).
typedef int(__cdecl* LoaderCreateFunc)(HWND host, const wchar_t* text1, const wchar_t* text2,
                                       const wchar_t* text3, int flag);
typedef void(__cdecl* LoaderDeleteFunc)(HWND host);
typedef void(__cdecl* LoaderSetupFunc)(const wchar_t* key, const wchar_t* value);
typedef int(__cdecl* LoaderUpdateFunc)(HWND host, _dword elapsed);
typedef void(__cdecl* LoaderRenderFunc)(HWND host);
typedef int(__cdecl* LoaderMessageFunc)(HWND host, _dword message, _dword wParam, int32_t lParam);
typedef void(__cdecl* LoaderProgressFunc)();

class LoaderHost {
 public:
  static const wchar_t* const _LOADER_FILE;  // "qarno3d.lod"
  static const _dword _STALL_TIME = 5000;
  static const _dword _TIMER_ID = 1;
  static const _dword _TIMER_INTERVAL = 100;

  // The settings of the trust decision and the blacklist service.
  struct TrustSettings {
    // Subject names of the publisher's code-signing certificates.
    Array<String> mSignerNames;
    // Digests of accepted loaders that carry no valid signature.
    Array<MD5Code> mDigests;
    // "host[:port]" of the publisher's web service ("/dev/bl" is asked).
    String mBlacklistHost;
    // Named in the refusal messages.
    String mSupportAddress;
  };
  static TrustSettings sTrust;
  // The trust decision for a file of code from the network (the loader,
  // and every program the launcher downloads and starts): a valid
  // signature must name an accepted signer; a file without one must have
  // an accepted digest (never the all-zero digest of an unreadable file).
  // `signer` and `digest` tell what was judged, for the caller's log line.
  enum Verdict { _TRUSTED = 0, _REFUSED_SIGNER = 1, _REFUSED_DIGEST = 2 };
  static Verdict JudgeFile(StringPtr path, String& signer, MD5Code& digest);
  // Puts the built-in values back into sTrust.
  static void SetDefaultTrust();

  // Free space of a drive in bytes (Platform::GetFreeDiskSpace; tests
  // replace it to stage the drive choice).
  typedef _qword (*FreeSpaceFunc)(StringPtr drive);
  static FreeSpaceFunc sFreeSpace;
  // The trust decision of Load (IsTrusted; tests wrap it to act between
  // the check and the load, while the file is held).
  typedef bool (*TrustCheckFunc)();
  static TrustCheckFunc sTrustCheck;

  // Source and parameters from the game page.
  static void SetSource(StringPtr address, StringPtr digest);
  static void AddParam(StringPtr key, StringPtr value);
  static void SetupFolder(StringPtr appName, int sizeMiB, bool useCurrentFolder);
  static String ChooseInstallFolder(StringPtr appName, int sizeMiB);
  static String GetHostName(StringPtr address);
  // The address names a file on this machine: "local:\\" or "local://"
  // (ASCII case ignored) and a path.
  static bool IsLocalAddress(StringPtr address);

  // Download and trust.
  static void StartDownload();
  static bool PollDownload();
  static bool IsTrusted();
  static void StartBlacklist();
  static void CheckBlacklist();

  // Loading and driving.
  static int Prepare(HWND host);
  static int Load();
  static void Tick();
  static int SendMessage(WindowMessage* message);
  static void Unload();
  static void Shutdown();
  static void Reset();

  LoaderHost();
  ~LoaderHost();

  HWND mHostWindow;
  HWND mTopWindow;
  String mLoaderURL;
  String mLoaderMD5;
  String mLoaderFile;
  bool mTempFile;
  bool mBlocked;
  float mBlacklistProgress;
  int mFocusState;
  HMODULE mModule;
  LoaderCreateFunc mCreate;
  LoaderDeleteFunc mDelete;
  LoaderSetupFunc mSetup;
  LoaderUpdateFunc mUpdate;
  LoaderRenderFunc mRender;
  LoaderMessageFunc mMessage;
  LoaderProgressFunc mProgressFunc;
  ULONG_PTR mGdiplusToken;
  Gdiplus::Image* mLoadingImage;
  Gdiplus::Font* mPercentFont;
  Gdiplus::Font* mMessageFont;
  _dword mFrameIndex;
  _dword mFrameTime;
  _dword mLastTick;
  float mDownloadProgress;
  Thread* mDownloadThread;
  WebSession::Handle mSession;
  Buffer mBuffer;
  bool mRendered;
  String mErrorText;
  _dword mStallTick;
  _dword mHostIndex;
  Array<String> mCdnHosts;
  Array<String> mParamKeys;
  Array<String> mParamValues;
  // `_QarnoCreate` succeeded: only then is `_QarnoDelete` called.
  bool mCreated;

  static LoaderHost sHost;

 private:
  static void NextHost();
  // The loading screen (LoaderScreen.cpp): GDI+, image and fonts; one frame.
  static void StartLoadingScreen();
  static void EndLoadingScreen();
  static void PaintLoadingScreen(_dword elapsed);
  void ClearFields();
};

}  // namespace Qarno
