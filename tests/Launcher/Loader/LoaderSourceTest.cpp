// Source, parameters and folder choice of the loader host.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Launcher/Loader/LoaderHost.h"
#include "Platform/FileSystem.h"
#include "Platform/System.h"
#include "Support/TempFolder.h"

using namespace Qarno;

namespace {

// One row for the host test: an address as a user or page might give it, and the bare host
// expected from it, without scheme, port, path or surrounding blanks.
struct HostCase {
  const wchar_t* mAddress;
  const wchar_t* mHost;
};

// Free space per drive letter in MiB; drives not listed have none.
std::map<wchar_t, _qword> sSpace;
// Stands in for the real free space query through LoaderHost::sFreeSpace. Only the first character
// of the drive text is looked up, and case matters, so the map keys are lower case. The result is
// in bytes: 901 staged MiB give 901 * 1048576 = 944766976.
_qword StagedSpace(StringPtr drive) {
  auto it = sSpace.find(drive[0]);
  return it == sSpace.end() ? 0 : it->second * 1048576;
}

// Gives each test its own application name and install folder under the profile. The free space
// hook and the host state are static, so both are put back afterwards or later tests would see
// staged drives.
class LoaderFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    LoaderHost::Reset();
    mProfile = Platform::GetSpecialFolder().GetData();
    // The process id keeps two test programs running at the same time out of each other's folder.
    mApp = L"qarnotest-" + std::to_wstring(::GetCurrentProcessId());
    mRoot = mProfile + L"\\qarno\\" + mApp;
    // A run that ended early may have left an install.inf under the same process id, and that file
    // would steer the folder choice.
    Platform::RemoveDirectoryTree(mRoot.c_str());
    mSaved = LoaderHost::sFreeSpace;
  }
  void TearDown() override {
    LoaderHost::sFreeSpace = mSaved;
    sSpace.clear();
    Platform::RemoveDirectoryTree(mRoot.c_str());
    LoaderHost::Reset();
  }
  std::wstring Info() const { return mRoot + L"\\install.inf"; }
  std::wstring mProfile, mApp, mRoot;
  LoaderHost::FreeSpaceFunc mSaved;
};

}  // namespace

// The scheme is removed only as a prefix. A host that itself begins with "http", such as
// httpcdn.example, must come through whole, with or without a scheme before it. An empty address
// and a bare scheme both give an empty host.
TEST(LoaderSource, HostNameSkipsOnlyTheScheme) {
  const HostCase cases[] = {
      {L"http://game.example.com/lib/loader.lod", L"game.example.com"},
      {L"http://game.example.com:8080/loader.lod", L"game.example.com"},
      {L"  http://127.0.0.1:81/x ", L"127.0.0.1"},
      {L"http://httpcdn.example/loader.lod", L"httpcdn.example"},
      {L"httpcdn.example/loader.lod", L"httpcdn.example"},
      {L"httpcdn.example:99", L"httpcdn.example"},
      {L"10.0.0.7", L"10.0.0.7"},
      {L"", L""},
      {L"http://", L""},
  };
  for (const HostCase& c : cases) {
    EXPECT_STREQ(c.mHost, LoaderHost::GetHostName(c.mAddress).GetData()) << c.mAddress;
  }
}

// A value containing an equal sign replaces the given key: "server=s1=x" is cut at the first sign
// into key "server" and value "s1=x", and the name "ignored" is lost. A value without the sign
// keeps its given key.
TEST(LoaderSource, ParamsSplitAtEqualAndCdnListIsTrimmed) {
  LoaderHost::Reset();
  LoaderHost::SetSource(L"\t\thttp://h/loader.lod\t", L"ABC");
  EXPECT_STREQ(L"http://h/loader.lod", LoaderHost::sHost.mLoaderURL.GetData());
  EXPECT_STREQ(L"ABC", LoaderHost::sHost.mLoaderMD5.GetData());

  LoaderHost::AddParam(L"param1", L"value");
  LoaderHost::AddParam(L"ignored", L"server=s1=x");
  LoaderHost::AddParam(L"", L"cdnip= 127.0.0.2 |\t127.0.0.3:8080");
  LoaderHost::AddParam(L"CDNIP", L"not|a|list");
  const LoaderHost& h = LoaderHost::sHost;
  // All four calls add a parameter. "CDNIP" is stored like any other key, though it does not touch
  // the host list.
  ASSERT_EQ(4u, h.mParamKeys.Length());
  EXPECT_STREQ(L"param1", h.mParamKeys[0].GetData());
  EXPECT_STREQ(L"value", h.mParamValues[0].GetData());
  EXPECT_STREQ(L"server", h.mParamKeys[1].GetData());
  EXPECT_STREQ(L"s1=x", h.mParamValues[1].GetData());
  EXPECT_STREQ(L"cdnip", h.mParamKeys[2].GetData());
  ASSERT_EQ(2u, h.mCdnHosts.Length());  // the key match is exact
  EXPECT_STREQ(L"127.0.0.2", h.mCdnHosts[0].GetData());
  EXPECT_STREQ(L"127.0.0.3:8080", h.mCdnHosts[1].GetData());
  LoaderHost::Reset();
  // The lengths are unsigned, so a sum of 0 shows in one check that the three arrays are empty.
  EXPECT_EQ(0u, h.mParamKeys.Length() + h.mParamValues.Length() + h.mCdnHosts.Length());
  EXPECT_EQ(-1, h.mFocusState);
}

