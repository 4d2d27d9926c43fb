/*
 * Resolves a downloaded program's name to a path, has LoaderHost::JudgeFile judge that file, and
 * starts it only on a _TRUSTED verdict; a refused file is logged and deleted.
 */
#include "Launcher/Net/DownloadedProgram.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Platform/FileSystem.h"
#include "Platform/Shell.h"

namespace Qarno {

String GetDownloadedProgramPath(StringPtr file) {
  // An empty name stays empty instead of turning into the folder itself.
  if (file.Length() == 0 || StringFormatter::IsFullPath(file)) return String(file.GetData());
  String folder = Platform::GetCurrentDirectory();
  // A drive root already ends in a backslash: "C:\" and "a.exe" must give "C:\a.exe", not two
  // separators.
  folder.TrimRight(L"\\");
  return folder + L"\\" + file.GetData();
}

bool CheckDownloadedProgram(StringPtr file) {
  String path = GetDownloadedProgramPath(file);
  String signer;
  MD5Code digest;
  LoaderHost::Verdict verdict = LoaderHost::JudgeFile(path, signer, digest);
  if (verdict == LoaderHost::_TRUSTED) return true;
  if (verdict == LoaderHost::_REFUSED_SIGNER) {
    Log::Failure(L"[MC] Program %ls signed by %ls is refused and deleted", path.GetData(), signer.GetData());
  } else {
    Log::Failure(L"[MC] Program %ls with digest %ls is refused and deleted", path.GetData(),
                 digest.ToText().GetData());
  }
  Platform::DeleteFile(path);
  return false;
}

bool StartDownloadedProgram(StringPtr file, StringPtr arguments, bool elevated) {
  String path = GetDownloadedProgramPath(file);
  // A refusal returns before either launch branch, and by then the file has been deleted.
  if (!CheckDownloadedProgram(path)) return false;
  bool started;
  if (elevated) {
    started = Platform::RunElevated(path, arguments);
  } else {
    // The quotes keep a path with spaces together as the program name, apart from the arguments.
    String command = StringFormatter::FormatString(L"\"%ls\"", path.GetData());
    if (arguments.Length() != 0) command += String(L" ") + arguments.GetData();
    started = Platform::StartProcess(command, StringPtr());
  }
  if (!started) Log::Failure(L"[MC] Cannot start %ls", path.GetData());
  return started;
}

}  // namespace Qarno
