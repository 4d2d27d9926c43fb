// `_Launcher` loader and upgrade methods: the local loader written from an
// embedded resource, the local-loader mode with its parameters, the new
// build's addresses and the copy and delete stages of an upgrade.
#include "Launcher/Script/QarnoLauncher.h"

#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/FileSystem.h"

namespace Qarno {

namespace {

// The loader file a resource is written to: in `folder`, named after the
// file-name part of the resource name.
String LoaderTarget(StringPtr folder, StringPtr resource) {
  String name = StringFormatter::GetFileName(resource, true, false);
  return StringFormatter::FormatString(L"%ls\\%ls", folder.GetData(), name.GetData());
}

bool WriteLoader(const Buffer& bytes, StringPtr target) {
  if (Platform::WriteBuffer(bytes, target)) return true;
  Log::Failure(L"[MC] Failed to create loader file %ls", target.GetData());
  return false;
}

// The upgrade stage and its path, blanks (U+0020 only) cut from both ends.
void SetUpgrade(int mode, StringPtr path) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  app->mUpgradeMode = mode;
  app->mUpgradePath = path.GetData();
  app->mUpgradePath.TrimLeftChar(L' ').TrimRightChar(L' ');
}

}  // namespace

void QarnoLauncher::SetLoader(StringPtr resource, bool useIt) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null || resource.Length() == 0) return;
  String folder = app->GetDataFolder();
  if (app->mUseCurrentPath) {
    // The folder "data" that start-up makes current after the scripts ran.
    if (!Platform::DirectoryExists(L"data")) Platform::CreateDirectoryTree(L"data");
    folder += L"\\data";
  }
  String target = LoaderTarget(folder, resource);
  if (!useIt && Platform::FileExists(target)) return;
  Buffer bytes;
  if (!LoadResourceBytes(resource, bytes)) return;
  // A damaged block is not written (the decoder reports it).
  if (!Compression::Decompress(bytes)) return;
  if (WriteLoader(bytes, target) && useIt) app->mLocalLoader = target;
}

void QarnoLauncher::StartLoader(StringPtr resource, StringPtr p1, StringPtr p2, StringPtr p3, StringPtr p4,
                                StringPtr p5, StringPtr p6, StringPtr p7, StringPtr p8, StringPtr p9) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null || resource.Length() == 0) return;
  app->mLaunchMode = QarnoLauncherApp::_LAUNCH_LOCAL;
  String target = LoaderTarget(app->GetDataFolder(), resource);
  // Written as it is: the loader host decodes it when it loads it.
  Buffer bytes;
  if (LoadResourceBytes(resource, bytes)) WriteLoader(bytes, target);
  app->mLocalLoader = target;
  StringPtr params[] = {p1, p2, p3, p4, p5, p6, p7, p8, p9};
  for (StringPtr param : params) {
    if (param.Length() > 0) app->mLoaderParams.Append(String(param.GetData()));
  }
}

void QarnoLauncher::CheckMC(StringPtr mcUrl, StringPtr md5Url) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  app->mMcURL = mcUrl.GetData();
  app->mMcMd5URL = md5Url.GetData();
}

void QarnoLauncher::CopyTo(StringPtr path) { SetUpgrade(QarnoLauncherApp::_UPGRADE_COPY, path); }

void QarnoLauncher::DeleteFile(StringPtr path) { SetUpgrade(QarnoLauncherApp::_UPGRADE_DELETE, path); }

}  // namespace Qarno
