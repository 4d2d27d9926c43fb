// The engine-wide manifest: loads, entry edits, suffixes, enumeration, and
// a save and load of names the ANSI code page cannot hold.
#include "Storage/StorageTestSupport.h"

#include "Common/TextReader.h"
#include "Storage/ResourceManifest.h"

using namespace QarnoTest;
using Qarno::MD5Code;
using Qarno::ResourceManifest;
using Qarno::TextReader;

namespace {

const std::string _DIGEST = "0123456789abcdef0123456789abcdef";

// The manifest is a fixture member, so it is built before SetUp makes the manager and destroyed
// after TearDown has released it.
class EngineManifest : public StorageTest {
 protected:
  bool LoadText(const std::string& text) {
    TextReader reader;
    reader.Assign(text.data(), (_dword) text.size(), true);
    return mManifest.LoadText(reader);
  }
  ResourceManifest mManifest;
};

// Collects entry names in the order EnumEntries reports them. The callback gets no object of its
// own, so the collector's address travels in user1 and has to fit into a _dword.
struct Seen {
  std::vector<std::wstring> names;
  static void Each(const wchar_t* name, _dword size, _dword offset, const MD5Code* digest, const wchar_t* suffix,
                   _dword user1, _dword user2) {
    (void) size, (void) offset, (void) digest, (void) suffix, (void) user2;
    ((Seen*) user1)->names.push_back(name);
  }
};

TEST_F(EngineManifest, RegistersItselfAndLoadsTextWithVersionAndCost) {
  EXPECT_EQ(Qarno::GetEngine()->mResourceManifest, &mManifest);
  // The line a|[] puts x.png under the folder a, and *|[] goes back to the root for y.txt. The
  // field with # is an offset, and the plain number after it the size.
  ASSERT_TRUE(LoadText("v3|#\r\na|[]\r\nx.png|" + _DIGEST + "|10\r\n*|[]\r\ny.txt|" + _DIGEST + "|#100|20|a:needed\r\n"));
  EXPECT_EQ(std::wstring(mManifest.GetVersionText().GetData()), L"3");
  // y.txt ends at 100 + 20 = 120; x.png has no offset and adds nothing.
  EXPECT_EQ(mManifest.GetDataLength(), 120u);
  EXPECT_EQ(mLog.Count(L"[RM] Load manifest(txt) costs "), 1u);
  _dword size = 0, offset = 0;
  MD5Code digest;
  Qarno::String suffix;
  // Stored as a\x.png: neither letter case nor the kind of slash matters to the lookup.
  ASSERT_TRUE(mManifest.GetEntry(L"A/X.png", size, offset, digest, suffix)) << "looked up by path key";
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(offset, 0xFFFFFFFFu);
  ASSERT_TRUE(mManifest.GetEntry(L"y.txt", size, offset, digest, suffix));
  EXPECT_EQ(offset, 100u);
  EXPECT_EQ(std::wstring(suffix.GetData()), L"a:needed");
  EXPECT_TRUE(mManifest.HasSuffix(L"a:needed"));
  EXPECT_FALSE(mManifest.HasSuffix(L"A:NEEDED")) << "exact";
  // An index past the end of the list gives an empty string.
  EXPECT_EQ(std::wstring(mManifest.GetSuffix(5).GetData()), L"");
  EXPECT_EQ(mManifest.EnumEntries(nullptr, 0, 0), 2u);
  Seen seen;
  EXPECT_EQ(mManifest.EnumEntries(&Seen::Each, (_dword) (uintptr_t) &seen, 0), 2u);
  EXPECT_EQ(seen.names, (std::vector<std::wstring>{L"a\\x.png", L"y.txt"}));

  EXPECT_FALSE(LoadText("no entries here\r\n"));
  EXPECT_EQ(mManifest.GetEntryCount(), 0u) << "every load starts empty";
}

TEST_F(EngineManifest, BinaryLoadNeedsTheMagicAndLeavesTheRecordOtherwise) {
  ASSERT_TRUE(LoadText("x.txt|" + _DIGEST + "|1\r\n"));
  std::string m("ZOC1", 4);
  auto u32 = [&](_dword v) { m.append((const char*) &v, 4); };
  u32(2), u32(7);
  std::wstring name = L"d\\b.bin";
  // The length counts characters, and the text follows as two-byte units without a terminator, so
  // wchar_t must be 16 bits wide here.
  u32((_dword) name.size());
  m.append((const char*) name.data(), 2 * name.size());
  m.append(16, '\2');
  u32(40), u32(8), u32(0);
  u32(0);

  TextReader text;
  text.Assign("plain text", 10, true);
  // Data without the magic is turned down before the entries are cleared, unlike the text load,
  // which drops them even when it fails.
  EXPECT_FALSE(mManifest.LoadBinary(text));
  EXPECT_EQ(mManifest.GetEntryCount(), 1u) << "unchanged";

  TextReader binary;
  binary.Assign(m.data(), (_dword) m.size(), true);
  ASSERT_TRUE(mManifest.LoadBinary(binary));
  EXPECT_EQ(std::wstring(mManifest.GetVersionText().GetData()), L"7");
  EXPECT_EQ(mManifest.GetDataLength(), 48u);
  EXPECT_TRUE(mManifest.HasEntry(L"D\\B.bin"));
  EXPECT_EQ(mLog.Count(L"[RM] Load manifest(bin) costs "), 1u);
}

TEST_F(EngineManifest, SetAndRemoveEntriesAndTheVersionText) {
  ASSERT_TRUE(LoadText("y.txt|" + _DIGEST + "|#100|20\r\n"));
  MD5Code other(1, 2, 3, 4);
  mManifest.SetEntry(L"Y.TXT", 30, 200, other, L"s");
  EXPECT_EQ(mManifest.GetEntryCount(), 1u) << "replaced in place";
  _dword size = 0, offset = 0;
  MD5Code digest;
  Qarno::String suffix;
  ASSERT_TRUE(mManifest.GetEntry(L"y.txt", size, offset, digest, suffix));
  EXPECT_EQ(digest, other);
  EXPECT_EQ(size, 30u);
  // This entry ends at 10000, far past 120, which shows that edits leave the length from the load
  // alone.
  mManifest.SetEntry(L"New\\Z.txt", 5000, 5000, other, L"");
  EXPECT_EQ(mManifest.GetDataLength(), 120u) << "the data length stays";
  EXPECT_TRUE(mManifest.GetSize(L"new\\z.txt", size));
  EXPECT_EQ(size, 5000u);
  EXPECT_EQ(mManifest.GetSuffixCount(), 1u) << "the suffix list stays: the text's empty suffix alone";
  EXPECT_TRUE(mManifest.RemoveEntry(L"y.txt"));
  EXPECT_FALSE(mManifest.RemoveEntry(L"y.txt"));
  // Both leading letters v are dropped, not just the first.
  mManifest.SetVersionText(L"vv12");
  EXPECT_EQ(std::wstring(mManifest.GetVersionText().GetData()), L"12");
  mManifest.Clear();
  EXPECT_EQ(mManifest.GetEntryCount(), 0u);
  EXPECT_EQ(std::wstring(mManifest.GetVersionText().GetData()), L"");
}

TEST_F(EngineManifest, LoadsThroughTheManagerAndSavesNamesOutsideTheCodePage) {
  // A name the ANSI code page cannot hold must come back as it was.
  const std::wstring name = L"\u0436\u4e2d\U0001F600.png";
  mManifest.SetEntry((L"data\\" + name).c_str(), 3, 0, MD5Code(9, 9, 9, 9), L"tag\u00e9");
  mManifest.SetHead(L"head");
  const std::wstring path = Path(L"manifest.txt");
  TempFolder::WriteBytes(path, "");
  ASSERT_TRUE(mManifest.SaveText(path.c_str()));
  std::string bytes = TempFolder::ReadBytes(path);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "UTF-8 behind its mark";

  // Made on the heap so that its destructor can run in the middle of the test. The engine's slot
  // is null afterwards, although mManifest is still alive.
  ResourceManifest* again = new ResourceManifest();
  // The bare name is found because SetUp made the temporary folder the current directory.
  ASSERT_TRUE(again->Load(L"manifest.txt"));
  _dword size = 0, offset = 0;
  MD5Code digest;
  Qarno::String suffix;
  ASSERT_TRUE(again->GetEntry((L"data\\" + name).c_str(), size, offset, digest, suffix));
  EXPECT_EQ(digest, MD5Code(9, 9, 9, 9));
  EXPECT_EQ(std::wstring(suffix.GetData()), L"tag\u00e9");
  EXPECT_EQ(std::wstring(again->GetHead().GetData()), L"head");
  delete again;
  EXPECT_EQ(Qarno::GetEngine()->mResourceManifest, nullptr) << "the destructor clears the slot";

  // Plain names keep the ANSI form.
  ResourceManifest plain;
  plain.SetEntry(L"a.txt", 1, 0, MD5Code(), L"");
  ASSERT_TRUE(plain.SaveText(path.c_str()));
  // The whole file is compared: no mark, no version or head line, offset 0 still written as #0,
  // and no trailing field for the empty suffix.
  EXPECT_EQ(TempFolder::ReadBytes(path), "a.txt|00000000000000000000000000000000|#0|1\r\n");
  EXPECT_FALSE(plain.Load(L"missing.txt"));
}

}  // namespace
