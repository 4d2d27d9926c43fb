// QarnoDemoTool - the local demo's helper on the target platform (under
// Wine here). Demo code only.
//
//   QarnoDemoTool.exe pack <file> <block> <digest file>
//       the file as an engine compressed block, and the engine digest
//       text of the file (what the game page names as "libmd5");
//   QarnoDemoTool.exe digest <file> <digest file>
//       the engine digest text of the file alone (what the portal serves
//       as the new-build digest of the demo program);
//   QarnoDemoTool.exe trust <root.der>
//       adds the demo's code-signing root to this prefix's root store, so
//       that the demo loader's signature verifies;
//   QarnoDemoTool.exe close <program file name>
//       closes the launcher: WM_CLOSE to its visible main window (else its
//       first frame window), then "yes" to the exit question: a message
//       box's Yes button; when the question is the launcher's prompt window,
//       whose yes is the scripts' own message (no other program may send
//       it), the launcher's close request to its main window instead (the
//       message other programs send to end it); waits up to 20 s for the
//       process to end. Exit code 0 when it ended.
#include <windows.h>
#include <wincrypt.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "Common/Buffer.h"
#include "Common/Compression.h"
#include "Common/MD5.h"

namespace {

bool ReadAll(const char* path, std::string& bytes) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return false;
  char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof(block), f)) > 0) bytes.append(block, n);
  fclose(f);
  return true;
}

bool WriteAll(const char* path, const void* bytes, size_t n) {
  FILE* f = fopen(path, "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

// The engine digest text of the bytes, written as ASCII without a line end.
bool WriteDigestText(const std::string& bytes, const char* digestFile) {
  Qarno::String text = Qarno::MD5::Calculate(bytes.data(), (Qarno::_dword) bytes.size()).ToText();
  char digest[64] = {};
  for (Qarno::_dword i = 0; i < text.Length() && i < 63; ++i) digest[i] = (char) text.GetData()[i];
  return WriteAll(digestFile, digest, strlen(digest));
}

int Pack(const char* in, const char* out, const char* digestFile) {
  std::string bytes;
  if (!ReadAll(in, bytes) || bytes.empty()) return fprintf(stderr, "cannot read %s\n", in), 1;
  Qarno::Buffer block;
  block.Assign(bytes.data(), (Qarno::_dword) bytes.size(), true);
  if (!Qarno::Compression::Compress(block, false)) return fprintf(stderr, "cannot pack %s\n", in), 1;
  if (!WriteAll(out, block.GetBuffer(), block.GetSize()) || !WriteDigestText(bytes, digestFile)) {
    return fprintf(stderr, "cannot write %s\n", out), 1;
  }
  return 0;
}

int Digest(const char* in, const char* digestFile) {
  std::string bytes;
  if (!ReadAll(in, bytes) || bytes.empty()) return fprintf(stderr, "cannot read %s\n", in), 1;
  if (!WriteDigestText(bytes, digestFile)) return fprintf(stderr, "cannot write %s\n", digestFile), 1;
  return 0;
}

int Trust(const char* der) {
  std::string bytes;
  if (!ReadAll(der, bytes) || bytes.empty()) return fprintf(stderr, "cannot read %s\n", der), 1;
  HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) return fprintf(stderr, "no root store\n"), 1;
  BOOL added = ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, (const BYTE*) bytes.data(),
                                                  (DWORD) bytes.size(), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  ::CertCloseStore(store, 0);
  return added ? 0 : (fprintf(stderr, "cannot add the root\n"), 1);
}

struct Search {
  DWORD mProcess;
  std::vector<HWND> mWindows;
};

BOOL CALLBACK Collect(HWND window, LPARAM data) {
  Search* search = (Search*) data;
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == search->mProcess && ::IsWindowVisible(window)) search->mWindows.push_back(window);
  return TRUE;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[128] = {};
  ::GetClassNameW(window, name, 128);
  return name;
}

// The launcher's close request, which other programs may send.
const UINT _NOTIFY_CLOSE = WM_USER + 0x44;

// The first running process of that program file name; 0 when none runs.
DWORD FindProcess(const char* name) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  DWORD found = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && found == 0; more = ::Process32NextW(snapshot, &entry)) {
    wchar_t wide[MAX_PATH] = {};
    ::MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH);
    if (_wcsicmp(entry.szExeFile, wide) == 0) found = entry.th32ProcessID;
  }
  ::CloseHandle(snapshot);
  return found;
}

int Close(const char* name) {
  DWORD pid = FindProcess(name);
  if (pid == 0) return 0;  // not running (any more)
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return 0;  // already gone
  bool asked = false;
  for (int round = 0; round < 40; ++round) {
    if (::WaitForSingleObject(process, 0) == WAIT_OBJECT_0) break;
    Search search = {pid, {}};
    ::EnumWindows(Collect, (LPARAM) &search);
    bool answered = false;
    for (HWND window : search.mWindows) {
      if (ClassOf(window) == L"#32770") {  // the exit question as a message box
        HWND yes = ::GetDlgItem(window, IDYES);
        if (yes == nullptr) yes = ::GetDlgItem(window, IDOK);
        if (yes != nullptr) ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(yes), BN_CLICKED), (LPARAM) yes);
        answered = true;
      }
    }
    if (asked && !answered) {
      for (HWND window : search.mWindows) {
        if (ClassOf(window) == L"Qarno Main Window")
          ::SendMessageTimeoutW(window, _NOTIFY_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
      }
    }
    if (!asked) {
      // The main window when it is up, else the first frame window (the
      // close of a splash or plug-in window means something else).
      HWND target = nullptr;
      for (HWND window : search.mWindows)
        if (ClassOf(window) == L"Qarno Main Window") target = window;
      for (HWND window : search.mWindows)
        if (target == nullptr && ClassOf(window) == L"Qarno Frame Window") target = window;
      if (target != nullptr) {
        ::PostMessageW(target, WM_CLOSE, 0, 0);
        asked = true;
      }
    }
    ::WaitForSingleObject(process, 500);
  }
  bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "pack") == 0) return Pack(argv[2], argv[3], argv[4]);
  if (argc == 4 && strcmp(argv[1], "digest") == 0) return Digest(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "trust") == 0) return Trust(argv[2]);
  if (argc == 3 && strcmp(argv[1], "close") == 0) return Close(argv[2]);
  fprintf(stderr,
          "usage: QarnoDemoTool pack <file> <block> <digest file> | digest <file> <digest file>\n"
          "                     | trust <root.der> | close <program file name>\n");
  return 2;
}
