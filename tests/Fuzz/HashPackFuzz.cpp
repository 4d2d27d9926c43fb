// Hash packs opened from a file holding the input: alone and writable
// (free chunks listed), and as the writable pack over a fixed base pack
// (tombstones), then every resource the archive lists is opened and read
// whole. The writable pack is then changed, so that allocation and the
// free list meet the damage too: a resource overwritten, one removed, a
// new one written, everything moved out to a memory archive and back; it
// must open again afterwards holding what it answered for. The same
// changes once more with the file cut off after some write (the file
// layer's write seam): it opens again, holding what it answered for.
// Seeds, written through the resource manager: the base pack (three
// resources), a pack over it (a tombstone, an overwritten base resource, a
// new one), a pack of its own with a free chunk between two items, and one
// whose every record is in use (63 items and a free chunk).
#include <map>
#include <string>
#include <vector>

#include "Common/Buffer.h"
#include "Common/MD5.h"
#include "Fuzz/Fuzz.h"
#include "Platform/File.h"
#include "Storage/IDataArchive.h"
#include "Storage/IDataStream.h"
#include "Storage/ResourceManager.h"
#include "Storage/StorageName.h"

using namespace Qarno;

namespace {

ResourceManager* sManager = _null;

ResourceManager* Manager() {
  if (sManager == _null) sManager = new ResourceManager();
  return sManager;
}

bool Put(IDataArchive* pack, const wchar_t* name, const std::string& bytes) {
  return pack->WriteResource(name, bytes.data(), (_dword) bytes.size(),
                             MD5::Calculate(bytes.data(), (_dword) bytes.size()));
}

QarnoFuzz::Corpus Seeds() {
  ResourceManager* manager = Manager();
  const std::wstring base = QarnoFuzz::TempPath(L"base.pak"), top = QarnoFuzz::TempPath(L"top.pak"),
                     alone = QarnoFuzz::TempPath(L"alone.pak"), full = QarnoFuzz::TempPath(L"full.pak");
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
  pack = manager->CreateHashArchive(L"", full.c_str(), 64);
  for (int i = 0; i < 64; i++) Put(pack, (L"r" + std::to_wstring(i)).c_str(), std::string(20 + i, (char) i));
  pack->RemoveResource(L"r10");
  manager->CloseArchive(pack);
  return {QarnoFuzz::ReadTempFile(L"base.pak"), QarnoFuzz::ReadTempFile(L"top.pak"),
          QarnoFuzz::ReadTempFile(L"alone.pak"), QarnoFuzz::ReadTempFile(L"full.pak")};
}

bool Collect(const wchar_t* name, _dword names, _dword) {
  ((std::vector<std::wstring>*) (uintptr_t) names)->push_back(name);
  return true;
}

std::vector<std::wstring> Names(IDataArchive* pack) {
  std::vector<std::wstring> names;
  pack->EnumResources(&Collect, (_dword) (uintptr_t) &names, 0);
  return names;
}

// Every listed resource opens and reads whole, at the size it is listed
// with; their bytes by name.
std::map<std::wstring, std::string> ReadEvery(IDataArchive* pack) {
  std::map<std::wstring, std::string> content;
  for (const std::wstring& name : Names(pack)) {
    _dword size = 0;
    MD5Code digest;
    if (!pack->GetResourceInfo(name.c_str(), size, digest)) QarnoFuzz::Fail("a listed resource has no information");
    IDataStream* stream = pack->OpenStream(name.c_str());
    if (stream == _null) {
      QarnoFuzz::Fail("a listed resource does not open");
      continue;
    }
    Buffer bytes;
    // An empty memory resource has no block, and a stream without one does not read.
    bool blockless = size == 0 && pack->GetType() == IDataArchive::_TYPE_MEMORY;
    if (!stream->ReadAll(bytes, false) ? !blockless : size > 0 && bytes.GetSize() != size)
      QarnoFuzz::Fail("a listed resource does not read whole");
    else
      content[name] = std::string((const char*) bytes.GetBuffer(), bytes.GetBuffer() != _null ? bytes.GetSize() : 0);
    sManager->ReleaseStream(stream);
  }
  return content;
}

const std::wstring sNewName = L"fuzz\\new.bin";

// The name a pack lists a resource by: its code.
std::wstring Listed(const std::wstring& name) {
  wchar_t scratch[StorageName::_MAX_NAME];
  String text = MD5Code::FromName(scratch, name.c_str(), L"").ToText();
  return L"<" + std::wstring(text.GetData());
}
const std::string sNewBytes(77, 'n'), sOverBytes(150, 'o');

// An overwrite of the first listed resource, a removal of the second, a
// new resource; what each answered is what the pack must hold, now and
// after reopening (a failed change leaves the resource as it was). By name:
// the bytes expected, or no entry for a resource that must be absent.
std::map<std::wstring, std::string> Change3(IDataArchive* pack, const std::map<std::wstring, std::string>& content) {
  std::map<std::wstring, std::string> expected = content;
  auto it = content.begin();
  if (it != content.end()) {
    if (Put(pack, it->first.c_str(), sOverBytes)) expected[it->first] = sOverBytes;
    ++it;
  }
  if (it != content.end() && pack->RemoveResource(it->first.c_str())) expected.erase(it->first);
  if (content.find(Listed(sNewName)) == content.end() && Put(pack, sNewName.c_str(), sNewBytes))
    expected[Listed(sNewName)] = sNewBytes;
  return expected;
}

// The write seam: everything after so many writes and truncations fails.
int sWritesLeft = -1;
bool sCutOff = false;
bool CutOff(_qword, _dword) {
  if (sCutOff || (sWritesLeft >= 0 && sWritesLeft-- == 0)) sCutOff = true;
  return sCutOff;
}

void Run(const _byte* data, size_t size) {
  const std::wstring path = QarnoFuzz::WriteTempFile(L"input.pak", data, size);
  const std::wstring base = QarnoFuzz::TempPath(L"base.pak");
  IDataArchive* pack = sManager->OpenHashArchive(L"", path.c_str(), true, 0, 0);
  if (pack == _null) return;  // refused over the base as well: the same checks
  const std::map<std::wstring, std::string> content = ReadEvery(pack);

  // Changed, moved out and back: whatever the pack answered holds after reopening.
  const std::map<std::wstring, std::string> expected = Change3(pack, content);
  if (ReadEvery(pack) != expected) QarnoFuzz::Fail("the pack holds other than it answered");
  IDataArchive* memory = sManager->CreateMemArchive(L"", L"");
  std::map<std::wstring, std::string> before = ReadEvery(pack);
  sManager->MoveArchive(pack, memory);
  std::map<std::wstring, std::string> out = ReadEvery(memory);
  sManager->MoveArchive(memory, pack);
  std::map<std::wstring, std::string> kept = ReadEvery(pack), left = ReadEvery(memory);
  for (auto& [name, bytes] : before) {
    auto inPack = kept.find(name), inMemory = left.find(name);
    bool here = inPack != kept.end() && inPack->second == bytes, there = inMemory != left.end() && inMemory->second == bytes;
    if (!here && !there) QarnoFuzz::Fail("a move lost a resource");
  }
  (void) out;
  sManager->CloseArchive(memory);
  sManager->CloseArchive(pack);
  pack = sManager->OpenHashArchive(L"", path.c_str(), true, 0, 0);
  if (pack == _null) {
    QarnoFuzz::Fail("the changed pack does not open");
  } else {
    if (ReadEvery(pack) != kept) QarnoFuzz::Fail("the changed pack reads otherwise after reopening");
    sManager->CloseArchive(pack);
  }

  // The same changes, cut off after some write.
  QarnoFuzz::WriteTempFile(L"input.pak", data, size);
  pack = sManager->OpenHashArchive(L"", path.c_str(), true, 0, 0);
  if (pack != _null) {
    sWritesLeft = (int) (MD5::Calculate(data, (_dword) size).mCode[0] % 9);
    sCutOff = false;
    File::SetWriteFault(&CutOff);
    const std::map<std::wstring, std::string> answered = Change3(pack, content);
    sManager->CloseArchive(pack);
    File::SetWriteFault(_null);
    pack = sManager->OpenHashArchive(L"", path.c_str(), true, 0, 0);
    if (pack == _null) {
      QarnoFuzz::Fail("the cut-off pack does not open");
    } else {
      if (ReadEvery(pack) != answered) QarnoFuzz::Fail("the cut-off pack holds other than it answered");
      sManager->CloseArchive(pack);
    }
  }

  // The input again, over the base pack.
  QarnoFuzz::WriteTempFile(L"input.pak", data, size);
  pack = sManager->OpenHashArchive(L"", path.c_str(), base.c_str(), 0, 0, 0, 0);
  if (pack != _null) ReadEvery(pack);
  sManager->CloseArchive(pack);
}

}  // namespace

QARNO_FUZZ_TARGET("hash-pack", Seeds, Run, 4, QarnoFuzz::_ALLOWANCE);
