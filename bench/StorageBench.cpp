// The storage layer against plain files, in one run on the same bytes:
//   2,000 resources of 4-256 KiB written into and read back from one hash
//   pack (through the resource manager), from 2,000 plain files, and from
//   one plain file with a seek table (Win32 calls directly);
//   100,000 name lookups through the manager (a memory archive holding the
//   names) against a std::unordered_map<std::wstring, ...> of the same names.
// Prints "<name> <value>" lines for run-bench.sh. Argument: a work folder.
#include <windows.h>
#include <stdio.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "BenchTimer.h"
#include "Common/Buffer.h"
#include "Common/MD5.h"
#include "Common/StringFormatter.h"
#include "Platform/FileSystem.h"
#include "Storage/IDataArchive.h"
#include "Storage/IDataStream.h"
#include "Storage/ResourceManager.h"

using namespace Qarno;

namespace {

const int _RESOURCES = 2000;
const int _NAMES = 100000;

struct Item {
  std::wstring name;
  _dword size;
  _dword offset;  // in the one plain file
};

bool WritePlain(const std::wstring& path, const void* data, DWORD size) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = ::WriteFile(h, data, size, &put, nullptr) && put == size;
  ::CloseHandle(h);
  return ok;
}

// Every peer read lands in a fresh block, as ReadAll hands one out.
bool ReadPlain(const std::wstring& path, std::vector<char>& out) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD size = ::GetFileSize(h, nullptr), got = 0;
  std::vector<char>(size).swap(out);
  bool ok = ::ReadFile(h, out.data(), size, &got, nullptr) && got == size;
  ::CloseHandle(h);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::wstring folder(argv[1], argv[1] + strlen(argv[1]));
  Platform::RemoveDirectoryTree(folder.c_str());
  Platform::CreateDirectoryTree((folder + L"\\files").c_str());

  // The resources: sizes spread over 4-256 KiB, bytes from one pattern.
  std::vector<Item> items;
  std::vector<char> bytes(256 * 1024);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char) ((i * 2654435761u) >> 13);
  _dword seed = 12345, total = 0;
  for (int i = 0; i < _RESOURCES; i++) {
    seed = seed * 214013u + 2531011u;
    _dword size = 4096 + (seed >> 8) % (252 * 1024 + 1);
    wchar_t name[64];
    swprintf(name, 64, L"res%04d.bin", i);
    items.push_back(Item{name, size, total});
    total += size;
  }
  printf("storage_bytes %u\n", total);

  ResourceManager* manager = new ResourceManager();
  BenchTimer timer;
  IDataArchive* pack = manager->CreateHashArchive(L"", (folder + L"\\bench.pak").c_str(), 4096);
  if (pack == nullptr) return 3;
  for (const Item& item : items)
    if (!manager->WriteResource(item.name.c_str(), bytes.data(), item.size, MD5Code())) return 4;
  manager->CloseArchive(pack);
  double packWrite = timer.Seconds();

  timer.Start();
  for (const Item& item : items)
    if (!WritePlain(folder + L"\\files\\" + item.name, bytes.data(), item.size)) return 5;
  double filesWrite = timer.Seconds();

  timer.Start();
  {
    HANDLE h = ::CreateFileW((folder + L"\\one.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put;
    for (const Item& item : items)
      if (!::WriteFile(h, bytes.data(), item.size, &put, nullptr) || put != item.size) return 6;
    ::CloseHandle(h);
  }
  double oneWrite = timer.Seconds();

  // Reads: best of three passes each, interleaved.
  double packRead = 1e9, filesRead = 1e9, oneRead = 1e9;
  pack = manager->OpenHashArchive(L"", (folder + L"\\bench.pak").c_str(), false, 0, 0);
  if (pack == nullptr) return 7;
  for (int pass = 0; pass < 3; pass++) {
    unsigned long long sum = 0;
    timer.Start();
    for (const Item& item : items) {
      IDataStream* stream = manager->OpenStream(item.name.c_str());
      Buffer out;
      if (stream == nullptr || !stream->ReadAll(out, false) || out.GetSize() != item.size) return 8;
      sum += out.GetBuffer()[item.size - 1];
      manager->ReleaseStream(stream);
    }
    packRead = std::min(packRead, timer.Seconds());

    timer.Start();
    std::vector<char> out;
    for (const Item& item : items) {
      if (!ReadPlain(folder + L"\\files\\" + item.name, out) || out.size() != item.size) return 9;
      sum += (unsigned char) out[item.size - 1];
    }
    filesRead = std::min(filesRead, timer.Seconds());

    timer.Start();
    HANDLE h = ::CreateFileW((folder + L"\\one.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    for (const Item& item : items) {
      std::vector<char>(item.size).swap(out);
      DWORD got;
      LARGE_INTEGER at;
      at.QuadPart = item.offset;
      if (!::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !::ReadFile(h, out.data(), item.size, &got, nullptr) ||
          got != item.size)
        return 10;
      sum += (unsigned char) out[item.size - 1];
    }
    ::CloseHandle(h);
    oneRead = std::min(oneRead, timer.Seconds());
    if (sum == 1) printf("#");
  }
  manager->CloseArchive(pack);

  // Lookups: 100,000 names in a memory archive through the manager.
  IDataArchive* names = manager->CreateMemArchive(L"", L"");
  std::vector<String> keys;
  std::unordered_map<std::wstring, int> map;
  for (int i = 0; i < _NAMES; i++) {
    keys.push_back(StringFormatter::FormatString(L"data\\pack%d\\item%08x.res", i % 97, i * 2654435761u));
    names->WriteResource(keys.back(), nullptr, 0, MD5Code());
    map.emplace(keys.back().GetData(), i);
  }
  double managerLookup = 1e9, mapLookup = 1e9;
  long found = 0;
  for (int pass = 0; pass < 3; pass++) {
    timer.Start();
    for (int i = 0; i < _NAMES; i++) found += manager->HasResource(keys[i]);
    managerLookup = std::min(managerLookup, timer.Seconds());
    timer.Start();
    for (int i = 0; i < _NAMES; i++) found += map.find(keys[i].GetData()) != map.end();
    mapLookup = std::min(mapLookup, timer.Seconds());
  }
  if (found != 6L * _NAMES) return 11;
  manager->Release();
  Platform::RemoveDirectoryTree(folder.c_str());

  printf("pack_write_seconds %.6f\nfiles_write_seconds %.6f\none_write_seconds %.6f\n", packWrite, filesWrite, oneWrite);
  printf("pack_read_seconds %.6f\nfiles_read_seconds %.6f\none_read_seconds %.6f\n", packRead, filesRead, oneRead);
  printf("manager_lookup_seconds %.6f\nmap_lookup_seconds %.6f\n", managerLookup, mapLookup);
  return 0;
}
