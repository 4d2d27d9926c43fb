// The data folder, desktop shortcuts and cache cleaning of the settings
// singleton.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <set>
#include <string>

#include "Launcher/App/QarnoLauncherApp.h"
#include "Launcher/Services/PluginState.h"
#include "Support/Paths.h"
#include "Support/TempFolder.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

// Cuts each character to one byte, so it suits ASCII names only. It is used for failure messages,
// not for comparisons.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// SHGFP_TYPE_CURRENT asks for the folder's present location, which may have been redirected,
// rather than its default one.
std::wstring Special(int csidl) {
  wchar_t path[MAX_PATH];
  ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// The per-user folder of an application name used by one test only.
struct ProfileFolder {
  // CreateDirectoryW makes only the last level of a path, so the parent folder comes first. The
  // results are ignored because either folder may already exist.
  explicit ProfileFolder(const std::wstring& app) : mApp(app) {
    mPath = Special(CSIDL_PROFILE) + L"\\qarno\\" + app;
    ::CreateDirectoryW((Special(CSIDL_PROFILE) + L"\\qarno").c_str(), nullptr);
    ::CreateDirectoryW(mPath.c_str(), nullptr);
  }
  // RemoveDirectoryW takes only an empty folder, so install.inf goes first. The shared "qarno"
  // parent is left alone.
  ~ProfileFolder() {
    ::DeleteFileW((mPath + L"\\install.inf").c_str());
    ::RemoveDirectoryW(mPath.c_str());
  }
  std::wstring mApp, mPath;
};

// Gives the text's bytes as they lie in memory, two for each wchar_t on Windows, without a mark or
// a terminator. "C:" becomes 43 00 3a 00; the explicit length keeps the zero bytes.
std::string Utf16(const std::wstring& text) { return std::string((const char*)text.data(), text.size() * 2); }

struct Link {
  std::wstring target, folder, icon, arguments, description;
  // Starts at a value the test does not expect, so the later check for 0 shows that the index was
  // really read.
  int iconIndex = -1;
};

bool ReadLink(const std::wstring& path, Link& link) {
  ::CoInitialize(nullptr);
  IShellLinkW* shell = nullptr;
  IPersistFile* file = nullptr;
  // Each step uses the pointer obtained by the one before, so the chain stops at the first failure
  // and the link is left unchanged.
  bool ok = SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                         (void**)&shell)) &&
            SUCCEEDED(shell->QueryInterface(IID_IPersistFile, (void**)&file)) &&
            SUCCEEDED(file->Load(path.c_str(), STGM_READ));
  if (ok) {
    wchar_t text[MAX_PATH];
    // SLGP_RAWPATH returns the path as stored, with any environment variables left unexpanded.
    shell->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
    link.target = text;
    shell->GetWorkingDirectory(text, MAX_PATH);
    link.folder = text;
    shell->GetIconLocation(text, MAX_PATH, &link.iconIndex);
    link.icon = text;
    shell->GetArguments(text, MAX_PATH);
    link.arguments = text;
    shell->GetDescription(text, MAX_PATH);
    link.description = text;
  }
  // Both interfaces are released before COM is shut down. Either may still be null when an earlier
  // step failed.
  if (file) file->Release();
  if (shell) shell->Release();
  ::CoUninitialize();
  return ok;
}

}  // namespace

