// The manifest record's readers: the text form (which hands a "ZOC1"
// reader to the binary one) and the binary form from a byte buffer.
// Seeds: text manifests the record's own writer makes (head, version,
// root and folder entries, offsets, suffixes) and binary ones, which have
// no writer here, kept tiny in this file (one with a name past the cut).
#include "Common/Buffer.h"
#include "Common/TextReader.h"
#include "Fuzz/Fuzz.h"
#include "Storage/ManifestRecord.h"
#include "Storage/StorageName.h"

using namespace Qarno;

namespace {

void AddEntry(ManifestRecord& record, const wchar_t* name, _dword size, _dword offset, const wchar_t* suffix) {
  ManifestRecord::Entry entry;
  wchar_t scratch[StorageName::_MAX_NAME];
  entry.mCode = MD5Code::FromName(scratch, name, L"");
  entry.mName = scratch;
  entry.mSize = size;
  entry.mOffset = offset;
  entry.mDigest = MD5::Calculate(name, 2 * String::LengthWide(name));
  entry.mSuffix = suffix;
  record.mEntries.Insert(entry.mCode, entry);
}

std::string Written(const ManifestRecord& record) {
  const std::wstring path = QarnoFuzz::WriteTempFile(L"seed.manifest", _null, 0);
  record.WriteText(path.c_str());
  return QarnoFuzz::ReadTempFile(L"seed.manifest");
}

void Units(std::string& out, const std::wstring& text) {
  _dword n = (_dword) text.size();
  out.append((const char*) &n, 4);
  out.append((const char*) text.data(), 2 * text.size());
}

std::string Binary(_dword count, std::initializer_list<std::wstring> names) {
  std::string out("ZOC1", 4);
  _dword version = 7, size = 33, offset = 100;
  out.append((const char*) &count, 4);
  out.append((const char*) &version, 4);
  for (const std::wstring& name : names) {
    Units(out, name);
    out.append(16, '\x5A');
    out.append((const char*) &size, 4);
    out.append((const char*) &offset, 4);
    Units(out, name.size() % 2 ? L"gz" : L"");
  }
  return out;
}

QarnoFuzz::Corpus Seeds() {
  ManifestRecord full, plain;
  full.mHead = L"build 1234";
  full.mVersion = 3;
  AddEntry(full, L"readme.txt", 10, ManifestRecord::_NO_OFFSET, L"");
  AddEntry(full, L"art\\ui\\a.png", 2000, 0, L"gz");
  AddEntry(full, L"art\\ui\\b.png", 30, 2000, L"gz");
  AddEntry(full, L"sound\\c.wav", 500, ManifestRecord::_NO_OFFSET, L"lz");
  AddEntry(plain, L"one.bin", 1, ManifestRecord::_NO_OFFSET, L"");
  return {Written(full), Written(plain), Binary(3, {L"a\\b.txt", L"<0123456789abcdef0123456789abcdef", L"c"}),
          Binary(1, {std::wstring(1100, L'n')})};
}

// What every read record promises, whatever the bytes were. The text form
// lists the empty suffix like any other, the binary form never.
void Check(const ManifestRecord& record, bool emptySuffixListed) {
  for (ManifestRecord::EntryTable::Iterator i = record.mEntries.GetHead(); i.IsValid(); ++i) {
    const ManifestRecord::Entry& e = i.Value();
    if (e.mOffset != ManifestRecord::_NO_OFFSET && e.mSize != ManifestRecord::_NO_OFFSET &&
        e.mOffset + e.mSize >= e.mOffset && e.mOffset + e.mSize > record.mDataLength)
      QarnoFuzz::Fail("an entry ends past the data length");
  }
  for (_dword i = 0; i < record.mSuffixes.Length(); i++) {
    if (record.mSuffixes[i].Length() == 0 && !emptySuffixListed) QarnoFuzz::Fail("an empty suffix is listed");
    for (_dword k = 0; k < i; k++)
      if (record.mSuffixes[k] == record.mSuffixes[i]) QarnoFuzz::Fail("a suffix is listed twice");
  }
}

void Text(const _byte* data, size_t size) {
  TextReader reader;
  if (size > 0) reader.Assign(data, (_dword) size, false);
  ManifestRecord record;
  record.ReadText(reader);
  Check(record, !ManifestRecord::IsBinary(data, (_dword) size));
}

void BinaryForm(const _byte* data, size_t size) {
  Buffer buffer;
  if (size > 0) buffer.Assign(data, (_dword) size, false);
  ManifestRecord record;
  record.ReadBinary(buffer);
  Check(record, false);
  for (_dword i = 0; i < record.mSuffixes.Length(); i++)
    if (record.mSuffixes[i].Length() > ManifestRecord::_MAX_BINARY_TEXT) QarnoFuzz::Fail("a suffix past the cut");
}

}  // namespace

QARNO_FUZZ_TARGET("manifest-text", Seeds, Text, 16, QarnoFuzz::_ALLOWANCE);
QARNO_FUZZ_TARGET("manifest-binary", Seeds, BinaryForm, 16, QarnoFuzz::_ALLOWANCE);
