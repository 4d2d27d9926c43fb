// Start-up to the first shown window: the launcher program against the
// minimal Win32 program (MinimalWindow.exe), both started by this program
// under the same Wine in the same run, alternately, five times each.
//
//   StartupBench.exe <launcher> <launcher's start folder> <minimal program>
//                    [<game launcher> <its start folder> <root.der>]
//
// A run's time is from CreateProcess to the first visible top-level window
// of the new process (polled every millisecond); the process is then
// ended. Prints "startup_launcher_ms", "startup_minimal_ms" (medians) and
// "startup_ratio"; a program that shows no window within 20 s prints -1.
// With the last three arguments it also measures peak memory: the game
// launcher (whose script starts its signed stand-in loader; the root is
// trusted for the run) idles 5 s in the game stage, the minimal program 5 s
// with its window; "memory_launcher_kib", "memory_minimal_kib" (peak
// working sets) and "memory_ratio".
#include <windows.h>
#include <psapi.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchTimer.h"

namespace {

struct Search {
  DWORD mId;
  bool mFound;
};

BOOL CALLBACK Visible(HWND window, LPARAM data) {
  Search* s = (Search*) data;
  DWORD id = 0;
  ::GetWindowThreadProcessId(window, &id);
  if (id == s->mId && ::IsWindowVisible(window)) s->mFound = true;
  return TRUE;
}

// Starts the program in the folder (empty: this program's).
bool Launch(const std::wstring& program, const std::wstring& folder, PROCESS_INFORMATION& pi) {
  std::wstring line = L"\"" + program + L"\"";
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(0);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  return ::CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &si, &pi) != 0;
}

void End(PROCESS_INFORMATION& pi) {
  ::TerminateProcess(pi.hProcess, 0);
  ::WaitForSingleObject(pi.hProcess, 5000);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
}

double TimeToWindow(const std::wstring& program, const std::wstring& folder) {
  PROCESS_INFORMATION pi = {};
  BenchTimer timer;
  if (!Launch(program, folder, pi)) return -1;
  double ms = -1;
  Search search = {pi.dwProcessId, false};
  while (timer.Seconds() < 20 && ::WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
    ::EnumWindows(Visible, (LPARAM) &search);
    if (search.mFound) {
      ms = timer.Seconds() * 1000;
      break;
    }
    ::Sleep(1);
  }
  End(pi);
  return ms;
}

// Peak working set in KiB after `seconds` of running; -1 when it ended.
double PeakMemory(const std::wstring& program, const std::wstring& folder, DWORD seconds) {
  PROCESS_INFORMATION pi = {};
  if (!Launch(program, folder, pi)) return -1;
  double kib = -1;
  if (::WaitForSingleObject(pi.hProcess, seconds * 1000) == WAIT_TIMEOUT) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (::GetProcessMemoryInfo(pi.hProcess, &counters, sizeof(counters))) kib = counters.PeakWorkingSetSize / 1024.0;
  }
  End(pi);
  return kib;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() || values.front() < 0 ? -1 : values[values.size() / 2];
}

std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 7) {
    fprintf(stderr, "usage: StartupBench <launcher> <start folder> <minimal program> [<game launcher> <folder> <root>]\n");
    return 2;
  }
  std::wstring launcher = Wide(argv[1]), folder = Wide(argv[2]), minimal = Wide(argv[3]);
  TimeToWindow(minimal, L"");  // warm the caches and the wineserver
  TimeToWindow(launcher, folder);
  std::vector<double> a, b;
  for (int i = 0; i < 5; ++i) {
    a.push_back(TimeToWindow(launcher, folder));
    b.push_back(TimeToWindow(minimal, L""));
  }
  double ma = Median(a), mb = Median(b);
  printf("startup_launcher_ms %.1f\nstartup_minimal_ms %.1f\nstartup_ratio %.2f\n", ma, mb,
         ma > 0 && mb > 0 ? ma / mb : -1.0);
  if (argc == 7) {
    FILE* f = _wfopen(Wide(argv[6]).c_str(), L"rb");
    std::string der;
    char block[4096];
    size_t n;
    while (f != nullptr && (n = fread(block, 1, sizeof(block), f)) > 0) der.append(block, n);
    if (f != nullptr) fclose(f);
    HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
    PCCERT_CONTEXT root = nullptr;
    if (store != nullptr && !der.empty())
      ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, (const BYTE*) der.data(), (DWORD) der.size(),
                                         CERT_STORE_ADD_REPLACE_EXISTING, &root);
    double game = PeakMemory(Wide(argv[4]), Wide(argv[5]), 5);
    double plain = PeakMemory(minimal, L"", 5);
    if (root != nullptr) ::CertDeleteCertificateFromStore(root);
    if (store != nullptr) ::CertCloseStore(store, 0);
    printf("memory_launcher_kib %.0f\nmemory_minimal_kib %.0f\nmemory_ratio %.2f\n", game, plain,
           game > 0 && plain > 0 ? game / plain : -1.0);
  }
  return 0;
}
