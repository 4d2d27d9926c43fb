// The zip archive's walk of local headers, from memory: stored and deflate
// members, the extension key, CRC checks, sizes bounded before allocating.
// Seeds: zips laid out here with zlib (raw deflate) in the layout zip
// writers use, with a central directory record after the members. Checks:
// an archive that opens holds no more members than the bytes can have
// headers for, and each member's bytes match its recorded size.
#include <zlib.h>

#include "Fuzz/Fuzz.h"
#include "Storage/IDataStream.h"
#include "Storage/ResourceManager.h"
#include "Storage/ZipArchive.h"

using namespace Qarno;

namespace {

void U16(std::string& out, _dword v) { out += (char) (v & 0xFF), out += (char) (v >> 8); }
void U32(std::string& out, _dword v) { U16(out, v & 0xFFFF), U16(out, v >> 16); }

void Member(std::string& zip, const std::string& name, const std::string& bytes, bool deflated) {
  std::string packed = bytes;
  if (deflated) {
    z_stream s = {};
    deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    packed.resize(deflateBound(&s, (uLong) bytes.size()));
    s.next_in = (Bytef*) bytes.data();
    s.avail_in = (uInt) bytes.size();
    s.next_out = (Bytef*) &packed[0];
    s.avail_out = (uInt) packed.size();
    deflate(&s, Z_FINISH);
    packed.resize(s.total_out);
    deflateEnd(&s);
  }
  U32(zip, 0x04034B50), U16(zip, 20), U16(zip, 0), U16(zip, deflated ? 8 : 0), U32(zip, 0);
  U32(zip, (_dword) crc32(0, (const Bytef*) bytes.data(), (uInt) bytes.size()));
  U32(zip, (_dword) packed.size()), U32(zip, (_dword) bytes.size());
  U16(zip, (_dword) name.size()), U16(zip, 0);
  zip += name + packed;
}

std::string Zip(bool deflated) {
  std::string zip;
  Member(zip, "a.lua", std::string(300, 'a') + "print(1)", deflated);
  Member(zip, "ui/b.png", std::string("\x89PNG") + std::string(500, '\x07'), !deflated);
  Member(zip, "dir/", "", false);
  U32(zip, 0x02014B50);
  zip.append(42, '\0');
  return zip;
}

QarnoFuzz::Corpus Seeds() { return {Zip(true), Zip(false)}; }

struct Counted {
  ZipArchive* mArchive;
  static bool Each(const wchar_t* name, _dword user1, _dword) {
    ZipArchive* zip = ((Counted*) (uintptr_t) user1)->mArchive;
    _dword size = 0;
    MD5Code digest;
    if (!zip->GetResourceInfo(name, size, digest)) QarnoFuzz::Fail("an enumerated member cannot be found");
    IDataStream* stream = zip->OpenStream(name);
    if (stream == _null || stream->GetSize() != size) QarnoFuzz::Fail("a member's stream has another size");
    ResourceManager::DropStream(stream);
    return true;
  }
};

void Run(const _byte* data, size_t size) {
  for (int keyed = 0; keyed < 2; keyed++) {
    Lock lock;
    ZipArchive zip(&lock, L"", keyed ? L"lua" : L"");
    zip.Open(data, (_dword) size);
    Counted counted = {&zip};
    _dword members = zip.EnumResources(&Counted::Each, (_dword) (uintptr_t) &counted, 0);
    if (members > size / 30) QarnoFuzz::Fail("more members than the bytes hold headers for");
  }
}

}  // namespace

// A deflate member may expand about 1032 times.
QARNO_FUZZ_TARGET("zip-archive", Seeds, Run, 1100, QarnoFuzz::_ALLOWANCE);
