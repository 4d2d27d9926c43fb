// The script manager loads its files through a real resource manager:
// from a packed script in a hash pack (decompressed), from a keyed memory
// archive, and a missing file is reported by the manager with its stack.
#include "Storage/StorageTestSupport.h"

#include "Common/Compression.h"
#include "Common/Variable.h"
#include "Script/LuaScriptManager.h"

using namespace QarnoTest;
using Qarno::Buffer;
using Qarno::Variable;

namespace {

class ScriptLoading : public StorageTest {};

TEST_F(ScriptLoading, ScriptFilesComeThroughTheResourceManagersArchives) {
  Qarno::LuaScriptManager* scripts = new Qarno::LuaScriptManager();
  Qarno::IDataArchive* pack = mManager->CreateHashArchive(L"", Path(L"scripts.pak").c_str(), 64);
  Buffer packed;
  const char source[] = "local t = {} for i = 1, 40 do t[i] = 'from the pack' end return t[40]";
  packed.Assign(source, sizeof source - 1, true);
  ASSERT_TRUE(Qarno::Compression::Compress(packed, true));
  ASSERT_TRUE(pack->WriteResource(L"boot.lua", packed.GetBuffer(), packed.GetSize(), Qarno::MD5Code()));
  TempFolder::WriteBytes(Path(L"boot.lua"), "return 'from the file'");

  Variable answer = scripts->RunFile(L"boot.lua", 1);
  EXPECT_EQ(std::wstring(answer.GetString().GetData()), L"from the pack");

  Qarno::IDataArchive* mem = mManager->CreateMemArchive(L"", L"lua");
  const char other[] = "return 'from memory'";
  ASSERT_TRUE(mem->WriteResource(L"ui", other, sizeof other - 1, Qarno::MD5Code()));
  EXPECT_EQ(std::wstring(scripts->RunFile(L"UI.lua", 1).GetString().GetData()), L"from memory");

  mManager->PushLoadStack(L"boot.lua");
  EXPECT_EQ(scripts->CompileFile(L"missing.lua"), 0);
  EXPECT_EQ(mLog.Count(L"[RM] Load resource failed : missing.lua", 2), 1u);
  EXPECT_EQ(mLog.Count(L"[RM] Load Stack : [0] boot.lua", 2), 1u);
  mManager->PopLoadStack();
  scripts->Release();
  EXPECT_EQ(mManager->GetStreamCount(), 0u) << "every stream went back";
}

}  // namespace