TEST(DataFolder, InstallInfoNamesTheFolderOnlyWhenItExists) {
  ProfileFolder profile(L"datafoldertest");
  TempFolder named(L"named");
  TempFolder current(L"current");
  // The current, named and per-user folders all differ, so the answer shows which rule chose it.
  CurrentFolder inside(current.Path());
  QarnoLauncherApp app;
  app.mAppName = profile.mApp.c_str();
  const std::wstring info = profile.mPath + L"\\install.inf";
  EXPECT_EQ(Lower(profile.mPath), Lower(app.GetDataFolder().GetData())) << "no install.inf";

  const struct {
    const char* what;
    std::string bytes;
    bool taken;
  } cases[] = {
      {"UTF-16LE without mark (as the launcher writes it)", Utf16(named.Path()), true},
      {"UTF-16LE with mark", "\xff\xfe" + Utf16(named.Path()), true},
      {"UTF-8 with mark", "\xef\xbb\xbf" + std::string(named.Path().begin(), named.Path().end()), true},
      {"a folder that does not exist", Utf16(named.Path() + L"\\gone"), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    // The same app object is asked after each rewrite and must follow the new contents, so the
    // folder may not be remembered from an earlier call.
    TempFolder::WriteBytes(info, c.bytes);
    EXPECT_EQ(Lower(c.taken ? named.Path() : profile.mPath), Lower(app.GetDataFolder().GetData())) << c.what;
  }

  // The current folder, whatever install.inf says.
  TempFolder::WriteBytes(info, Utf16(named.Path()));
  // install.inf names an existing folder at this point, so the flag has to win over a valid entry.
  app.mUseCurrentPath = true;
  EXPECT_EQ(Lower(current.Path()), Lower(app.GetDataFolder().GetData()));
}

TEST(Shortcut, MadeOnlyWhenWantedAndReadBackThroughTheShellLink) {
  TempFolder data(L"linkdata");
  CurrentFolder inside(data.Path());
  QarnoLauncherApp app;
  app.mAppName = L"ShortcutTestGame";
  // Makes the temporary folder the data folder, which is what the link's working directory is
  // compared with below.
  app.mUseCurrentPath = true;
  const std::wstring desktop = Special(CSIDL_DESKTOPDIRECTORY);
  ::CreateDirectoryW(desktop.c_str(), nullptr);
  const std::wstring appLink = desktop + L"\\ShortcutTestGame.lnk";
  const std::wstring namedLink = desktop + L"\\Named Game.lnk";
  ::DeleteFileW(appLink.c_str());
  ::DeleteFileW(namedLink.c_str());

  app.CreateShortcut(L"", L"");
  EXPECT_FALSE(TempFolder::Exists(appLink)) << "the scripts did not allow shortcuts";

  app.mShortcutWanted = true;
  // With both arguments empty, the link is named after the application and points to the running
  // program.
  app.CreateShortcut(L"", L"");
  Link link;
  ASSERT_TRUE(ReadLink(appLink, link));
  EXPECT_EQ(Lower(ProgramPath()), Lower(link.target));
  EXPECT_EQ(Lower(data.Path()), Lower(link.folder));
  EXPECT_EQ(Lower(ProgramPath()), Lower(link.icon));
  EXPECT_EQ(0, link.iconIndex);
  EXPECT_EQ(L"", link.arguments);
  EXPECT_EQ(L"", link.description);

  // Only the name's file-name part is used; an existing link is replaced.
  const std::wstring first = data / L"first.exe", second = data / L"second.exe";
  TempFolder::WriteBytes(first, "MZ");
  TempFolder::WriteBytes(second, "MZ");
  // Both calls lead to "Named Game.lnk", the first after its folder part is dropped. Reading back
  // second.exe shows that the later call replaced the link.
  app.CreateShortcut(L"some\\folder\\Named Game", first.c_str());
  app.CreateShortcut(L"Named Game", second.c_str());
  ASSERT_TRUE(ReadLink(namedLink, link));
  EXPECT_EQ(Lower(second), Lower(link.target));
  EXPECT_EQ(Lower(second), Lower(link.icon));
  ::DeleteFileW(appLink.c_str());
  ::DeleteFileW(namedLink.c_str());
}

TEST(CacheCleaning, DeletesTheKnownFilesAndTheApplicationsPacksOfTheFolderOnly) {
  // The mixed case shows that matching ignores case. Game.zod and game.zod are one file where the
  // file system ignores case, so the second write just overwrites the first.
  const std::set<std::wstring> always = {L"qarno3d.zob", L"qarnomclient.tmp", L"qarnonotifier.exe", L"Game.zoc",
                                         L"Game.zod", L"game_1.LOD", L"GAMEx.Zod", L"game.zod"};
  // Near misses: a further extension after .lod, another application's name, a foreign extension,
  // a letter before the name, and names without a dot.
  const std::set<std::wstring> kept = {L"game.lod.bak", L"other.lod", L"game.txt", L"xgame.zod", L"game", L"gamelod"};
  for (bool localLoader : {false, true}) {
    TempFolder data(L"cache");
    CurrentFolder inside(data.Path());
    QarnoLauncherApp app;
    app.mAppName = L"game";
    app.mUseCurrentPath = true;
    // The local loader is one of the files in the first list, so setting it must not spare that
    // file. It only decides whether qarno3d.lod is kept.
    if (localLoader) app.mLocalLoader = (data / L"game_1.LOD").c_str();
    for (auto& name : always) TempFolder::WriteBytes(data / name, "x");
    for (auto& name : kept) TempFolder::WriteBytes(data / name, "x");
    // Kept out of both lists because its fate differs between the two rounds.
    TempFolder::WriteBytes(data / L"qarno3d.lod", "x");
    ::SetFileAttributesW((data / L"qarno3d.zob").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    ::SetFileAttributesW((data / L"game_1.LOD").c_str(), FILE_ATTRIBUTE_READONLY);
    // Not walked into: a sub-folder, and a folder that looks like a pack.
    ::CreateDirectoryW((data / L"sub").c_str(), nullptr);
    TempFolder::WriteBytes(data / L"sub\\game_2.lod", "x");
    ::CreateDirectoryW((data / L"game9.lod").c_str(), nullptr);

    app.CleanCacheFiles();
    // DeleteFileW refuses read-only files, so the two marked above disappear only if the cleaning
    // clears that attribute first.
    for (auto& name : always) EXPECT_FALSE(TempFolder::Exists(data / name)) << localLoader << " " << Narrow(name);
    for (auto& name : kept) EXPECT_TRUE(TempFolder::Exists(data / name)) << Narrow(name);
    EXPECT_EQ(localLoader, TempFolder::Exists(data / L"qarno3d.lod")) << "the cached loader goes unless a local one is set";
    // This name would match as a pack in the data folder itself, so it survives only because
    // sub-folders are not searched.
    EXPECT_TRUE(TempFolder::Exists(data / L"sub\\game_2.lod"));
    EXPECT_TRUE(TempFolder::Exists(data / L"game9.lod"));
  }
}
