// The game hall link of the settings singleton.
//
// Design note. Texts are converted into zeroed fixed buffers (64 and 2048
// bytes) that keep their terminator, so text 1 is at most 63 and text 2 at
// most 2047 bytes; the lengths written are those up to the terminator. The
// send operation is given 8 + 2 x length bytes: the message is 8 + length
// bytes, the rest zeros (the hall's reader takes that size).
#include "Launcher/Services/HallLink.h"

#include <string.h>

#include "Common/Log.h"
#include "Common/StringEncoding.h"
#include "Launcher/App/QarnoLauncherApp.h"

namespace Qarno {

static void PutWord(_byte* at, _dword value) {
  at[0] = (_byte) value;
  at[1] = (_byte) (value >> 8);
  at[2] = (_byte) (value >> 16);
  at[3] = (_byte) (value >> 24);
}

static void PutHalf(_byte* at, _dword value) {
  at[0] = (_byte) value;
  at[1] = (_byte) (value >> 8);
}

bool HallLink::BuildMessage(_dword first, _dword second, StringPtr text1, StringPtr text2, Buffer& message) {
  char utf1[_TEXT1_BYTES] = {}, utf2[_TEXT2_BYTES] = {};
  StringEncoding::UTF16ToUTF8(utf1, _TEXT1_BYTES, text1.GetData());
  StringEncoding::UTF16ToUTF8(utf2, _TEXT2_BYTES, text2.GetData());
  _dword n1 = (_dword) ::strlen(utf1), n2 = (_dword) ::strlen(utf2);
  _dword length = 12 + n1 + n2;
  _dword total = 8 + 2 * length;
  if (!message.Allocate(total)) return false;
  _byte* at = message.GetBuffer();
  ::memset(at, 0, total);
  PutWord(at, _MESSAGE_KIND);
  PutWord(at + 4, length);
  PutWord(at + 8, second);
  PutWord(at + 12, first);
  PutHalf(at + 16, n1);
  ::memcpy(at + 18, utf1, n1);
  PutHalf(at + 18 + n1, n2);
  ::memcpy(at + 20 + n1, utf2, n2);
  return true;
}

bool QarnoLauncherApp::CreateHallClient(StringPtr commandLine) {
  if (!mHallModule.IsLoaded() && !mHallModule.Load(HallLink::_LIBRARY_NAME)) {
    Log::Failure(L"[MC] Load HallProcMsgHelper library failed!");
    return false;
  }
  CreateClientProcMsgObjectFunc create =
      (CreateClientProcMsgObjectFunc) mHallModule.GetFunction(HallLink::_FACTORY_NAME);
  if (create == _null) {
    Log::Failure(L"[MC] Load HallProcMsgHelper function failed!");
    return false;
  }
  // A factory that answers null keeps the client there is: the hall may
  // still call it, and the library must stay loaded under it.
  IClientProcMsgObject* client = create();
  if (client == _null) {
    Log::Failure(L"[MC] Create hall client object failed!");
    return false;
  }
  mHallClient = client;
  Log::Trace(L"[MC] Create hall client object Success!");
  mHallClient->Initialize();
  mHallClient->SetEventHandler(new HallProcMsgEventHandler());
  char command[HallLink::_TEXT2_BYTES] = {};
  StringEncoding::UTF16ToUTF8(command, sizeof(command), commandLine.GetData());
  mHallClient->Connect(command);
  return true;
}

bool QarnoLauncherApp::SendMsgToHall(_dword first, _dword second, StringPtr text1, StringPtr text2) {
  if (mHallClient == _null) return false;
  Buffer message;
  if (!HallLink::BuildMessage(first, second, text1, text2, message)) return false;
  if (mHallClient->IsReady() == 0) return false;
  _dword result = mHallClient->SendData(message.GetSize(), message.GetBuffer());
  if (result == 0) {
    Log::Trace(L"[MC] Send msg to hall client success!");
    return true;
  }
  Log::Failure(L"[MC] Send msg to hall client failed! Error Code:%u", result);
  return false;
}

}  // namespace Qarno
