// The loader host's download and trust decision.
//
// Design note. The download runs on a retrying worker of the HTTP layer;
// this side only polls its progress word. Three things drive the rotation
// over the loader's own host (index 0) and the CDN addresses (1..n): five
// seconds in a row at exactly 0.0 (nothing arrived), and a finished
// download whose engine digest text differs from the page's. Every request
// goes through one transfer handle that carries "Host: <loader host>", so a
// CDN address (often a bare IP) is asked for the loader host's name.
//
// A finished download is consumed exactly once: its bytes are written (or
// the write fails with an error text) and the worker is deleted, so later
// idle passes do not write, check and load the same loader again after a
// refusal or a failed load.
//
// The blacklist answer is read record by record (BlacklistRecord.h); a
// record that claims more than the bytes left ends the scan.
#include <windows.h>

#include "Launcher/Loader/LoaderHost.h"

#include "Launcher/Services/DataFolder.h"
#include "Launcher/Text/UrlText.h"

#include "Common/Compression.h"
#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/FileSigner.h"
#include "Platform/FileSystem.h"
#include "Platform/System.h"
#include "Platform/Thread.h"
#include "Platform/Tick.h"
#include "Launcher/Loader/BlacklistRecord.h"

namespace Qarno {

using StringFormatter::FormatString;

const wchar_t* const LoaderHost::_LOADER_FILE = L"qarno3d.lod";

static LoaderHost::TrustSettings DefaultTrust() {
  LoaderHost::TrustSettings trust;
  trust.mSignerNames.Append(String(L"Qarno Interactive Co., Ltd."));
  trust.mSignerNames.Append(String(L"Qarno Network Technology Co., Ltd."));
  trust.mSignerNames.Append(String(L"Qarno Games Ltd."));
  trust.mDigests.Append(MD5Code(0x6f1d2a93, 0x0c7e44b1, 0x9a35e8d2, 0x41bb07c6));
  trust.mDigests.Append(MD5Code(0x28e9c4f0, 0xd3a1576e, 0x7b04f91c, 0xe6523a8d));
  trust.mDigests.Append(MD5Code(0x93b7de15, 0x4a60c2f8, 0x15fd8b37, 0x0ce4a96b));
  trust.mDigests.Append(MD5Code(0xc05f3b7a, 0x81e2d946, 0x3f9c05e1, 0xa7d864b2));
  trust.mBlacklistHost = L"service.qarnogame.com";
  trust.mSupportAddress = L"support@qarnogame.com";
  return trust;
}

// Defined before sHost: the host's construction may not need it, but its
// users at start-up do.
LoaderHost::TrustSettings LoaderHost::sTrust = DefaultTrust();
LoaderHost::FreeSpaceFunc LoaderHost::sFreeSpace = Platform::GetFreeDiskSpace;
LoaderHost::TrustCheckFunc LoaderHost::sTrustCheck = LoaderHost::IsTrusted;

void LoaderHost::SetDefaultTrust() { sTrust = DefaultTrust(); }

// A failure line with up to two texts.
static void LogError(const wchar_t* format, StringPtr a, StringPtr b = StringPtr()) {
  Log::Failure(format, a.GetData(), b.GetData());
}

static float ReadProgress(const float* value) { return *(const volatile float*) value; }

void LoaderHost::SetSource(StringPtr address, StringPtr digest) {
  sHost.mLoaderURL.Assign(address, (_dword) -1);
  sHost.mLoaderURL.Trim(L"\t");
  sHost.mLoaderMD5.Assign(digest, (_dword) -1);
}

void LoaderHost::AddParam(StringPtr key, StringPtr value) {
  String k(key.GetData());
  String v(value.GetData());
  int equal = v.FindChar(L'=');
  if (equal >= 0) {
    k = v.SubString(0, (_dword) equal);
    v = v.SubString((_dword) equal + 1, (_dword) -1);
  }
  sHost.mParamKeys.Append(k);
  sHost.mParamValues.Append(v);
  if (k == L"cdnip") StringFormatter::SplitString(v, sHost.mCdnHosts, L"|", L" \t");
}

String LoaderHost::GetHostName(StringPtr address) { return GetHostOfURL(address); }

String LoaderHost::ChooseInstallFolder(StringPtr appName, int sizeMiB) {
  String profile = Platform::GetSpecialFolder();
  String info = FormatString(L"%ls\\qarno\\%ls\\install.inf", profile.GetData(), appName.GetData());
  String named;
  if (ReadInstallInfo(FormatString(L"%ls\\qarno\\%ls", profile.GetData(), appName.GetData()), named)) return named;
  // Whole MiB of free space must exceed the size the game needs.
  long long need = sizeMiB;
  String folder;
  if ((long long) (sFreeSpace(L"c:") / 1048576) > need) {
    folder = FormatString(L"%ls\\qarno\\%ls", profile.GetData(), appName.GetData());
  } else {
    for (wchar_t drive = L'd'; drive <= L'z' && folder.Length() == 0; ++drive) {
      wchar_t root[3] = {drive, L':', 0};
      if ((long long) (sFreeSpace(root) / 1048576) > need) {
        folder = FormatString(L"%ls\\qarno\\%ls", root, appName.GetData());
      }
    }
    if (folder.Length() == 0) folder = FormatString(L"%ls\\qarno\\%ls", profile.GetData(), appName.GetData());
  }
  if (!Platform::WriteFile(info, folder.GetData(), folder.Length() * 2)) {
    LogError(L"[DL] Cannot write %ls", info);
  }
  return folder;
}

void LoaderHost::SetupFolder(StringPtr appName, int sizeMiB, bool useCurrentFolder) {
  String folder;
  if (appName.Length() != 0 && !useCurrentFolder) {
    folder = ChooseInstallFolder(StringFormatter::GetFileName(appName, true, false), sizeMiB);
  } else {
    folder = Platform::GetCurrentDirectory();
  }
  Platform::PushCurrentDirectory(folder);
  String current = Platform::GetCurrentDirectory();
  if (current.Length() != 0 && current != folder) folder = current;
  sHost.mLoaderFile = folder + L"\\" + _LOADER_FILE;
}

void LoaderHost::StartDownload() {
  LoaderHost& h = sHost;
  if (h.mLoaderURL.Length() == 0) return;
  String host = GetHostName(h.mLoaderURL);
  if (h.mSession == _null) {
    h.mSession = WebSession::CreateHandle();
    if (h.mSession != _null && host.Length() != 0) {
      WebSession::AddHeader(h.mSession, FormatString(L"Host: %ls", host.GetData()));
    }
  }
  h.mDownloadProgress = 0.0f;
  delete h.mDownloadThread;
  h.mDownloadThread = _null;
  h.mBuffer.Release();

  String url = h.mLoaderURL;
  if (h.mHostIndex > 0 && h.mHostIndex <= h.mCdnHosts.Length() && host.Length() != 0 &&
      h.mCdnHosts[h.mHostIndex - 1].Length() != 0) {
    url.ReplaceAll(host, h.mCdnHosts[h.mHostIndex - 1], 1);
  }
  url += L"?pv=10003";
  Log::Trace(L"[DL] Download loader from %ls (host %d)", url.GetData(), (int) h.mHostIndex);
  h.mDownloadThread = WebSession::Download(url, &h.mBuffer, WebSession::_NO_TIMEOUT, 0, WebSession::_RANGE_TO_END,
                                           h.mSession, StringPtr(), &h.mDownloadProgress);
  if (h.mDownloadThread == _null) LogError(L"[DL] No download worker for %ls", url);
}

void LoaderHost::NextHost() {
  sHost.mHostIndex = (sHost.mHostIndex + 1) % (sHost.mCdnHosts.Length() + 1);
  sHost.mStallTick = 0;
  StartDownload();
}

bool LoaderHost::PollDownload() {
  LoaderHost& h = sHost;
  if (h.mLoaderFile.Length() == 0 || h.mDownloadThread == _null || h.mBlocked) return false;
  float progress = ReadProgress(&h.mDownloadProgress);
  if (progress == 0.0f) {
    _dword now = Platform::GetTickCount();
    if (h.mStallTick == 0) {
      h.mStallTick = Platform::StartTick(now);
    } else if (Platform::TicksSince(h.mStallTick, now) > _STALL_TIME) {
      Log::Trace(L"[DL] No data from host %d for %d ms, next host", (int) h.mHostIndex, (int) _STALL_TIME);
      NextHost();
    }
    return false;
  }
  // Data is arriving: the next silence gets its own five seconds.
  h.mStallTick = 0;
  if (progress != 1.0f) return false;

  if (!Compression::Decompress(h.mBuffer)) LogError(L"[DL] Loader block from %ls does not decode", h.mLoaderURL);
  String digest = MD5::Calculate(h.mBuffer.GetBuffer(), h.mBuffer.GetSize()).ToText();
  if (!digest.Equals(h.mLoaderMD5)) {
    LogError(L"[DL] Loader digest %ls differs from %ls, next host", digest, h.mLoaderMD5);
    NextHost();
    return false;
  }
  if (Platform::FileExists(h.mLoaderFile) && !Platform::DeleteFile(h.mLoaderFile)) {
    // The old copy is still in use: write beside it and delete at shutdown.
    String base = StringFormatter::RemoveExtension(h.mLoaderFile);
    String extension = StringFormatter::GetExtension(h.mLoaderFile);
    h.mLoaderFile = FormatString(L"%ls-%.8x.%ls", base.GetData(), (unsigned) ::GetCurrentThreadId(),
                                 extension.GetData());
    h.mTempFile = true;
  }
  bool written = Platform::WriteBuffer(h.mBuffer, h.mLoaderFile);
  // Consumed: the worker and its bytes go, whatever happens next.
  delete h.mDownloadThread;
  h.mDownloadThread = _null;
  h.mBuffer.Release();
  if (!written) {
    h.mErrorText = FormatString(L"Cannot write the game loader file %ls, contact %ls", h.mLoaderFile.GetData(),
                                sTrust.mSupportAddress.GetData());
    LogError(L"[DL] Cannot write loader file %ls", h.mLoaderFile);
    return false;
  }
  Log::Trace(L"[DL] Loader written to %ls", h.mLoaderFile.GetData());
  return true;
}

LoaderHost::Verdict LoaderHost::JudgeFile(StringPtr path, String& signer, MD5Code& digest) {
  signer = String();
  digest.Clear();
  if (Platform::IsFileSigned(path)) {
    signer = Platform::GetFileSigner(path);
    for (_dword i = 0; i < sTrust.mSignerNames.Length(); ++i) {
      if (signer.Length() != 0 && signer == sTrust.mSignerNames[i]) return _TRUSTED;
    }
    return _REFUSED_SIGNER;
  }
  digest = Platform::GetFileMD5(path);
  // A missing or unreadable file digests to all zeros: never a match.
  if (digest == MD5Code()) return _REFUSED_DIGEST;
  for (_dword i = 0; i < sTrust.mDigests.Length(); ++i) {
    if (digest == sTrust.mDigests[i]) return _TRUSTED;
  }
  return _REFUSED_DIGEST;
}

bool LoaderHost::IsTrusted() {
  LoaderHost& h = sHost;
  String signer;
  MD5Code digest;
  Verdict verdict = JudgeFile(h.mLoaderFile, signer, digest);
  if (verdict == _REFUSED_SIGNER) {
    h.mErrorText = String(L"Invalid signature of loader, contact ") + sTrust.mSupportAddress;
    LogError(L"[DL] Loader %ls signed by %ls is refused", h.mLoaderFile, signer);
    return false;
  }
  if (verdict == _REFUSED_DIGEST) {
    h.mErrorText = String(L"Invalid loader, contact ") + sTrust.mSupportAddress;
    LogError(L"[DL] Unsigned loader %ls with digest %ls is refused", h.mLoaderFile, digest.ToText());
    return false;
  }
  if (signer.Length() != 0) {
    Log::Trace(L"[DL] Loader %ls is trusted: signed by %ls", h.mLoaderFile.GetData(), signer.GetData());
  } else {
    Log::Trace(L"[DL] Loader %ls is trusted: accepted digest %ls", h.mLoaderFile.GetData(), digest.ToText().GetData());
  }
  return true;
}

void LoaderHost::StartBlacklist() {
  LoaderHost& h = sHost;
  delete h.mDownloadThread;
  h.mDownloadThread = _null;
  h.mBuffer.Release();
  h.mBlacklistProgress = 0.0f;
  String url = FormatString(L"http://%ls/dev/bl", sTrust.mBlacklistHost.GetData());
  h.mDownloadThread = WebSession::Download(url, &h.mBuffer, WebSession::_NO_TIMEOUT, 0, WebSession::_RANGE_TO_END,
                                           _null, StringPtr(), &h.mBlacklistProgress);
}

void LoaderHost::CheckBlacklist() {
  LoaderHost& h = sHost;
  if (ReadProgress(&h.mBlacklistProgress) != 1.0f || h.mBlocked) return;
  h.mBlacklistProgress = 0.0f;
  if (h.mBuffer.GetSize() < 16) {
    Log::Trace(L"[DL] Blacklist examined: no record in %u bytes, %ls not listed", (unsigned) h.mBuffer.GetSize(),
               h.mLoaderFile.GetData());
    return;
  }
  MD5Code digest = Platform::GetFileMD5(h.mLoaderFile);
  h.mBuffer.Seek(0);
  BlacklistRecord record;
  _dword records = 0;
  while (ReadBlacklistRecord(h.mBuffer, record)) {
    ++records;
    if (record.mDigest == digest) {
      h.mErrorText = record.mLength > 0 && !record.mTruncated ? record.mText
                                                               : String(L"Illegle loader, contact ") + sTrust.mSupportAddress;
      h.mBlocked = true;
      LogError(L"[DL] Loader %ls is on the blacklist: %ls", h.mLoaderFile, h.mErrorText);
      Unload();
      if (h.mHostWindow != _null) ::SetTimer(h.mHostWindow, _TIMER_ID, _TIMER_INTERVAL, _null);
    }
    if (record.mTruncated) {
      Log::Trace(L"[DL] Blacklist record of %u characters runs past the answer; scan ended", (unsigned) record.mLength);
      break;
    }
  }
  if (!h.mBlocked) {
    Log::Trace(L"[DL] Blacklist examined: %u records, %ls not listed", (unsigned) records, h.mLoaderFile.GetData());
  }
}

}  // namespace Qarno
