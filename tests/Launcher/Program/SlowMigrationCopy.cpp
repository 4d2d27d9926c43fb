// Test double linked into one build of the launcher program: every copy of
// the start-up migration is slow, as a large file on a slow disk is. It
// writes the first half of the target, says so in the log ("[TEST] Half
// of <target> written"), and writes the rest only once the launcher is
// ending (the user closed the splash; at most 10 s) and a second more has
// passed, so that a copy cut short leaves a target visibly shorter than
// its source.
#include <windows.h>

#include <string>

#include "Common/Log.h"
#include "Launcher/Controller/Upgrade.h"

namespace {

bool SlowCopy(Qarno::StringPtr source, Qarno::StringPtr target) {
  std::string bytes;
  HANDLE in = ::CreateFileW(source.GetData(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  char block[65536];
  DWORD got = 0;
  while (::ReadFile(in, block, sizeof(block), &got, nullptr) && got > 0) bytes.append(block, got);
  ::CloseHandle(in);
  HANDLE out = ::CreateFileW(target.GetData(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD half = (DWORD) bytes.size() / 2, put = 0;
  bool ok = ::WriteFile(out, bytes.data(), half, &put, nullptr) != 0;
  ::FlushFileBuffers(out);
  Qarno::Log::Trace(L"[TEST] Half of %ls written", target.GetData());
  for (int i = 0; i < 1000 && Qarno::MicroClient::sExitCode == 0; ++i) ::Sleep(10);
  ::Sleep(1000);
  ok = ok && ::WriteFile(out, bytes.data() + half, (DWORD) bytes.size() - half, &put, nullptr) != 0;
  ::CloseHandle(out);
  return ok;
}

struct SlowMigrationCopy {
  SlowMigrationCopy() { Qarno::MicroClient::sMigrationCopy = &SlowCopy; }
} sSlowMigrationCopy;

}  // namespace
