#include "Storage/DeletedNameList.h"

#include "Common/Buffer.h"
#include "Common/StringEncoding.h"
#include "Platform/File.h"
#include "Platform/FileSystem.h"
#include "Storage/StorageName.h"

namespace Qarno {

namespace {

// The text written in pieces of at most this many UTF-16 units.
const _dword _PIECE_UNITS = 102400;

void AddLine(const wchar_t* text, _dword length, DeletedNameList::NameSet& names) {
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L' ')) length--;
  if (length == 0) return;
  String name = StorageName::Normalize(String(text, length));
  if (name.Length() > 0 && !names.Find(name).IsValid()) names.Insert(name, 1);
}

// One-, two- and three-byte forms only, as the engine's UTF-8 coder writes
// them (a surrogate is a three-byte form of its own).
bool IsEngineUtf8(const _byte* p, _dword n) {
  for (_dword i = 0; i < n;) {
    _dword more = p[i] < 0x80 ? 0 : (p[i] & 0xE0) == 0xC0 ? 1 : (p[i] & 0xF0) == 0xE0 ? 2 : 3;
    if (more == 3 || n - i <= more) return false;
    for (_dword k = 1; k <= more; k++)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

void DeletedNameList::Parse(const void* bytes, _dword size, NameSet& names) {
  const char* text = (const char*) bytes;
  if (size >= 3 && (_byte) text[0] == 0xEF && (_byte) text[1] == 0xBB && (_byte) text[2] == 0xBF)
    text += 3, size -= 3;
  if (size == 0 || size > 0x7FFFFFFF) return;
  // UTF-8 as the writer makes it; bytes that are no UTF-8 were written in
  // the code page. Each byte gives at most one unit.
  Buffer wide;
  if (!wide.Allocate((size + 1) * 2)) return;
  wchar_t* w = (wchar_t*) wide.GetBuffer();
  _dword units = 0;
  if (IsEngineUtf8((const _byte*) text, size))
    StringEncoding::UTF8ToUTF16(w, size + 1, text, (int) size, &units);
  else
    StringEncoding::AnsiToUTF16(w, size + 1, text, (int) size, &units);
  _dword start = 0;
  for (_dword i = 0; i <= (_dword) units; i++) {
    if (i == (_dword) units || w[i] == L'\n' || w[i] == 0) {
      AddLine(w + start, i - start, names);
      start = i + 1;
    }
  }
}

bool DeletedNameList::Read(StringPtr path, NameSet& names) {
  if (!Platform::FileExists(path)) return true;
  Buffer bytes;
  if (!Platform::ReadFile(path, bytes)) return false;
  Parse(bytes.GetBuffer(), bytes.GetBuffer() != _null ? bytes.GetSize() : 0, names);
  return true;
}

bool DeletedNameList::Write(StringPtr path, const NameSet& names) {
  if (names.Length() == 0) return !Platform::FileExists(path) || Platform::DeleteFile(path);
  TextFile file;
  if (!file.Create(path)) return false;
  file.SetEncoding(TextFile::_UTF8);
  String piece;
  for (NameSet::Iterator i = names.GetHead(); i.IsValid(); ++i) {
    if (piece.Length() + i.Key().Length() + 1 > _PIECE_UNITS) {
      if (!file.WriteText(piece)) return false;
      piece.Assign(StringPtr(), 0);
    }
    piece += i.Key();
    piece += L"\n";
  }
  return file.WriteText(piece);
}

}  // namespace Qarno
