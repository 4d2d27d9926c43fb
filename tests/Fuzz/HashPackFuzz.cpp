// Hash packs opened from a file holding the input: alone and writable
// (free chunks listed), and as the writable pack over a fixed base pack
// (tombstones), then every resource the archive lists is opened and read
// whole. Seeds, written through the resource manager: the base pack (three
// resources), a pack over it (a tombstone, an overwritten base resource, a
// new one) and a pack of its own with a free chunk between two items.
#include <vector>

#include "Common/Buffer.h"
#include "Common/MD5.h"
#include "Fuzz/Fuzz.h"
#include "Storage/IDataArchive.h"
#include "Storage/IDataStream.h"
#include "Storage/ResourceManager.h"

using namespace Qarno;

namespace {

ResourceManager* sManager = _null;

ResourceManager* Manager() {
  if (sManager == _null) sManager = new ResourceManager();
  return sManager;
}

void Put(IDataArchive* pack, const wchar_t* name, const std::string& bytes) {
  pack->WriteResource(name, bytes.data(), (_dword) bytes.size(), MD5::Calculate(bytes.data(), (_dword) bytes.size()));
}

QarnoFuzz::Corpus Seeds() {
  ResourceManager* manager = Manager();
  const std::wstring base = QarnoFuzz::TempPath(L"base.pak"), top = QarnoFuzz::TempPath(L"top.pak"),
                     alone = QarnoFuzz::TempPath(L"alone.pak");
  IDataArchive* pack = manager->CreateHashArchive(L"", base.c_str(), 64);
  Put(pack, L"art\\a.png", std::string(300, 'a'));
  Put(pack, L"b.txt", "base text");
  Put(pack, L"c", "");
  manager->CloseArchive(pack);
  pack = manager->CreateHashArchive(L"", top.c_str(), base.c_str(), 64, 0, 0);
  pack->RemoveResource(L"b.txt");
  Put(pack, L"art\\a.png", std::string(120, 'A'));
  Put(pack, L"d\\new.bin", std::string(40, '\x7F'));
  manager->CloseArchive(pack);
  pack = manager->CreateHashArchive(L"", alone.c_str(), 64);
  Put(pack, L"one", std::string(200, '1'));
  Put(pack, L"two", std::string(100, '2'));
  Put(pack, L"three", std::string(50, '3'));
  pack->RemoveResource(L"two");
  manager->CloseArchive(pack);
  return {QarnoFuzz::ReadTempFile(L"base.pak"), QarnoFuzz::ReadTempFile(L"top.pak"),
          QarnoFuzz::ReadTempFile(L"alone.pak")};
}

bool Collect(const wchar_t* name, _dword names, _dword) {
  ((std::vector<std::wstring>*) (uintptr_t) names)->push_back(name);
  return true;
}

// Every listed resource opens and reads whole, at the size it is listed with.
void ReadEvery(IDataArchive* pack) {
  std::vector<std::wstring> names;
  pack->EnumResources(&Collect, (_dword) (uintptr_t) &names, 0);
  for (const std::wstring& name : names) {
    _dword size = 0;
    MD5Code digest;
    if (!pack->GetResourceInfo(name.c_str(), size, digest)) QarnoFuzz::Fail("a listed resource has no information");
    IDataStream* stream = pack->OpenStream(name.c_str());
    if (stream == _null) {
      QarnoFuzz::Fail("a listed resource does not open");
      continue;
    }
    Buffer bytes;
    if (!stream->ReadAll(bytes, false) || (size > 0 && bytes.GetSize() != size))
      QarnoFuzz::Fail("a listed resource does not read whole");
    sManager->ReleaseStream(stream);
  }
}

void Run(const _byte* data, size_t size) {
  const std::wstring path = QarnoFuzz::WriteTempFile(L"input.pak", data, size);
  const std::wstring base = QarnoFuzz::TempPath(L"base.pak");
  IDataArchive* pack = sManager->OpenHashArchive(L"", path.c_str(), true, 0, 0);
  if (pack == _null) return;  // refused over the base as well: the same checks
  ReadEvery(pack);
  sManager->CloseArchive(pack);
  // The open changed only the reserved bytes, which no check reads.
  pack = sManager->OpenHashArchive(L"", path.c_str(), base.c_str(), 0, 0, 0, 0);
  if (pack != _null) ReadEvery(pack);
  sManager->CloseArchive(pack);
}

}  // namespace

QARNO_FUZZ_TARGET("hash-pack", Seeds, Run, 4, QarnoFuzz::_ALLOWANCE);
