// Qarno::WebDownloader - a downloader over HTTP through the engine's web
// session. Its source is an address, optionally followed by "?" and the
// base offset: the position in the remote file of the data file's byte 0.
// With a base offset it fetches byte ranges of that one address (206
// answers of the asked start only); without one it fetches whole resources
// at the address joined with the resource's name (or the resource's own
// address when the downloader's name is empty) and delivers them only when
// the transfer succeeded. Owns its session handle (also one given to it);
// stopping the worker aborts a running transfer.
#pragma once

#include "Platform/WebSession.h"
#include "Storage/Downloader.h"

namespace Qarno {

class WebDownloader : public Downloader {
 public:
  WebDownloader(Lock* lock, StringPtr source, _dword index, WebSession::Handle handle);
  ~WebDownloader() override;

  bool Download(Request* request) override;
  _dword GetBaseOffset() const { return mBaseOffset; }

 private:
  static void OnPiece(const void* data, _dword size, _dword offset, _dword user1, _dword user2);

  _dword mBaseOffset;
  WebSession::Handle mHandle;
};

// The source text without its "?<base offset>" tail, and that offset
// (0xFFFFFFFF without one).
String SplitBaseOffset(StringPtr source, _dword& baseOffset);

}  // namespace Qarno
