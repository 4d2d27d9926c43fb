// The deleted-name list of a disk archive. Seeds: lists the list's writer
// makes (UTF-8, with names outside ASCII and a long one) and a line
// written in the code page by the text file writer, as earlier builds did.
#include "Fuzz/Fuzz.h"
#include "Platform/File.h"
#include "Storage/DeletedNameList.h"
#include "Storage/StorageName.h"

using namespace Qarno;

namespace {

std::string Written(std::initializer_list<const wchar_t*> names) {
  DeletedNameList::NameSet set;
  for (const wchar_t* name : names) set.Insert(StorageName::Normalize(name), 1);
  const std::wstring path = QarnoFuzz::TempPath(L"seed.deleted");
  DeletedNameList::Write(path.c_str(), set);
  return QarnoFuzz::ReadTempFile(L"seed.deleted");
}

QarnoFuzz::Corpus Seeds() {
  const std::wstring path = QarnoFuzz::TempPath(L"ansi.deleted");
  TextFile ansi;
  ansi.Create(path.c_str());
  ansi.SetEncoding(TextFile::_ANSI);
  ansi.WriteText(L"Data\\Caf\u00e9.png\r\nold\\file.txt\r\n");
  ansi.Close();
  return {Written({L"art\\a.png", L"sound/Click.WAV", L"\u0444\u0430\u0439\u043b.txt", L"\u4e2d\u6587\\\u540d.dat"}),
          Written({std::wstring(300, L'x').append(L"\\y.bin").c_str()}), QarnoFuzz::ReadTempFile(L"ansi.deleted")};
}

void Run(const _byte* data, size_t size) {
  DeletedNameList::NameSet names;
  DeletedNameList::Parse(data, (_dword) size, names);
  for (DeletedNameList::NameSet::Iterator i = names.GetHead(); i.IsValid(); ++i) {
    const String& name = i.Key();
    if (name.Length() == 0 || name.FindChar(L'\n') >= 0) QarnoFuzz::Fail("an empty name or one across lines");
    if (name != StorageName::Normalize(name)) QarnoFuzz::Fail("a name not in its path form");
  }
}

}  // namespace

QARNO_FUZZ_TARGET("deleted-names", Seeds, Run, 16, QarnoFuzz::_ALLOWANCE);
