// Qarno::CopyDownloader - a downloader that reads from the local disk. Its
// source is a data file (byte ranges read at their place, plus the base
// offset of a "?<offset>" tail) or a folder (whole resources read from the
// file of that folder named by the resource's key; ranges refused). Owns
// the data file handle, which only its worker uses.
#pragma once

#include "Platform/File.h"
#include "Storage/Downloader.h"

namespace Qarno {

class CopyDownloader : public Downloader {
 public:
  CopyDownloader(Lock* lock, StringPtr source, _dword index);
  ~CopyDownloader() override;

  bool Download(Request* request) override;

 private:
  File mDataFile;
  _dword mBaseOffset;
};

}  // namespace Qarno
