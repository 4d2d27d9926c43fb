// The game hall link: the interfaces of the hall's message library
// "HallProcMsgHelper.dll" as the launcher calls them, the launcher's event
// handler, and the one message the launcher sends.
//
// The library is the hall's: its factory "CreateClientProcMsgObject"
// (cdecl, no arguments) returns a client object that the launcher uses by
// the position of its operations in the object's table; every operation
// takes its object and 32-bit arguments on the stack (stdcall, the calling
// convention of interfaces shared between compilers) and returns a 32-bit
// value. The settings singleton owns the loaded library (mHallModule) and
// keeps the client (mHallClient); the client object is never released by
// the launcher, so the library stays loaded while a client exists.
//
// Hall message, little-endian: u32 kind 3, u32 length of what follows
// (12 + n1 + n2), the request's second value, its first value, u16 n1 and
// n1 bytes of UTF-8 (at most 63), u16 n2 and n2 bytes of UTF-8 (at most
// 2047); handed over as 8 + 2 x length bytes, the message then zeros.
#pragma once

#include "Common/Buffer.h"
#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

// The hall's event interface: four operations that the hall calls.
class IClientProcMsgEventHandler {
 public:
  virtual _dword __stdcall OnConnected(_dword value) = 0;
  virtual _dword __stdcall OnMessage(_dword data, _dword size) = 0;
  virtual _dword __stdcall OnDisconnected(_dword reason) = 0;
  virtual _dword __stdcall OnEvent(_dword kind, _dword value1, _dword value2) = 0;
};

// The hall client, operations by position (2 is not used by the launcher).
class IClientProcMsgObject {
 public:
  virtual _dword __stdcall Initialize() = 0;                               // 0
  virtual _dword __stdcall Connect(const char* commandLine) = 0;           // 1
  virtual _dword __stdcall Reserved() = 0;                                 // 2
  virtual _dword __stdcall IsReady() = 0;                                  // 3
  virtual _dword __stdcall SendData(_dword size, const void* message) = 0;  // 4
  virtual _dword __stdcall SetEventHandler(IClientProcMsgEventHandler* handler) = 0;  // 5
};

typedef IClientProcMsgObject*(__cdecl* CreateClientProcMsgObjectFunc)();

// The launcher's handler: ignores every event. Made once per connection
// and never freed (the hall may call it for as long as it runs).
class HallProcMsgEventHandler : public IClientProcMsgEventHandler {
 public:
  _dword __stdcall OnConnected(_dword) override { return 0; }
  _dword __stdcall OnMessage(_dword, _dword) override { return 0; }
  _dword __stdcall OnDisconnected(_dword) override { return 0; }
  _dword __stdcall OnEvent(_dword, _dword, _dword) override { return 0; }
};

namespace HallLink {

const wchar_t* const _LIBRARY_NAME = L"HallProcMsgHelper.dll";
const char* const _FACTORY_NAME = "CreateClientProcMsgObject";
const _dword _MESSAGE_KIND = 3;
const _dword _TEXT1_BYTES = 64;    // 63 bytes and the terminator
const _dword _TEXT2_BYTES = 2048;  // 2047 bytes and the terminator

// The bytes handed to the send operation (8 + 2 x length, zero-padded).
bool BuildMessage(_dword first, _dword second, StringPtr text1, StringPtr text2, Buffer& message);

}  // namespace HallLink
}  // namespace Qarno
