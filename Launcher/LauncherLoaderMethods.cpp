// `_Launcher` loader and upgrade methods: the local loader written from an
// embedded resource, the local-loader mode with its parameters, the new
// build's addresses and the copy and delete stages of an upgrade.
#include "Launcher/QarnoLauncher.h"

#include "Launcher/QarnoLauncherApp.h"

namespace Qarno {

namespace {

// The upgrade stage and its path, blanks (U+0020 only) cut from both ends.
void SetUpgrade(int mode, StringPtr path) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  app->mUpgradeMode = mode;
  app->mUpgradePath = path.GetData();
  app->mUpgradePath.TrimLeftChar(L' ').TrimRightChar(L' ');
}

}  // namespace

void QarnoLauncher::CheckMC(StringPtr mcUrl, StringPtr md5Url) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  app->mMcURL = mcUrl.GetData();
  app->mMcMd5URL = md5Url.GetData();
}

void QarnoLauncher::CopyTo(StringPtr path) { SetUpgrade(QarnoLauncherApp::_UPGRADE_COPY, path); }

void QarnoLauncher::DeleteFile(StringPtr path) { SetUpgrade(QarnoLauncherApp::_UPGRADE_DELETE, path); }

}  // namespace Qarno
