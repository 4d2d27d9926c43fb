// Qarno::McState - the micro-client state: the launcher's two side
// download slots and the server data shown in the main window.
//
// One static record (sState) for the whole process. The first slot
// (mThread, mProgress, mData, mFile, mKind, mStallTick) is shared by the
// plug-in setup program, the server information and a new launcher build:
// starting one stops the others. The second slot (mThread2, mProgress2,
// mData2, mFile2) fetches the hall program. Download workers write nothing
// but their slot's buffer and progress value; the UI thread polls them
// (exactly 0.0: nothing yet, 1.0: done) and owns everything else.
//
// The server data (mStatus and below) is parsed from the portal's
// server-information answer and shown by the controller's server-data
// display (caption items, the server combo box, the IM window).
//
// Ownership: the record owns both workers, both buffers and every text.
// Teardown stops each worker before the buffer it writes into is freed;
// the stage loop deletes the first slot's worker after every pass
// (DeleteThread).
#pragma once

#include "Common/Array.h"
#include "Common/Buffer.h"
#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class Thread;

class McState {
 public:
  // What the first slot fetches (mKind).
  enum { _KIND_NONE = -1, _KIND_PLUGIN = 2, _KIND_SERVER_INFO = 3, _KIND_NEW_BUILD = 5 };
  // Milliseconds without progress after which a slot counts as stalled.
  static const _dword _STALL_TIME = 5000;

  McState();
  // Stops and deletes both workers first, then frees lists, texts, buffers.
  ~McState();

  // Stops and deletes the first slot's worker and clears the pointer.
  static void DeleteThread();

  // ---- downloads (McStateDownloads.cpp) and the server-information
  // answer's readers (ServerData.cpp) ----
  static void DownloadPluginSetup(StringPtr url, StringPtr file);
  static void DownloadHall(StringPtr url, StringPtr file);
  static void Report(StringPtr url);
  static String DownloadMcDigestText(StringPtr url);
  static void DownloadMc(StringPtr url, StringPtr file);
  static void RequestServerInfo(StringPtr urlTemplate, StringPtr key, StringPtr altKey, StringPtr pageURL,
                                StringPtr signTemplate);
  // The first slot finished (see the kinds' rules); false while running.
  static bool PollDownload();
  // The hall program was saved (once per download).
  static bool PollHallDownload();
  static void ParseServerData(StringPtr statusLabel, StringPtr expectedStatus, StringPtr imAddressLabel,
                              StringPtr imFlagLabel, StringPtr userTextLabel, StringPtr serverNameLabel,
                              StringPtr logoffLabel, StringPtr pageURL, StringPtr key, StringPtr altKey,
                              StringPtr listNameLabel, StringPtr listURLLabel);
  static void ParseServerDataShort(StringPtr statusLabel, StringPtr expectedStatus, StringPtr imAddressLabel);

  // First slot.
  Thread* mThread;
  float mProgress;
  Buffer mData;
  // Second slot (the hall program).
  Thread* mThread2;
  float mProgress2;
  Buffer mData2;
  String mFile2;
  String mFile;
  int mKind;
  _dword mStallTick;
  // Server data.
  String mStatus;
  String mUserText;
  String mIMFlag;
  String mIMURL;
  String mServerName;
  String mLogoffURL;
  Array<String> mServerNames;
  Array<String> mServerURLs;

  static McState sState;

 private:
  McState(const McState&) = delete;
  McState& operator=(const McState&) = delete;
};

}  // namespace Qarno
