// Archive images: the record walk (ArchiveImage::Read) and a memory
// archive loading the image. Seeds: the image a memory archive saves
// (LZMA), the same records before packing (what the walk reads after
// unpacking) and one record of an empty name and no data.
#include <string.h>

#include <vector>

#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/MD5.h"
#include "Fuzz/Fuzz.h"
#include "Storage/ArchiveImage.h"
#include "Storage/MemArchive.h"

using namespace Qarno;

namespace {

std::string Bytes(const Buffer& buffer, _dword size) {
  return size == 0 ? std::string() : std::string((const char*) buffer.GetBuffer(), size);
}

QarnoFuzz::Corpus Seeds() {
  static const struct {
    const wchar_t* mName;
    const char* mData;
  } _RECORDS[] = {{L"ui\\skin.xml", "<skin name='blue'/>"}, {L"Sound\\click.wav", "RIFF....WAVE"}, {L"empty", ""}};
  Lock lock;
  MemArchive archive(&lock, L"", L"");
  Buffer plain;
  _dword used = 0;
  for (const auto& r : _RECORDS) {
    _dword size = (_dword) strlen(r.mData);
    archive.WriteResource(r.mName, r.mData, size, MD5::Calculate(r.mData, size));
    ArchiveImage::AppendRecord(plain, used, r.mName, r.mData, size);
  }
  Buffer image, one;
  archive.SaveImage(image);
  _dword oneUsed = 0;
  ArchiveImage::AppendRecord(one, oneUsed, L"", _null, 0);
  return {Bytes(image, image.GetSize()), Bytes(plain, used), Bytes(one, oneUsed)};
}

struct Walk {
  const _byte* mBegin;
  const _byte* mEnd;
  bool mPlain;
  std::vector<std::wstring> mNames;
};

bool Record(void* context, StringPtr name, const void* data, _dword size) {
  Walk& walk = *(Walk*) context;
  const _byte* at = (const _byte*) data;
  if (walk.mPlain && size > 0 && (at < walk.mBegin || size > (_dword) (walk.mEnd - at)))
    QarnoFuzz::Fail("a record's data lie outside the image");
  walk.mNames.push_back(std::wstring(name.GetData(), name.Length()));
  return true;
}

void Run(const _byte* data, size_t size) {
  Walk walk = {data, data + size, !Compression::IsCompressed(data, (_dword) size), {}};
  ArchiveImage::Read(data, (_dword) size, &Record, &walk);
  Lock lock;
  MemArchive archive(&lock, L"", L"dat");
  if (!archive.LoadImage(data, (_dword) size)) return;
  for (const std::wstring& name : walk.mNames)
    if (!archive.HasResource(name.c_str())) QarnoFuzz::Fail("a loaded record is not in the archive");
}

}  // namespace

// An LZMA image may claim what its packed bytes can expand to, with the
// probability table of up to 6 MiB the properties may ask for.
QARNO_FUZZ_TARGET("archive-image", Seeds, Run, 16384, (7 << 20) + QarnoFuzz::_ALLOWANCE);
