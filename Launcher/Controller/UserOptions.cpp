// The user options file "mcconfig.ini" of the current folder (the data
// folder): 8 bytes, the boss hot key as a little-endian u32 (low byte the
// virtual key, second byte the modifiers, as the hot-key control has it),
// then one byte "enabled" and three reserved zero bytes.
#include "Launcher/Controller/MicroClient.h"

#include "Common/Log.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/File.h"
#include "Platform/FileSystem.h"

namespace Qarno {
namespace MicroClient {

static const wchar_t* const _USER_OPTIONS_FILE = L"mcconfig.ini";
static const _dword _USER_OPTIONS_SIZE = 8;

void LoadUserOptions() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  File file;
  _byte bytes[_USER_OPTIONS_SIZE];
  if (app == _null || !file.OpenRead(_USER_OPTIONS_FILE) || !file.Read(bytes, _USER_OPTIONS_SIZE)) return;
  app->mBossKey = (_dword) bytes[0] | ((_dword) bytes[1] << 8) | ((_dword) bytes[2] << 16) | ((_dword) bytes[3] << 24);
  app->mBossKeyEnabled = bytes[4] != 0;
}

void SaveUserOptions() {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  _byte bytes[_USER_OPTIONS_SIZE] = {(_byte) app->mBossKey, (_byte) (app->mBossKey >> 8),
                                     (_byte) (app->mBossKey >> 16), (_byte) (app->mBossKey >> 24),
                                     (_byte) (app->mBossKeyEnabled ? 1 : 0), 0, 0, 0};
  if (Platform::FileExists(_USER_OPTIONS_FILE)) Platform::DeleteFile(_USER_OPTIONS_FILE);
  File file;
  if (!file.Create(_USER_OPTIONS_FILE) || !file.Write(bytes, _USER_OPTIONS_SIZE))
    Log::Failure(L"[MC] User options not saved to %ls", _USER_OPTIONS_FILE);
}

}  // namespace MicroClient
}  // namespace Qarno
