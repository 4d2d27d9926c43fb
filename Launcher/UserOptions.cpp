// "mcconfig.ini": the boss key and its switch, 8 bytes in the data folder
// (bytes 0-3 the key, little-endian, in the hot-key control's form; byte 4
// enabled; bytes 5-7 reserved zeros). A missing or short file changes
// nothing.
#include "Launcher/Upgrade.h"

#include "Launcher/QarnoLauncherApp.h"
#include "Platform/File.h"
#include "Platform/FileSystem.h"

namespace Qarno {
namespace MicroClient {

const wchar_t* const _OPTIONS_FILE = L"mcconfig.ini";

void LoadUserOptions() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  File file;
  _byte bytes[_OPTIONS_SIZE];
  if (app == _null || !file.OpenRead(_OPTIONS_FILE) || !file.Read(bytes, _OPTIONS_SIZE)) return;
  app->mBossKeyEnabled = bytes[4] != 0;
  app->mBossKey = (_dword) bytes[0] | ((_dword) bytes[1] << 8) | ((_dword) bytes[2] << 16) | ((_dword) bytes[3] << 24);
}

void SaveUserOptions() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  if (Platform::FileExists(_OPTIONS_FILE)) Platform::DeleteFile(_OPTIONS_FILE);
  File file;
  if (!file.Create(_OPTIONS_FILE)) return;
  _dword key = app->mBossKey;
  _byte bytes[_OPTIONS_SIZE] = {(_byte) key, (_byte) (key >> 8), (_byte) (key >> 16), (_byte) (key >> 24),
                                (_byte) (app->mBossKeyEnabled ? 1 : 0), 0, 0, 0};
  file.Write(bytes, _OPTIONS_SIZE);
}

}  // namespace MicroClient
}  // namespace Qarno