// An install.inf that names an existing folder settles the choice before free space is considered,
// and the file's bytes stay as they were.
TEST_F(LoaderFolder, InstallInfNamingAFolderIsKept) {
  QarnoTest::TempFolder chosen(L"chosen");
  std::wstring text = chosen.Path();
  // The length is in bytes, two for each UTF-16 unit, and leaves out the terminator.
  Platform::WriteFile(Info().c_str(), text.data(), (_dword) text.size() * 2);
  LoaderHost::sFreeSpace = StagedSpace;  // no space anywhere: must not matter
  EXPECT_STREQ(text.c_str(), LoaderHost::ChooseInstallFolder(mApp.c_str(), 900).GetData());
  EXPECT_EQ(std::string((const char*) text.data(), text.size() * 2), QarnoTest::TempFolder::ReadBytes(Info()));
}

// With 900 MiB asked for, a drive needs more than that: c with 901 is taken, c with 900 is not. In
// the second case d is too small as well, and f wins over the roomier g, so the first fitting
// drive counts and not the largest.
TEST_F(LoaderFolder, MissingFolderLeadsToFreeSpaceChoiceAndIsRewritten) {
  std::wstring gone = mProfile + L"\\no-such-folder-qarno";
  Platform::WriteFile(Info().c_str(), gone.data(), (_dword) gone.size() * 2);
  LoaderHost::sFreeSpace = StagedSpace;
  struct {
    std::map<wchar_t, _qword> mSpace;
    std::wstring mExpected;
  } cases[] = {
      {{{L'c', 901}}, mRoot},
      {{{L'c', 900}, {L'd', 100}, {L'f', 5000}, {L'g', 9000}}, L"f:\\qarno\\" + mApp},
      {{{L'c', 1}}, mRoot},  // no drive qualifies: the profile folder
  };
  for (auto& c : cases) {
    sSpace = c.mSpace;
    // Each call replaces the file's text with the folder it chose, so later cases must put the
    // missing folder back to start from the same point. The first case uses the file written
    // before the loop.
    if (&c != &cases[0]) Platform::WriteFile(Info().c_str(), gone.data(), (_dword) gone.size() * 2);
    String folder = LoaderHost::ChooseInstallFolder(mApp.c_str(), 900);
    EXPECT_STREQ(c.mExpected.c_str(), folder.GetData());
    // Rewritten as raw UTF-16LE, no mark, no terminator.
    EXPECT_EQ(std::string((const char*) c.mExpected.data(), c.mExpected.size() * 2),
              QarnoTest::TempFolder::ReadBytes(Info()));
  }
}

// Only the last part of the given path counts: "c:\\somewhere\\" is dropped and the folder is made
// below the usual install root.
TEST_F(LoaderFolder, SetupFolderMakesTheFolderCurrentAndNamesTheLoaderFile) {
  // The current folder belongs to the whole process. It is restored at the end, before the
  // temporary folder is destroyed and TearDown removes the install tree, since Windows does not
  // delete a folder that is current.
  String previous = Platform::GetCurrentDirectory();
  LoaderHost::sFreeSpace = StagedSpace;
  sSpace = {{L'c', 100000}};
  LoaderHost::SetupFolder((L"c:\\somewhere\\" + mApp).c_str(), 10, false);
  EXPECT_TRUE(Platform::DirectoryExists(mRoot.c_str()));
  EXPECT_STREQ((mRoot + L"\\qarno3d.lod").c_str(), LoaderHost::sHost.mLoaderFile.GetData());
  String current = Platform::GetCurrentDirectory();
  EXPECT_EQ(0, current.Compare(mRoot.c_str(), 0));

  // The flag (or an empty name) keeps the current folder.
  QarnoTest::TempFolder here(L"here");
  ::SetCurrentDirectoryW(here.Path().c_str());
  LoaderHost::SetupFolder(mApp.c_str(), 10, true);
  EXPECT_STREQ((here.Path() + L"\\qarno3d.lod").c_str(), LoaderHost::sHost.mLoaderFile.GetData());
  ::SetCurrentDirectoryW(previous.GetData());
}
