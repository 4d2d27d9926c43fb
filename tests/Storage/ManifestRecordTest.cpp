// The manifest record's text and binary readers and its text writer.
#include "Storage/StorageTestSupport.h"

#include "Common/TextReader.h"
#include "Platform/File.h"
#include "Storage/ManifestRecord.h"

using namespace QarnoTest;
using Qarno::ManifestRecord;
using Qarno::TextReader;
using Qarno::_dword;

namespace {

// Feeds hand-built text and binary manifests to the readers and compares the entries, suffixes and
// totals with fixed values. Text passes through Fill into a TextReader and on to ReadText; binary
// data goes into a Buffer and on to ReadBinary. Find then looks an entry up by the code made from
// its name, so a lookup succeeds only if the reader stored the entry under that same code. The
// round trips write with WriteText into a file made beforehand, read it back and expect the same
// entries.
void Fill(TextReader& reader, const std::string& bytes) { reader.Assign(bytes.data(), (_dword) bytes.size(), true); }

// Gives null when the record has no entry under that code. The pointer refers to the entry held by
// the record, so use it only while the record lives unchanged. A name of "<" and a code's hex
// digits finds the entry with that code, which the literal-code test relies on.
const ManifestRecord::Entry* Find(const ManifestRecord& record, const wchar_t* name) {
  wchar_t scratch[256];
  auto found = record.mEntries.Find(Qarno::MD5Code::FromName(scratch, name, L""));
  return found.IsValid() ? &found.Value() : nullptr;
}

class Manifest : public StorageTest {};

TEST_F(Manifest, TextLinesGiveVersionFoldersEntriesAndTheDataLength) {
  const std::string digest = "0123456789abcdef0123456789abcdef";
  TextReader reader;
  // A folder line such as "a|[]" puts its name before the entries after it, and "*|[]" goes back
  // to the root, so x.png becomes a\x.png but y.txt stays bare. X.PNG differs from x.png only in
  // case and so counts as its duplicate. A field beginning with # is the offset, and the size then
  // follows it.
  Fill(reader, "head text|$\r\nv3|#\r\na|[]\r\nx.png|" + digest + "|10\r\nX.PNG|" + digest +
                   "|10|gz\r\n*|[]\r\ny.txt|" + digest + "|#100|20\r\n");
  ManifestRecord record;
  record.ReadText(reader);
  EXPECT_EQ(record.mVersion, 3u);
  EXPECT_EQ(std::wstring(record.mHead.GetData()), L"head text");
  EXPECT_EQ(record.mEntries.Length(), 3u) << "duplicates stay";
  // The data length is the end of the entry that lies furthest out, 100 + 20 = 120, and not the
  // sum of the sizes, 10 + 10 + 20 = 40.
  EXPECT_EQ(record.mDataLength, 120u);
  const ManifestRecord::Entry* x = Find(record, L"a\\x.png");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(std::wstring(x->mName.GetData()), L"a\\x.png");
  EXPECT_EQ(x->mSize, 10u);
  EXPECT_EQ(x->mOffset, ManifestRecord::_NO_OFFSET);
  EXPECT_EQ(x->mDigest, Qarno::MD5Code::FromText(L"0123456789abcdef0123456789abcdef"));
  const ManifestRecord::Entry* y = Find(record, L"y.txt");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->mOffset, 100u);
  EXPECT_EQ(y->mSize, 20u);
  // Every distinct suffix of the text in its first order, the empty one too.
  ASSERT_EQ(record.mSuffixes.Length(), 2u);
  EXPECT_EQ(std::wstring(record.mSuffixes[0].GetData()), L"");
  EXPECT_EQ(std::wstring(record.mSuffixes[1].GetData()), L"gz");

