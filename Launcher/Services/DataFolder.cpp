// The data folder, desktop shortcuts, cache cleaning and preload packs.
//
// Design note. Every deletion clears the file's attributes first and
// ignores failures (Platform::DeleteFile), so read-only, hidden and missing
// files are all handled alike. The preload merge reads each resource of
// the source pack and writes it through the destination archive itself,
// never through the manager's name lookup: a name that comes out of a
// pack therefore lands in the destination pack and nowhere else (the
// manager would serve a full path or an unmatched name from a disk
// archive over the current folder, i.e. write a file there). A resource
// that cannot be read or written is logged by name and the merge goes on;
// a check afterwards compares every source digest with the destination's,
// so the result tells whether the destination holds the whole source.
#include "Launcher/Services/DataFolder.h"

#include "Common/Buffer.h"
#include "Common/Log.h"
#include "Common/MD5.h"
#include "Common/StringFormatter.h"
#include "Common/TextReader.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/FileSystem.h"
#include "Platform/Shell.h"
#include "Platform/System.h"
#include "Storage/IDataArchive.h"
#include "Storage/IDataStream.h"
#include "Storage/ResourceManager.h"

namespace Qarno {

using StringFormatter::FormatString;

bool ReadInstallInfo(StringPtr folder, String& named) {
  TextReader reader;
  String text;
  if (!Platform::ReadFile(FormatString(L"%ls\\install.inf", folder.GetData()), reader)) return false;
  if (!reader.ReadRest(text) || !Platform::DirectoryExists(text)) return false;
  named = text;
  return true;
}

String QarnoLauncherApp::GetDataFolder() const {
  if (mUseCurrentPath) return Platform::GetCurrentDirectory();
  String folder = FormatString(L"%ls\\qarno\\%ls", Platform::GetSpecialFolder().GetData(), mAppName.GetData());
  ReadInstallInfo(folder, folder);
  return folder;
}

void QarnoLauncherApp::CreateShortcut(StringPtr name, StringPtr target) const {
  if (!mShortcutWanted) return;
  String linkName = StringFormatter::GetFileName(name.Length() != 0 ? name : StringPtr(mAppName), true, false);
  String program = target.Length() != 0 ? String(target.GetData()) : Platform::GetModulePath();
  String desktop = Platform::GetSpecialFolder(Platform::_FOLDER_DESKTOP_DIRECTORY);
  String link = FormatString(L"%ls\\%ls.lnk", desktop.GetData(), linkName.GetData());
  Platform::DeleteFile(link);
  Platform::CreateShortcut(program, GetDataFolder(), link, StringPtr(), StringPtr(), program);
}

static bool IsCachedPackName(StringPtr name, StringPtr appName) {
  if (!name.StartsWith(appName, 0)) return false;
  int dot = name.FindLastChar(L'.');
  if (dot < 0) return false;
  StringPtr extension = name.GetData() + dot + 1;
  return extension.Equals(L"lod") || extension.Equals(L"zod");
}

void DeleteCachedPackFile(const wchar_t* name, _dword folder, _dword appName) {
  const String& root = *(const String*) folder;
  if (!IsCachedPackName(name, *(const String*) appName)) return;
  Platform::DeleteFile(FormatString(L"%ls\\%ls", root.GetData(), name));
}

void QarnoLauncherApp::CleanCacheFiles() const {
  String folder = GetDataFolder();
  const wchar_t* root = folder.GetData();
  const wchar_t* app = mAppName.GetData();
  if (mLocalLoader.Length() == 0) Platform::DeleteFile(FormatString(L"%ls\\qarno3d.lod", root));
  Platform::DeleteFile(FormatString(L"%ls\\qarno3d.zob", root));
  Platform::DeleteFile(FormatString(L"%ls\\qarnomclient.tmp", root));
  Platform::DeleteFile(FormatString(L"%ls\\qarnonotifier.exe", root));
  Platform::DeleteFile(FormatString(L"%ls\\%ls.zoc", root, app));
  Platform::DeleteFile(FormatString(L"%ls\\%ls.zod", root, app));
  String trimmed = folder;
  trimmed.TrimRight(L"\\/");
  Platform::ListFiles(trimmed, false, DeleteCachedPackFile, (_dword) (uintptr_t) &trimmed,
                      (_dword) (uintptr_t) &mAppName);
}

bool CopyPackResource(const wchar_t* name, _dword source, _dword destination) {
  IDataArchive* from = (IDataArchive*) (uintptr_t) source;
  IDataArchive* to = (IDataArchive*) (uintptr_t) destination;
  IDataStream* stream = from->OpenStream(name);
  if (stream == _null) return true;
  Buffer bytes;
  MD5Code digest;
  if (!stream->ReadAll(bytes, true)) {
    Log::Failure(L"[MC] Preload resource unreadable : %ls", name);
  } else if (!to->WriteResource(name, bytes.GetBuffer(), bytes.GetSize(), stream->GetDigest(digest))) {
    // The destination archive itself: the name can reach no other place.
    Log::Failure(L"[MC] Preload resource not written : %ls", name);
  }
  IResourceManager* manager = GetEngine()->mResourceManager;
  if (manager != _null) manager->ReleaseStream(stream);
  return true;
}

// The merge's check: the destination holds the resource with the source's digest.
static bool IsPackResourceCopied(const wchar_t* name, _dword source, _dword destination) {
  _dword size;
  MD5Code wanted, held;
  return !((IDataArchive*) (uintptr_t) source)->GetResourceInfo(name, size, wanted) ||
         (((IDataArchive*) (uintptr_t) destination)->GetResourceInfo(name, size, held) && held == wanted);
}

// Copies folder\file to data\file when it exists.
static void CopyPackFile(StringPtr folder, StringPtr file, StringPtr data) {
  String source = FormatString(L"%ls\\%ls", folder.GetData(), file.GetData());
  if (Platform::FileExists(source)) Platform::CopyFile(source, FormatString(L"%ls\\%ls", data.GetData(), file.GetData()));
}

bool QarnoLauncherApp::InstallPreloadPack(StringPtr name) const {
  String data = GetDataFolder();
  CopyPackFile(name, L"qarno3d.lod", data);
  CopyPackFile(name, FormatString(L"%ls.zob", name.GetData()), data);
  CopyPackFile(name, FormatString(L"%ls.zoc", name.GetData()), data);
  String source = FormatString(L"%ls\\%ls.zod", name.GetData(), name.GetData());
  String target = FormatString(L"%ls\\%ls.zod", data.GetData(), name.GetData());
  if (!Platform::FileExists(source)) return true;
  if (!Platform::FileExists(target)) {
    Platform::CopyFile(source, target);
    return true;
  }
  IResourceManager* manager = GetResourceManager();
  if (manager == _null) return false;
  bool ok = false;
  IDataArchive* from = manager->OpenHashArchive(StringPtr(), source, false, 0, 0);
  IDataArchive* to = from != _null ? manager->OpenHashArchive(data, target, true, 0, 0) : _null;
  if (to != _null) {
    from->EnumResources(CopyPackResource, (_dword) (uintptr_t) from, (_dword) (uintptr_t) to);
    ok = from->EnumResources(IsPackResourceCopied, (_dword) (uintptr_t) from, (_dword) (uintptr_t) to) != 0xFFFFFFFF;
    if (!ok) Log::Failure(L"[MC] Preload pack not merged whole : %ls => %ls", source.GetData(), target.GetData());
  }
  if (to != _null) manager->CloseArchive(to);
  if (from != _null) manager->CloseArchive(from);
  manager->Release();
  return ok;
}

}  // namespace Qarno
