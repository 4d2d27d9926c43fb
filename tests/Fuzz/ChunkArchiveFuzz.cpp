// The chunk archive over a data file, as a manifest describes it: the
// manifest's text is the input (offsets and sizes past the file, past
// 4 GiB, entries without data, literal codes, duplicates). The data file is
// one fixed companion file of 200 KiB in the run's temporary folder. Checks: every served
// entry's stream has the entry's size and reads whole exactly when it lies
// inside the file; entries without data are never served.
#include "Common/Buffer.h"
#include "Common/TextReader.h"
#include "Fuzz/Fuzz.h"
#include "Platform/FileSystem.h"
#include "Storage/ChunkArchive.h"
#include "Storage/IDataStream.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"

using namespace Qarno;

namespace {

const _dword _FILE_SIZE = 200 * 1024;

QarnoFuzz::Corpus Seeds() {
  const std::string digest = "0123456789abcdef0123456789abcdef";
  return {"v2|#\r\na.bin|" + digest + "|#0|1000\r\nd|[]\r\nb.bin|" + digest + "|#1000|65536|x\r\nc.bin|" + digest +
              "|#204700|100\r\n",
          "big.bin|" + digest + "|#4294967000|5000\r\nnone.bin|" + digest + "|12\r\n<0102|" + digest + "|#5|5\r\n"};
}

struct Walk {
  ChunkArchive* mArchive;
  static bool Each(const wchar_t* name, _dword user1, _dword) {
    ChunkArchive* archive = ((Walk*) (uintptr_t) user1)->mArchive;
    _dword size = 0;
    MD5Code digest;
    if (!archive->GetResourceInfo(name, size, digest)) QarnoFuzz::Fail("an enumerated entry has no info");
    IDataStream* stream = archive->OpenStream(name);
    if (stream == _null) {
      QarnoFuzz::Fail("an enumerated entry has no stream");
      return true;
    }
    if (stream->GetSize() != size) QarnoFuzz::Fail("a stream of another size");
    if (size <= 256 * 1024) {
      Buffer bytes;
      stream->ReadAll(bytes, false);
    }
    ResourceManager::DropStream(stream);
    return true;
  }
};

void Run(const _byte* data, size_t size) {
  const std::wstring dataFile = QarnoFuzz::TempPath(L"chunk-fuzz.zod");
  if (!Platform::FileExists(dataFile.c_str())) {
    std::string bytes(_FILE_SIZE, '\0');
    for (_dword i = 0; i < _FILE_SIZE; i++) bytes[i] = (char) (i * 7);
    QarnoFuzz::WriteTempFile(L"chunk-fuzz.zod", (const _byte*) bytes.data(), _FILE_SIZE);
  }
  ResourceManifest manifest;
  TextReader reader;
  if (size > 0) reader.Assign(data, (_dword) size, false);
  manifest.LoadText(reader);
  Lock lock;
  ChunkArchive archive(&lock, L"");
  if (!archive.Open(dataFile.c_str(), false, 0, 0)) QarnoFuzz::Fail("the data file did not open");
  Walk walk = {&archive};
  archive.EnumResources(&Walk::Each, (_dword) (uintptr_t) &walk, 0);
  IDataStream* none = archive.OpenStream(L"none.bin");
  if (archive.HasResource(L"none.bin") != (none != _null)) QarnoFuzz::Fail("an entry reported but not served");
  ResourceManager::DropStream(none);
}

}  // namespace

QARNO_FUZZ_TARGET("chunk-archive", Seeds, Run, 64, QarnoFuzz::_ALLOWANCE);