  // Written back and read again, the same entries.
  const std::wstring path = Path(L"out.txt");
  EXPECT_FALSE(record.WriteText(path.c_str())) << "the file must exist";
  // The old content is far longer than the new text, so a write that didn't cut the file would
  // leave a tail of z. The search for "zz" below can't be misled by the suffix "gz", which has a
  // single z.
  TempFolder::WriteBytes(path, std::string(2000, 'z'));
  ASSERT_TRUE(record.WriteText(path.c_str()));
  std::string text = TempFolder::ReadBytes(path);
  // The 21 characters are 13 for the head line, 6 for the version line and 2 for the start of the
  // folder line.
  EXPECT_EQ(text.substr(0, 21), "head text|$\r\nv3|#\r\na|");
  EXPECT_NE(text.find("*|[]\r\ny.txt|" + digest + "|#100|20\r\n"), std::string::npos);
  EXPECT_EQ(text.find("zz"), std::string::npos) << "nothing of the old content remains";
  TextReader again;
  Fill(again, text);
  ManifestRecord copy;
  copy.ReadText(again);
  EXPECT_EQ(copy.mEntries.Length(), 3u);
  EXPECT_EQ(copy.mDataLength, 120u);
  EXPECT_EQ(copy.mSuffixes.Length(), 2u);
  EXPECT_EQ(Find(copy, L"y.txt")->mOffset, 100u);

  // Root entries first: no folder line before them.
  ManifestRecord plain;
  TextReader rootFirst;
  // A folder line is due only where the folder changes: none before r.txt, "d|[]" before s.txt and
  // "*|[]" before t.txt, which without it would be read back as d\t.txt.
  Fill(rootFirst, "r.txt|" + digest + "|1\r\nd|[]\r\ns.txt|" + digest + "|2\r\n*|[]\r\nt.txt|" + digest + "|3\r\n");
  plain.ReadText(rootFirst);
  TempFolder::WriteBytes(path, "");
  ASSERT_TRUE(plain.WriteText(path.c_str()));
  EXPECT_EQ(TempFolder::ReadBytes(path), "r.txt|" + digest + "|1\r\nd|[]\r\ns.txt|" + digest + "|2\r\n*|[]\r\nt.txt|" +
                                             digest + "|3\r\n");
}

TEST_F(Manifest, BinaryEntriesStopAtAZeroLengthOrTheEndAndLongTextsStayAligned) {
  std::string m("ZOC1", 4);
  auto u32 = [&](_dword v) { m.append((const char*) &v, 4); };
  // A text is its length in characters, then two bytes for each, which relies on the 2-byte
  // wchar_t of Windows.
  auto text = [&](const std::wstring& t) {
    u32((_dword) t.size());
    m.append((const char*) t.data(), 2 * t.size());
  };
  u32(3), u32(5);
  // Longer than the 1023 characters an entry keeps. The reader still has to step over the other
  // 477, which are 954 bytes, or it would take the digest and the size from the middle of the
  // name.
  const std::wstring longName = std::wstring(1500, L'n');
  text(longName);
  m.append(16, '\1');
  u32(7), u32(0xFFFFFFFF);
  text(L"suffix");
  u32(0);  // ends the list
  text(L"never.txt");
  Qarno::Buffer reader;
  reader.Assign(m.data(), (_dword) m.size(), true);
  ManifestRecord record;
  record.ReadBinary(reader);
  EXPECT_EQ(record.mVersion, 5u);
  ASSERT_EQ(record.mEntries.Length(), 1u);
  const ManifestRecord::Entry& e = record.mEntries.GetHead().Value();
  EXPECT_EQ(e.mName.Length(), 1023u) << "cut";
  EXPECT_EQ(e.mSize, 7u) << "the fields after a long name are read in place";
  EXPECT_EQ(std::wstring(e.mSuffix.GetData()), L"suffix");
  EXPECT_TRUE(ManifestRecord::IsBinary(m.data(), 4));

  TextReader asText;
  Fill(asText, m);
  ManifestRecord viaText;
  viaText.ReadText(asText);
  EXPECT_EQ(viaText.mEntries.Length(), 1u) << "the text reader hands binary data on";

  // The long name spans bytes 16 to 3016 and the last cut is at 3007, so each cut but the empty
  // one at 0 ends inside the name. The bound leaves open whether a partial entry is kept.
  for (size_t cut = 0; cut < m.size(); cut += 97) {
    Qarno::Buffer part;
    part.Assign(m.data(), (_dword) cut, true);
    ManifestRecord r;
    r.ReadBinary(part);
    EXPECT_LE(r.mEntries.Length(), 1u);
  }
  wchar_t scratch[64];
  Qarno::MD5Code code = Qarno::MD5Code::FromName(scratch, L"a.txt", L"");
  ManifestRecord::Entry entry;
  entry.mName = L"a.txt";
  entry.mCode = code;
  record.mEntries.Insert(code, entry);
  // ResolveName turns "<" and a code's text into the name of the entry with that code. A literal
  // that matches no entry, such as "<00", comes back as it was given.
  std::wstring literal = L"<" + std::wstring(code.ToText().GetData());
  EXPECT_EQ(std::wstring(record.ResolveName(literal.c_str()).GetData()), L"a.txt");
  EXPECT_EQ(std::wstring(record.ResolveName(L"<00").GetData()), L"<00");
}

