// Stand-in for the game hall's message library "HallProcMsgHelper.dll".
//
// Its factory "CreateClientProcMsgObject" makes a client whose six
// operations (by position: 0 initialise, 1 connect, 2 unused, 3 ready test,
// 4 send, 5 set event handler; stdcall, 32-bit results) append one line
// each to the file named by QARNO_HALL_RECORD:
//   attach <current folder>     when the library is loaded
//   detach                      when it is unloaded
//   create
//   op0 | op1 <hex bytes of the text up to its terminator> | op2
//   op3 <answer> | op4 <byte count> <hex bytes> | op5 <handler results>
// QARNO_HALL_READY (default 1) is the ready answer, QARNO_HALL_SEND
// (default 0) the send result; QARNO_HALL_NULL=1 makes the factory answer
// null. Built with HALL_NO_FACTORY it exports no factory.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

// The hall's event interface as the client calls it: four operations of
// one, two, one and three 32-bit arguments.
// (Outside the anonymous namespace: the implementation is the caller's,
// which the compiler must not assume away.)
struct EventHandler {
  virtual unsigned __stdcall Event0(unsigned) = 0;
  virtual unsigned __stdcall Event1(unsigned, unsigned) = 0;
  virtual unsigned __stdcall Event2(unsigned) = 0;
  virtual unsigned __stdcall Event3(unsigned, unsigned, unsigned) = 0;
};

namespace {

std::string Hex(const void* bytes, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; i++) {
    snprintf(two, sizeof(two), "%02x", ((const unsigned char*)bytes)[i]);
    out += two;
  }
  return out;
}

void Record(const std::string& line) {
  wchar_t path[MAX_PATH];
  if (::GetEnvironmentVariableW(L"QARNO_HALL_RECORD", path, MAX_PATH) == 0) return;
  HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\n";
  DWORD put;
  ::WriteFile(file, text.data(), (DWORD)text.size(), &put, nullptr);
  ::CloseHandle(file);
}

unsigned Setting(const wchar_t* name, unsigned fallback) {
  wchar_t text[32];
  if (::GetEnvironmentVariableW(name, text, 32) == 0) return fallback;
  return (unsigned)wcstoul(text, nullptr, 10);
}

struct Client {
  virtual unsigned __stdcall Op0() {
    Record("op0");
    return 0;
  }
  virtual unsigned __stdcall Op1(const char* text) {
    Record("op1 " + Hex(text, strlen(text)));
    return 0;
  }
  virtual unsigned __stdcall Op2() {
    Record("op2");
    return 0;
  }
  virtual unsigned __stdcall Op3() {
    unsigned ready = Setting(L"QARNO_HALL_READY", 1);
    Record("op3 " + std::to_string(ready));
    return ready;
  }
  virtual unsigned __stdcall Op4(unsigned size, const void* bytes) {
    Record("op4 " + std::to_string(size) + " " + Hex(bytes, size));
    return Setting(L"QARNO_HALL_SEND", 0);
  }
  virtual unsigned __stdcall Op5(EventHandler* handler) {
    // Each event operation is called once: a handler that took the wrong
    // number of arguments would leave the stack unbalanced here.
    unsigned a = handler->Event0(1), b = handler->Event1(2, 3), c = handler->Event2(4), d = handler->Event3(5, 6, 7);
    Record("op5 " + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d));
    return 0;
  }
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    char folder[MAX_PATH];
    ::GetCurrentDirectoryA(MAX_PATH, folder);
    Record(std::string("attach ") + folder);
  } else if (reason == DLL_PROCESS_DETACH) {
    Record("detach");
  }
  return TRUE;
}

#ifndef HALL_NO_FACTORY
extern "C" __declspec(dllexport) void* CreateClientProcMsgObject() {
  Record("create");
  if (Setting(L"QARNO_HALL_NULL", 0) == 1) return nullptr;
  return new Client();
}
#endif
