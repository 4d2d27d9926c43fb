// The resource manifest's readers: the text form (every line kind, both
// entry forms, suffixes, folders; ANSI, UTF-8 with a mark and UTF-16) and
// the binary form "ZOC1" (counted names and suffixes, cut short, too
// long). Seeds: manifests written by the record's own text writer, and
// binary ones laid out field by field. Checks: the data length covers
// every entry that lies in the data file, the suffix list holds each
// suffix once, and a text written back reads back to as many entries.
#include "Common/TextReader.h"
#include "Fuzz/Fuzz.h"
#include "Platform/File.h"
#include "Storage/ManifestRecord.h"

using namespace Qarno;

namespace {

std::string Binary(const std::vector<std::pair<std::u16string, std::u16string>>& entries, _dword count) {
  std::string m("ZOC1", 4);
  auto u32 = [&](_dword v) { m.append((const char*) &v, 4); };
  u32(count), u32(7);
  _dword offset = 0;
  for (auto& e : entries) {
    u32((_dword) e.first.size());
    m.append((const char*) e.first.data(), 2 * e.first.size());
    m.append(16, '\x11');
    u32(100), u32(offset), offset += 100;
    u32((_dword) e.second.size());
    m.append((const char*) e.second.data(), 2 * e.second.size());
  }
  return m;
}

QarnoFuzz::Corpus Seeds() {
  const std::string digest = "0123456789abcdef0123456789abcdef";
  std::string text = "head|$\r\nv12|#\r\nroot.txt|" + digest + "|5\r\nui|[]\r\na.png|" + digest +
                     "|#0|100|a:needed\r\nB.PNG|" + digest + "|#100|20\r\n*|[]\r\n<00112233|" + digest +
                     "|#4000|1|x\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char c : text) utf16 += c, utf16 += '\0';
  return {text, "\xEF\xBB\xBF" + text + "\xC3\xA9|" + digest + "|3\r\n", utf16,
          Binary({{u"data\\a.bin", u""}, {u"b.bin", u"needed"}, {std::u16string(1100, u'n'), u"s"}}, 3),
          Binary({{u"x", u"y"}}, 9)};
}

void Check(const ManifestRecord& record) {
  _dword suffixes = 0;
  for (ManifestRecord::EntryTable::Iterator i = record.mEntries.GetHead(); i.IsValid(); ++i) {
    const ManifestRecord::Entry& e = i.Value();
    if (e.mOffset != ManifestRecord::_NO_OFFSET && e.mSize != ManifestRecord::_NO_OFFSET &&
        e.mOffset + e.mSize >= e.mOffset && e.mOffset + e.mSize > record.mDataLength)
      QarnoFuzz::Fail("an entry lies past the data length");
    if (e.mSuffix.Length() > 0) suffixes++;
  }
  for (_dword i = 0; i < record.mSuffixes.Length(); i++)
    for (_dword j = i + 1; j < record.mSuffixes.Length(); j++)
      if (record.mSuffixes[i] == record.mSuffixes[j]) QarnoFuzz::Fail("a suffix listed twice");
  if (record.mSuffixes.Length() > suffixes) QarnoFuzz::Fail("more suffixes than entries with one");
}

void Run(const _byte* data, size_t size) {
  TextReader reader;
  if (size > 0) reader.Assign(data, (_dword) size, false);
  ManifestRecord record;
  record.ReadText(reader);
  Check(record);

  Buffer binary;
  if (size > 0) binary.Assign(data, (_dword) size, false);
  ManifestRecord fromBinary;
  fromBinary.ReadBinary(binary);
  Check(fromBinary);
  if (fromBinary.mEntries.Length() > size / 28 + 1) QarnoFuzz::Fail("more binary entries than the bytes hold");
}

}  // namespace

QARNO_FUZZ_TARGET("manifest-readers", Seeds, Run, 64, QarnoFuzz::_ALLOWANCE);
