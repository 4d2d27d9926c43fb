// The loader host's loading, per-frame driving and loading screen.
//
// Design note. The library's life: LoadLibrary, the once-only guard
// "[QarnoLoader-%lx]" (a library whose guard is already set counts as set
// up by someone else and is left alone), the six required exports, Create,
// Setup per parameter, then Update each pass and Render when Update asks.
// Delete is owed only to a library whose Create succeeded: a failed Create
// or a missing export unloads the library at once, so no Update ever
// reaches a game that was never built.
//
// Nothing reaches `_QarnoMessage` before the first rendered frame: until
// then focus changes only move mFocusState, and the loading screen
// (LoaderScreen.cpp) is painted into the host window on every tick; timer
// 1 keeps the ticks coming while the queue is otherwise quiet.
#include <windows.h>

#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/App/StaticOrder.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/FileSystem.h"
#include "Platform/System.h"
#include "Platform/Thread.h"
#include "Platform/Tick.h"

namespace Qarno {

using StringFormatter::FormatString;

LoaderHost LoaderHost::sHost QARNO_STATIC_ORDER(1);

LoaderHost::LoaderHost()
    : mTempFile(false),
      mBlocked(false),
      mLoadingImage(_null),
      mPercentFont(_null),
      mMessageFont(_null),
      mDownloadThread(_null),
      mSession(_null) {
  ClearFields();
}

LoaderHost::~LoaderHost() {}

static String GuardName(HMODULE module) {
  return FormatString(L"[QarnoLoader-%lx]", (unsigned long) (uintptr_t) module);
}

void LoaderHost::ClearFields() {
  mHostWindow = _null;
  mTopWindow = _null;
  mLoaderURL = L"";
  mLoaderMD5 = L"";
  mLoaderFile = L"";
  mTempFile = false;
  mBlocked = false;
  mBlacklistProgress = 0.0f;
  mFocusState = -1;
  mModule = _null;
  mCreate = _null;
  mDelete = _null;
  mSetup = _null;
  mUpdate = _null;
  mRender = _null;
  mMessage = _null;
  mProgressFunc = _null;
  mGdiplusToken = 0;
  mLoadingImage = _null;
  mPercentFont = _null;
  mMessageFont = _null;
  mFrameIndex = 0;
  mFrameTime = 0;
  mLastTick = Platform::GetTickCount();
  mDownloadProgress = 0.0f;
  mDownloadThread = _null;
  mSession = _null;
  mBuffer.Release();
  mRendered = false;
  mErrorText = L"";
  mStallTick = 0;
  mHostIndex = 0;
  mCdnHosts = Array<String>();
  mParamKeys = Array<String>();
  mParamValues = Array<String>();
  mCreated = false;
}

void LoaderHost::Reset() { sHost.ClearFields(); }

bool LoaderHost::IsLocalAddress(StringPtr address) {
  return address.StartsWith(L"local:\\\\", 0) || address.StartsWith(L"local://", 0);
}

int LoaderHost::Prepare(HWND host) {
  LoaderHost& h = sHost;
  h.mHostWindow = host;
  h.mTopWindow = host;
  ::SendMessageW(host, _WM_INVOKE, (WPARAM) L"pluginok", 0);
  for (HWND parent = ::GetParent(h.mTopWindow); parent != _null; parent = ::GetParent(parent)) {
    h.mTopWindow = parent;
  }

  StartLoadingScreen();
  ::SetTimer(host, _TIMER_ID, _TIMER_INTERVAL, _null);

  if (h.mLoaderFile.Length() == 0) return 0;
  if (IsLocalAddress(h.mLoaderURL)) {
    String path = h.mLoaderURL.SubString(8, (_dword) -1);
    if (Platform::FileExists(path)) {
      h.mDownloadProgress = 1.0f;
      h.mLoaderFile = path;
      return 1;
    }
  }
  Platform::DecompressFile(h.mLoaderFile);
  if (Platform::GetFileMD5(h.mLoaderFile).ToText().Equals(h.mLoaderMD5)) {
    h.mDownloadProgress = 1.0f;
    return 1;
  }
  StartDownload();
  return 0;
}

int LoaderHost::Load() {
  LoaderHost& h = sHost;
  if (h.mModule != _null) return 0;
  // The loader's folder is writable by the user: hold the file, denying
  // writing, deleting and renaming, from before the trust check until the
  // library is loaded, so that what was checked is what loads.
  HANDLE held = ::CreateFileW(h.mLoaderFile.GetData(), GENERIC_READ, FILE_SHARE_READ, _null, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, _null);
  if (held == INVALID_HANDLE_VALUE) {
    unsigned error = (unsigned) ::GetLastError();
    h.mErrorText = FormatString(L"Cannot open the game loader file %ls, contact %ls", h.mLoaderFile.GetData(),
                                sTrust.mSupportAddress.GetData());
    Log::Failure(L"[DL] Cannot hold loader %ls for the trust check (error %u)", h.mLoaderFile.GetData(), error);
    return 0;
  }
  HMODULE module = _null;
  if (sTrustCheck()) {
    module = ::LoadLibraryW(h.mLoaderFile.GetData());
    if (module == _null) {
      Log::Trace(L"[DL] Cannot load loader %ls (error %u)", h.mLoaderFile.GetData(), (unsigned) ::GetLastError());
    }
  }
  ::CloseHandle(held);
  if (module == _null) return 0;
  String guard = GuardName(module);
  String owner;
  if (Platform::GetEnvironment(guard, owner) && owner.Length() != 0) {
    Log::Trace(L"[DL] Loader %ls is already set up by %ls", h.mLoaderFile.GetData(), owner.GetData());
    h.mModule = _null;
    return 0;
  }
  h.mModule = module;
  ::SetEnvironmentVariableW(guard.GetData(), h.mLoaderFile.GetData());

  h.mCreate = (LoaderCreateFunc) ::GetProcAddress(module, "_QarnoCreate");
  h.mDelete = (LoaderDeleteFunc) ::GetProcAddress(module, "_QarnoDelete");
  h.mSetup = (LoaderSetupFunc) ::GetProcAddress(module, "_QarnoSetup");
  h.mUpdate = (LoaderUpdateFunc) ::GetProcAddress(module, "_QarnoUpdate");
  h.mRender = (LoaderRenderFunc) ::GetProcAddress(module, "_QarnoRender");
  h.mMessage = (LoaderMessageFunc) ::GetProcAddress(module, "_QarnoMessage");
  h.mProgressFunc = (LoaderProgressFunc) ::GetProcAddress(module, "_QarnoProgress");
  if (h.mCreate == _null || h.mDelete == _null || h.mSetup == _null || h.mUpdate == _null ||
      h.mRender == _null || h.mMessage == _null) {
    Log::Trace(L"[DL] Loader %ls lacks an export", h.mLoaderFile.GetData());
    Unload();
    return 0;
  }

  h.mLastTick = Platform::GetTickCount();
  if (h.mCreate(h.mHostWindow, L"", L"", L"", 1) == 0) {
    Log::Trace(L"[DL] Loader %ls failed to create the game", h.mLoaderFile.GetData());
    Unload();
    return 0;
  }
  h.mCreated = true;

  _dword microValue = 0;
  bool micro = Platform::GetEnvironmentValue(L"[MICRO-CLIENT]", microValue) && microValue != 0;
  bool added = false;
  for (_dword i = 0; i < h.mParamKeys.Length(); ++i) {
    if (h.mParamKeys[i].Length() == 0) break;
    if (!micro && !added && h.mParamKeys[i] == L"zoaparam") {
      String& value = h.mParamValues[i];
      value.Trim(L"|");
      if (value.Length() != 0) value += L"|";
      value += L"pluginver|0x00010003";
      added = true;
    }
    h.mSetup(h.mParamKeys[i].GetData(), h.mParamValues[i].GetData());
  }
  Log::Trace(L"[DL] Loader %ls loaded", h.mLoaderFile.GetData());
  StartBlacklist();
  return 1;
}

void LoaderHost::Tick() {
  LoaderHost& h = sHost;
  _dword now = Platform::GetTickCount();
  _dword elapsed = Platform::TicksSince(h.mLastTick, now);
  h.mLastTick = now;

  if (h.mUpdate != _null && !h.mBlocked) {
    HWND focus = ::GetFocus();
    if (focus == h.mHostWindow) {
      if (h.mFocusState != 1) {
        h.mFocusState = 1;
        WindowMessage active = {WM_ACTIVATE, 1, 0};
        SendMessage(&active);
      }
    } else {
      bool ancestor = false;
      for (HWND p = ::GetParent(h.mHostWindow); p != _null && !ancestor; p = ::GetParent(p)) ancestor = p == focus;
      if (!ancestor || focus == _null) {
        if (h.mFocusState != 0) {
          h.mFocusState = 0;
          WindowMessage inactive = {WM_ACTIVATE, 0, 0};
          SendMessage(&inactive);
        }
        ::SleepEx(::IsIconic(h.mTopWindow) ? 100 : 10, TRUE);
      }
    }
    if (h.mUpdate != _null && h.mUpdate(h.mHostWindow, elapsed) != 0) {
      if (!h.mRendered) {
        ::KillTimer(h.mHostWindow, _TIMER_ID);
        h.mRendered = true;
      }
      h.mRender(h.mHostWindow);
    }
  }
  CheckBlacklist();
  if (!h.mRendered || h.mBlocked) PaintLoadingScreen(elapsed);
}

int LoaderHost::SendMessage(WindowMessage* message) {
  LoaderHost& h = sHost;
  if (!h.mRendered || h.mMessage == _null || h.mBlocked || message == _null) return 0;
  return h.mMessage(h.mHostWindow, message->mMessage, message->mWParam, message->mLParam);
}

void LoaderHost::Unload() {
  LoaderHost& h = sHost;
  if (h.mModule == _null) return;
  HMODULE module = h.mModule;
  if (h.mCreated && h.mDelete != _null) h.mDelete(h.mHostWindow);
  h.mModule = _null;
  h.mCreate = _null;
  h.mDelete = _null;
  h.mSetup = _null;
  h.mUpdate = _null;
  h.mRender = _null;
  h.mMessage = _null;
  h.mProgressFunc = _null;
  h.mCreated = false;
  ::SetEnvironmentVariableW(GuardName(module).GetData(), L"");
  ::FreeLibrary(module);
}

void LoaderHost::Shutdown() {
  LoaderHost& h = sHost;
  Unload();
  EndLoadingScreen();
  // The worker may be inside a transfer on the session handle: stop and
  // delete it (which waits for it) before the handle goes.
  delete h.mDownloadThread;
  h.mDownloadThread = _null;
  if (h.mSession != _null) WebSession::DestroyHandle(h.mSession);
  h.mSession = _null;
  if (h.mTempFile) {
    ::SetFileAttributesW(h.mLoaderFile.GetData(), FILE_ATTRIBUTE_NORMAL);
    Platform::DeleteFile(h.mLoaderFile);
  }
  Reset();
}

}  // namespace Qarno