// An entry given by a literal code has no name: written back it keeps its
// code, size, offset and digest, also after entries of a folder.
TEST_F(Manifest, EntriesGivenByALiteralCodeWriteBackAsThatCode) {
  const std::string digest = "0123456789abcdef0123456789abcdef";
  const std::wstring code = L"000000040000000300000002000000aa";
  TextReader reader;
  Fill(reader, "a|[]\r\nx.png|" + digest + "|10\r\n<" + std::string(code.begin(), code.end()) + "|" + digest +
                   "|#7|5\r\n");
  ManifestRecord record;
  record.ReadText(reader);
  ASSERT_EQ(record.mEntries.Length(), 2u);
  const std::wstring path = Path(L"literal.txt");
  TempFolder::WriteBytes(path, "");
  ASSERT_TRUE(record.WriteText(path.c_str()));
  TextReader again;
  Fill(again, TempFolder::ReadBytes(path));
  ManifestRecord copy;
  copy.ReadText(again);
  ASSERT_EQ(copy.mEntries.Length(), 2u) << TempFolder::ReadBytes(path);
  const ManifestRecord::Entry* literal = Find(copy, (L"<" + code).c_str());
  ASSERT_NE(literal, nullptr) << TempFolder::ReadBytes(path);
  EXPECT_EQ(literal->mName.Length(), 0u);
  EXPECT_EQ(literal->mSize, 5u);
  EXPECT_EQ(literal->mOffset, 7u);
  EXPECT_EQ(literal->mDigest, Qarno::MD5Code::FromText(L"0123456789abcdef0123456789abcdef"));
  EXPECT_NE(Find(copy, L"a\\x.png"), nullptr);
}

// The binary form lists only suffixes that are not empty.
TEST_F(Manifest, BinaryEntriesWithoutASuffixListNone) {
  std::string m("ZOC1", 4);
  auto u32 = [&](_dword v) { m.append((const char*) &v, 4); };
  u32(2), u32(1);
  for (const std::wstring name : {L"a.txt", L"b.txt"}) {
    u32((_dword) name.size());
    m.append((const char*) name.data(), 2 * name.size());
    m.append(16, '\2');
    // The final 0 is the length of an empty suffix and doesn't end the list; a zero name length
    // would. This data has no such end mark, so the reader must stop where the bytes run out.
    u32(3), u32(0xFFFFFFFF), u32(0);
  }
  Qarno::Buffer reader;
  reader.Assign(m.data(), (_dword) m.size(), true);
  ManifestRecord record;
  record.ReadBinary(reader);
  EXPECT_EQ(record.mEntries.Length(), 2u);
  EXPECT_EQ(record.mSuffixes.Length(), 0u);
}

}  // namespace
