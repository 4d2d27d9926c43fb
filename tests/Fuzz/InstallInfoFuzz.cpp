// install.inf, which names the data folder, read from a file holding the
// input. Seeds: the Windows folder's path (a folder that exists on every
// run) written by the text file writer as UTF-16 without a mark (as the
// launcher writes it), with one, as UTF-8 with one and in the code page,
// and a folder that does not exist.
#include <windows.h>

#include "Fuzz/Fuzz.h"
#include "Launcher/Services/DataFolder.h"
#include "Platform/File.h"
#include "Platform/FileSystem.h"

using namespace Qarno;

namespace {

std::string Written(_dword encoding, const std::wstring& text) {
  const std::wstring path = QarnoFuzz::TempPath(L"seed.inf");
  TextFile file;
  file.Create(path.c_str());
  file.SetEncoding(encoding);
  file.WriteText(text.c_str());
  file.Close();
  return QarnoFuzz::ReadTempFile(L"seed.inf");
}

QarnoFuzz::Corpus Seeds() {
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring folder = windows, mark = L"\uFEFF";
  return {Written(TextFile::_UTF16, folder), Written(TextFile::_UTF16, mark + folder),
          Written(TextFile::_UTF8, mark + folder + L"\\system32"), Written(TextFile::_ANSI, folder),
          Written(TextFile::_UTF16, folder + L"\\no such folder")};
}

void Run(const _byte* data, size_t size) {
  QarnoFuzz::WriteTempFile(L"install.inf", data, size);
  String named = L"unchanged";
  if (!ReadInstallInfo(QarnoFuzz::TempFolderPath().c_str(), named)) {
    if (named != L"unchanged") QarnoFuzz::Fail("a refused install.inf changed the name");
  } else if (!Platform::DirectoryExists(named)) {
    QarnoFuzz::Fail("install.inf taken for a folder that does not exist");
  }
}

}  // namespace

QARNO_FUZZ_TARGET("install-info", Seeds, Run, 16, QarnoFuzz::_ALLOWANCE);
