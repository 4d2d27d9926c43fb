// `setLoader` and `startLoader` from real scripts: the loader file written
// from an embedded resource (decoded or raw), when it is rewritten, the
// local-loader path, the launch mode and the loader parameters.
#include <gtest/gtest.h>

#include <string>

#include "LauncherScriptSupport.h"
#include "Platform/FileSystem.h"
#include "Support/TempFolder.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

class LoaderScript : public LauncherScriptTest {
 public:
  void SetUp() override {
    LauncherScriptTest::SetUp();
    mPrevious = Platform::PushCurrentDirectory(mFolder.Path().c_str());
    mPlain = FileBytes(ProgramFolder() + L"\\skin\\loader.bin");
    mBlock = FileBytes(ProgramFolder() + L"\\skin\\loader.block");
    ASSERT_GT(mPlain.size(), 0u);
  }
  void TearDown() override {
    Platform::PushCurrentDirectory(mPrevious);
    LauncherScriptTest::TearDown();
  }
  void SetLoader(const wchar_t* resource, bool useIt) {
    SetGlobal("resource", resource);
    Variable flag(StringPtr(), Variable::_TYPE_BOOL);
    flag.GetValue().mBool = useIt;
    SetGlobal("useIt", flag);
    Run(L"set_loader.lua");
  }

  TempFolder mFolder{L"loader"};
  String mPrevious;
  std::string mPlain, mBlock;
};

TEST_F(LoaderScript, SetLoaderDecodesOnceAndRewritesOnlyWhenUsed) {
  const std::wstring target = mFolder / L"data\\packed.lod";
  // Not used: written once (decoded), then left alone.
  SetLoader(L"packed.lod", false);
  EXPECT_EQ(FileBytes(target), mPlain);
  EXPECT_EQ(mApp->mLocalLoader.Length(), 0u);
  TempFolder::WriteBytes(target, "changed");
  SetLoader(L"packed.lod", false);
  EXPECT_EQ(FileBytes(target), "changed");
  // Used: rewritten, and it becomes the local loader.
  SetLoader(L"PACKED.LOD", true);
  EXPECT_EQ(FileBytes(target), mPlain);
  EXPECT_EQ(std::wstring(mApp->mLocalLoader.GetData()), mFolder.Path() + L"\\data\\PACKED.LOD");
  EXPECT_EQ(mApp->mLaunchMode, 0);
}

TEST_F(LoaderScript, SetLoaderWithoutAResourceOrAWritableTargetDoesNothingElse) {
  SetLoader(L"", true);
  SetLoader(L"MISSING.LOD", true);
  EXPECT_FALSE(TempFolder::Exists(mFolder / L"data\\MISSING.LOD"));
  EXPECT_EQ(mApp->mLocalLoader.Length(), 0u);
  // A folder in the target's place: the write fails and is logged.
  ::CreateDirectoryW((mFolder / L"data").c_str(), nullptr);
  ::CreateDirectoryW((mFolder / L"data\\LOADER.LOD").c_str(), nullptr);
  SetLoader(L"LOADER.LOD", true);
  EXPECT_EQ(mLog.Count(L"[MC] Failed to create loader file " + mFolder.Path() + L"\\data\\LOADER.LOD"), 1u);
  EXPECT_EQ(mApp->mLocalLoader.Length(), 0u);
}

TEST_F(LoaderScript, StartLoaderWritesTheResourceRawAndKeepsTheParameters) {
  mApp->mUseCurrentPath = true;
  SetGlobal("resource", L"PACKED.LOD");
  Run(L"start_loader.lua");
  EXPECT_EQ(mApp->mLaunchMode, 2);
  // Not decoded: the loader host decodes it when it loads it.
  EXPECT_EQ(FileBytes(mFolder / L"PACKED.LOD"), mBlock);
  EXPECT_EQ(std::wstring(mApp->mLocalLoader.GetData()), mFolder / L"PACKED.LOD");
  ASSERT_EQ(mApp->mLoaderParams.Length(), 3u);
  EXPECT_TRUE(mApp->mLoaderParams[0] == L"server=s1");
  EXPECT_TRUE(mApp->mLoaderParams[1] == L"user=player one");
  EXPECT_TRUE(mApp->mLoaderParams[2] == L"last=9");

  // A resource that does not load still names the local loader.
  SetGlobal("resource", L"MISSING.LOD");
  Run(L"start_loader.lua");
  EXPECT_EQ(std::wstring(mApp->mLocalLoader.GetData()), mFolder / L"MISSING.LOD");
  EXPECT_FALSE(TempFolder::Exists(mFolder / L"MISSING.LOD"));
}

TEST_F(LoaderScript, StartLoaderWithAnEmptyNameChangesNothing) {
  SetGlobal("resource", L"");
  Run(L"start_loader.lua");
  EXPECT_EQ(mApp->mLaunchMode, 0);
  EXPECT_EQ(mApp->mLocalLoader.Length(), 0u);
  EXPECT_EQ(mApp->mLoaderParams.Length(), 0u);
}

}  // namespace
