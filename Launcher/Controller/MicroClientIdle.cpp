// The idle functions of the stages: ParamTick waits for the game page's
// parameters (with the time-out that reloads the page), GameIdle drives the
// game stage.
#include "Launcher/Controller/MicroClient.h"

#include <stdlib.h>

#include "Common/Log.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Windows/MainWindow.h"
#include "Launcher/Net/McState.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Pages/WebWindow.h"
#include "Platform/FileSystem.h"
#include "Platform/Tick.h"

namespace Qarno {
namespace MicroClient {

// The page's loader address last refused, so that the refusal is logged
// once and not on every idle pass.
static String sRefusedLoaderURL;

// Fewer than two pairs: the wait, and the reload once it lasted too long.
static void WaitForParams(QarnoLauncherApp* app, WebWindow* page) {
  _dword now = Platform::GetTickCount();
  if (sParamWaitTick == 0) sParamWaitTick = Platform::StartTick(now);
  if (Platform::TicksSince(sParamWaitTick, now) <= (_dword) app->mAppTimeout) return;
  sParamWaitTick = 0;
  String address = page->GetURL();
  Log::Trace(L"[MC] Timeout of getting game param, refresh %ls", address.GetData());
  if (StartsWithAny(address, app->mFrameURLs))
    sGameStage = _STAGE_NONE;
  else
    page->Reload();
}

bool ParamTick(_dword elapsed) {
  (void) elapsed;
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (sGameStage != _STAGE_WAIT_PARAMS || app == _null) return true;
  WebWindow* page = app->FindParkedPage();
  if (page == _null) return true;
  Array<PageParam> params;
  page->ReadFormParams(L"param", params);
  if (params.Length() < 2) {
    WaitForParams(app, page);
    return true;
  }
  String digest, address, size;
  for (_dword i = 0; i < params.Length(); ++i) {
    const PageParam& p = params[i];
    if (p.mKey == L"libmd5") digest = p.mValue;
    else if (p.mKey == L"liburl") address = p.mValue;
    else if (p.mKey == L"size") size = p.mValue;
  }
  if (digest.Length() == 0 || address.Length() == 0) return true;
  // Only the scripts may name a loader on this machine (mLocalLoader); a
  // page that does is not followed.
  if (LoaderHost::IsLocalAddress(address)) {
    if (address != sRefusedLoaderURL) {
      Log::Failure(L"[MC] Refused page loader address %ls: a page may not name a local file", address.GetData());
      sRefusedLoaderURL = address;
    }
    return true;
  }
  sGameStage = _STAGE_GAME;
  String pageURL = page->GetURL();
  if (app->mInfoURL.Length() > 0)
    McState::RequestServerInfo(app->mInfoURL, app->mInfoKey, app->mInfoAltKey, pageURL, app->mInfoSign);
  else
    McState::DownloadPluginSetup(app->mPluginURL, L"qarnosetup.exe");
  if (app->mLocalLoader.Length() > 0 && Platform::FileExists(app->mLocalLoader)) {
    Log::Trace(L"[MC] Use local loader: %ls", app->mLocalLoader.GetData());
    LoaderHost::SetSource(String(L"local:\\\\") + app->mLocalLoader, L"");
  } else {
    Log::Trace(L"[MC] Use remote loader: %ls, %ls", address.GetData(), digest.GetData());
    LoaderHost::SetSource(address, digest);
  }
  int megabytes = (int) ::wcstol(size.GetData(), _null, 10);
  if (megabytes == 0) megabytes = app->mAppSize;
  LoaderHost::SetupFolder(app->mAppName, megabytes, app->mUseCurrentPath);
  // The values may carry the player's session: only the keys are logged.
  String keys;
  _dword passed = 0;
  for (_dword i = 0; i < params.Length(); ++i) {
    if (!params[i].mKey.StartsWith(L"param", 1)) continue;
    LoaderHost::AddParam(params[i].mKey, params[i].mValue);
    String key = LoaderHost::sHost.mParamKeys.Last();
    keys += passed++ == 0 ? key : String(L", ") + key;
  }
  Log::Trace(L"[MC] Game parameters of %ls: %u for the loader (%ls)", pageURL.GetData(), (unsigned) passed,
             keys.GetData());
  sCurrentPage = page;
  Platform::PostQuit();
  return true;
}

bool GameIdle(_dword elapsed) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (LoaderHost::sHost.mModule == _null && LoaderHost::PollDownload()) LoaderHost::Load();
  LoaderHost::Tick();
  if (app->mInfoURL.Length() > 0 || app->mPluginURL.Length() > 0) PollServerData();
  if (app->mMainWindow != _null) app->mMainWindow->BlinkTick();
  sRefreshCount = 0;
  ParamTick(elapsed);
  return true;
}

}  // namespace MicroClient
}  // namespace Qarno
