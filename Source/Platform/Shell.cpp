#include "Platform/Shell.h"

#include <string.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "Common/Array.h"
#include "Common/Log.h"
#include "Common/StringFormatter.h"

namespace Qarno {

bool Platform::CreateShortcut(StringPtr target, StringPtr workingFolder, StringPtr linkPath,
                              StringPtr description, StringPtr arguments, StringPtr iconPath) {
  HRESULT init = ::CoInitialize(_null);
  IShellLinkW* link = _null;
  IPersistFile* file = _null;
  bool ok = false;
  if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, _null, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   (void**)&link)) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
    link->SetPath(target.GetData());
    link->SetArguments(arguments.GetData());
    link->SetDescription(description.GetData());
    link->SetWorkingDirectory(workingFolder.GetData());
    if (iconPath.Length() > 0) link->SetIconLocation(iconPath.GetData(), 0);
    file->Save(linkPath.GetData(), TRUE);
    ok = true;
  }
  if (file != _null) file->Release();
  if (link != _null) link->Release();
  if (SUCCEEDED(init)) ::CoUninitialize();
  return ok;
}

bool Platform::StartProcess(StringPtr commandLine, StringPtr workingFolder) {
  // The wide call: a path or argument with letters outside the ANSI code
  // page reaches the program as it is. CreateProcessW may write into the
  // command line, so it gets a copy.
  _dword length = commandLine.Length();
  wchar_t* command = new wchar_t[length + 1];
  ::memcpy(command, commandLine.GetData(), length * sizeof(wchar_t));
  command[length] = 0;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_FORCEOFFFEEDBACK;
  PROCESS_INFORMATION process = {};
  BOOL started = ::CreateProcessW(_null, command, _null, _null, FALSE, 0, _null,
                                  workingFolder.Length() != 0 ? workingFolder.GetData() : _null, &startup, &process);
  delete[] command;
  if (!started) return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

const wchar_t* Platform::GetElevationVerb(_dword majorVersion) { return majorVersion >= 6 ? L"runas" : L"open"; }

// Every shell start goes through here: the shell never shows a box of its
// own (a missing program would hold the caller's thread until someone
// answers it); a refusal is logged with the system's error code instead.
static bool ShellStart(SHELLEXECUTEINFOW& info) {
  info.fMask |= SEE_MASK_FLAG_NO_UI;
  if (::ShellExecuteExW(&info)) return true;
  Log::Failure(L"[OS] Shell start of %ls refused (%u)", info.lpFile, (unsigned)::GetLastError());
  return false;
}

bool Platform::RunElevated(StringPtr file, StringPtr parameters) {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.lpVerb = GetElevationVerb(version.dwMajorVersion);
  info.lpFile = file.GetData();
  info.lpParameters = parameters.GetData();
  info.nShow = SW_HIDE;
  return ShellStart(info);
}

bool Platform::ShellOpen(StringPtr commandLine) {
  Array<String> words;
  StringFormatter::ParseCommandLine(commandLine, words);
  if (words.Length() == 0) return false;
  String file = StringFormatter::FormatString(L"\"%ls\"", words[0].GetData());
  String parameters;
  for (_dword i = 1; i < words.Length(); i++) parameters += StringFormatter::FormatString(L" \"%ls\"", words[i].GetData());
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = file.GetData();
  info.lpParameters = parameters.GetData();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellStart(info)) return false;
  // The process handle that the mask asked for is not kept.
  if (info.hProcess != _null) ::CloseHandle(info.hProcess);
  return true;
}

bool Platform::ShellExecute(StringPtr file, StringPtr parameters) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.lpFile = file.GetData();
  info.lpParameters = parameters.GetData();
  info.nShow = SW_SHOWNORMAL;
  return ShellStart(info);
}

}  // namespace Qarno
