/*
 * Both readers turn each record into an Entry and pass it to Add, which keeps the suffix list and
 * the data length in step with the entry table. ReadText hands over to ReadBinary when the bytes
 * carry the magic; WriteText walks the table in its order and emits the text form. ResolveName and
 * FindByName look entries up by code. The readers add to what the record already holds, so a
 * caller who wants a fresh manifest calls Clear first.
 */
#include "Storage/ManifestRecord.h"

#include <windows.h>

#include "Common/Buffer.h"
#include "Common/Memory.h"
#include "Common/StringFormatter.h"
#include "Common/TextReader.h"
#include "Platform/File.h"
#include "Storage/StorageName.h"

namespace Qarno {

namespace {

const _byte _BINARY_MAGIC[4] = {'Z', 'O', 'C', '1'};

// Reads n units, keeping at most the first 1023 and skipping the rest.
bool ReadCutText(Buffer& reader, _dword n, String& text) {
  // With n = 1500, 1023 units are kept and the final seek skips 2 * 477 = 954 bytes, which puts
  // the reader on the next field.
  _dword keep = n < ManifestRecord::_MAX_BINARY_TEXT ? n : ManifestRecord::_MAX_BINARY_TEXT;
  // Compared in units because 2 * n could wrap: n = 0x80000000 would give 0 bytes and pass. Once
  // this holds, the skip below cannot overflow either.
  if (reader.GetRemain() / 2 < n) return false;
  if (!reader.ReadWideChars(text, keep)) return false;
  return reader.Seek((int) (reader.GetPosition() + 2 * (n - keep)));
}

// True when the ANSI code page holds every character of the text.
bool FitsAnsi(StringPtr text) {
  // WideCharToMultiByte fails on a zero length, which would make an empty text look unfit for the
  // code page.
  if (text.Length() == 0) return true;
  BOOL lost = FALSE;
  // Only counts bytes, as there is no output buffer. Without the no-best-fit flag a character
  // could be swapped for a similar one and leave `lost` unset.
  int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.GetData(), (int) text.Length(), _null, 0, _null,
                                &lost);
  return n > 0 && !lost;
}

_dword ParseNumber(const String& text) {
  // WriteText prints numbers as signed, so 0xFFFFFFFF appears in the file as "-1" and is turned
  // back here.
  if (text == L"-1") return ManifestRecord::_NO_OFFSET;
  return StringFormatter::ParseDecimal(text);
}

}  // namespace

bool ManifestRecord::IsBinary(const void* bytes, _dword size) {
  return bytes != _null && size >= 4 && Memory::MemCompare(bytes, _BINARY_MAGIC, 4);
}

void ManifestRecord::Clear() {
  mVersion = 0;
  mDataLength = 0;
  mHead.Assign(StringPtr(), 0);
  mEntries.Clear();
  mSuffixes = Array<String>();
}

void ManifestRecord::Add(Entry& entry, bool listEmptySuffix) {
  if (entry.mSuffix.Length() > 0 || listEmptySuffix) {
    bool known = false;
    for (_dword i = 0; i < mSuffixes.Length() && !known; i++) known = mSuffixes[i] == entry.mSuffix;
    if (!known) mSuffixes.Append(entry.mSuffix);
  }
  // The data length is the furthest end of any placed entry: offset 100 with size 50 raises 120 to
  // 150. Entries without an offset or a known size do not count, nor does a sum that wraps, such
  // as 0xFFFFFFF0 + 0x20 = 0x10.
  if (entry.mOffset != _NO_OFFSET && entry.mSize != _NO_OFFSET && entry.mOffset + entry.mSize >= entry.mOffset &&
      entry.mOffset + entry.mSize > mDataLength)
    mDataLength = entry.mOffset + entry.mSize;
  mEntries.Insert(entry.mCode, entry);
}

void ManifestRecord::ReadText(TextReader& reader) {
  if (IsBinary(reader.GetBuffer(), reader.GetSize())) {
    ReadBinary(reader);
    return;
  }
  reader.SetSeparators(L"|");
  reader.Seek(0);
  String folder, field1, field2, field3, field4, suffix;
  wchar_t scratch[StorageName::_MAX_NAME];
  for (;;) {
    field1.Assign(StringPtr(), 0);
    field2.Assign(StringPtr(), 0);
    if (!reader.ReadNextToken(field1)) break;
    // A record without a second field is skipped; only running out of records ends the loop.
    if (!reader.ReadToken(field2)) continue;
    if (field1 == L"*") field1.Assign(StringPtr(), 0);
    // Applies to the first field of each record, so the head text is stored in lower case as well,
    // and a "V12" version line still loses its letter below.
    field1.Lowercase();
    if (field2 == L"$") {
      mHead = field1;
    } else if (field2 == L"#" || field2 == L"*") {
      field1.TrimLeftChar(L'v');
      mVersion = StringFormatter::ParseDecimal(field1);
    } else if (field2 == L"[]") {
      folder = field1;
    } else {
      // These strings live across loop passes, so they are emptied to keep the last record's
      // values from standing in for a missing field.
      field3.Assign(StringPtr(), 0);
      field4.Assign(StringPtr(), 0);
      suffix.Assign(StringPtr(), 0);
      reader.ReadToken(field3);
      Entry entry;
      // The '#' tells the two layouts apart: "#4096|200" gives offset 4096 and size 200, while a
      // plain "200" is the size and leaves the offset at its default, _NO_OFFSET.
      if (field3.StartsWithChar(L'#')) {
        entry.mOffset = ParseNumber(field3.SubString(1, (_dword) -1));
        reader.ReadToken(field4);
        entry.mSize = ParseNumber(field4);
      } else {
        entry.mSize = ParseNumber(field3);
      }
      reader.ReadToken(suffix);
      // Besides returning the code, this call fills `scratch` with the path that mName is copied
      // from, so it has to come first.
      entry.mCode = MD5Code::FromName(scratch, field1, folder);
      entry.mName = field1.StartsWithChar(L'<') ? String() : String(scratch);
      entry.mDigest = MD5Code::FromText(field2);
      entry.mSuffix = suffix;
      Add(entry, true);
    }
  }
}

