/*
 * Holds the name handling and image export common to the archive kinds. SaveImage enumerates the
 * archive's resources, and AddToImage opens each one, reads it decompressed and appends it to the
 * image, which is packed at the end.
 */
#include "Storage/DataArchive.h"

#include "Common/Buffer.h"
#include "Storage/ArchiveImage.h"
#include "Storage/IDataStream.h"
#include "Storage/ResourceManager.h"

namespace Qarno {

namespace {

struct ImageWriter {
  DataArchive* mArchive;
  Buffer* mOut;
  _dword mUsed;
};

bool AddToImage(const wchar_t* name, _dword user1, _dword user2) {
  (void) user2;
  ImageWriter& writer = *(ImageWriter*) user1;
  IDataStream* stream = writer.mArchive->OpenStream(name);
  // True here moves on to the next resource, so one that cannot be opened is left out.
  if (stream == _null) return true;
  Buffer bytes;
  if (stream->ReadAll(bytes, true) && bytes.GetSize() > 0)
    ArchiveImage::AppendRecord(*writer.mOut, writer.mUsed, name, bytes.GetBuffer(), bytes.GetSize());
  ResourceManager::DropStream(stream);
  return true;
}

}  // namespace

DataArchive::DataArchive(Lock* lock, StringPtr name)
    : mLock(lock), mName(name.GetData()), mVersion(0), mReadOnly(0) {
  // "a/b/" becomes "a\b", and "." becomes the empty name.
  mName.Trim(L"\\/ ");
  mName.ReplaceChar(L'/', L'\\');
  if (mName == L".") mName.Assign(StringPtr(), 0);
}

void DataArchive::SaveImage(Buffer& out) {
  // EnumResources and OpenStream may take this same lock again on this thread, so it has to be
  // re-entrant.
  LockOwner owner(mLock);
  out.Release();
  ImageWriter writer = {this, &out, 0};
  EnumResources(&AddToImage, (_dword) (uintptr_t) &writer, 0);
  ArchiveImage::Finish(out, writer.mUsed);
}

}  // namespace Qarno
