// The side downloads of the micro-client state, as far as the controller
// needs them before the download slots are built: no slot is ever started,
// so every poll answers "not finished" and the parsers find no answer.
#include "Launcher/McState.h"

namespace Qarno {

void McState::DownloadPluginSetup(StringPtr, StringPtr) {}
void McState::DownloadHall(StringPtr, StringPtr) {}
void McState::Report(StringPtr) {}
String McState::DownloadMcDigestText(StringPtr) { return String(); }
void McState::DownloadMc(StringPtr, StringPtr) {}
void McState::RequestServerInfo(StringPtr, StringPtr, StringPtr, StringPtr, StringPtr) {}
bool McState::PollDownload() { return false; }
bool McState::PollHallDownload() { return false; }
void McState::ParseServerData(StringPtr, StringPtr, StringPtr, StringPtr, StringPtr, StringPtr, StringPtr,
                              StringPtr, StringPtr, StringPtr, StringPtr, StringPtr) {}
void McState::ParseServerDataShort(StringPtr, StringPtr, StringPtr) {}

}  // namespace Qarno