void ManifestRecord::ReadBinary(Buffer& reader) {
  if (!reader.Seek(4)) return;
  _dword count = 0;
  if (!reader.Read(count) || !reader.Read(mVersion)) return;
  wchar_t scratch[StorageName::_MAX_NAME];
  String name;
  // The count is just an upper limit. Each read is checked, and an entry is added only after its
  // last field arrived, so a count larger than the data ends the loop without a half-filled entry.
  for (_dword i = 0; i < count; i++) {
    _dword n = 0, m = 0;
    Entry entry;
    if (!reader.Read(n) || n == 0) break;
    if (!ReadCutText(reader, n, name)) break;
    if (!reader.Read(entry.mDigest) || !reader.Read(entry.mSize) || !reader.Read(entry.mOffset)) break;
    if (!reader.Read(m) || (m > 0 && !ReadCutText(reader, m, entry.mSuffix))) break;
    // Binary names carry their whole path, so there is no current folder to combine with.
    entry.mCode = MD5Code::FromName(scratch, name, L"");
    entry.mName = name.StartsWithChar(L'<') ? String() : String(scratch);
    Add(entry, false);
  }
}

bool ManifestRecord::WriteText(StringPtr path) const {
  TextFile file;
  if (!file.OpenWrite(path)) return false;
  // ANSI as the format has it, unless a text would not survive the code
  // page: then UTF-8 behind its byte-order mark, which the reader detects.
  bool ansi = FitsAnsi(mHead);
  // Folder and file fields are both cut from mName, so testing it covers them; digests and numbers
  // are plain ASCII.
  for (EntryTable::Iterator i = mEntries.GetHead(); ansi && i.IsValid(); ++i)
    ansi = FitsAnsi(i.Value().mName) && FitsAnsi(i.Value().mSuffix);
  bool ok = true;
  if (!ansi) {
    static const _byte _UTF8_MARK[3] = {0xEF, 0xBB, 0xBF};
    // The encoding applies to the whole file, so it is chosen before the first text; the mark goes
    // out as raw bytes ahead of it.
    file.SetEncoding(TextFile::_UTF8);
    ok = file.Write(_UTF8_MARK, 3);
  }
  if (ok && mHead.Length() > 0) ok = file.WriteText(StringFormatter::FormatString(L"%ls|$\r\n", mHead.GetData()));
  if (ok && mVersion != 0) ok = file.WriteText(StringFormatter::FormatString(L"v%d|#\r\n", mVersion));
  String folder;
  for (EntryTable::Iterator i = mEntries.GetHead(); ok && i.IsValid(); ++i) {
    const Entry& entry = i.Value();
    String entryFolder = StringFormatter::GetPathName(entry.mName, true);
    // A folder line is written only on a change. `folder` starts empty, so leading root entries
    // need none, and a folder that comes up again later in the table gets a second line.
    if (entryFolder != folder) {
      folder = entryFolder;
      ok = file.WriteText(StringFormatter::FormatString(L"%ls|[]\r\n", folder.Length() > 0 ? folder.GetData() : L"*"));
      if (!ok) break;
    }
    // An entry given by a literal code has no name: it is written as that
    // code ("<" + its text), in the root folder, and reads back as itself.
    String fileName = entry.mName.Length() > 0 ? StringFormatter::GetFileName(entry.mName, true, false)
                                               : String(L"<") + entry.mCode.ToText();
    String digest = entry.mDigest.ToText();
    String suffix = entry.mSuffix.Length() > 0 ? String(L"|") + entry.mSuffix : String();
    if (entry.mOffset == _NO_OFFSET)
      ok = file.WriteText(StringFormatter::FormatString(L"%ls|%ls|%d%ls\r\n", fileName.GetData(), digest.GetData(),
                                                        (int) entry.mSize, suffix.GetData()));
    else
      ok = file.WriteText(StringFormatter::FormatString(L"%ls|%ls|#%d|%d%ls\r\n", fileName.GetData(), digest.GetData(),
                                                        (int) entry.mOffset, (int) entry.mSize, suffix.GetData()));
  }
  // The file may have been longer before; cutting it at the write position drops the old tail.
  // After a failed write this step is left out.
  return ok && file.Truncate(file.Tell());
}

String ManifestRecord::ResolveName(StringPtr name) const {
  if (name[0] == L'<') {
    EntryTable::Iterator found = mEntries.Find(MD5Code::FromText(name.GetData() + 1));
    if (found.IsValid() && found.Value().mName.Length() > 0) return found.Value().mName;
  }
  return String(name.GetData());
}

String ManifestRecord::FindByName(StringPtr name, MD5Code& digest) const {
  // `digest` is set on both paths. An entry without a stored name still supplies its digest, while
  // the caller's own name is returned.
  wchar_t scratch[StorageName::_MAX_NAME];
  EntryTable::Iterator found = mEntries.Find(MD5Code::FromName(scratch, name, L""));
  if (!found.IsValid()) {
    digest.Clear();
    return String(name.GetData());
  }
  digest = found.Value().mDigest;
  return found.Value().mName.Length() > 0 ? found.Value().mName : String(name.GetData());
}

}  // namespace Qarno
