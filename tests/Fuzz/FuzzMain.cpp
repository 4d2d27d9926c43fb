// The fuzz driver: mutations, the allocation allowance, crash and hang
// watch, failing inputs kept as files, inputs per second.
//
// Design notes:
// - Each input is copied to the end of a read-only page run followed by a
//   page with no access, so a parser that reads one byte past its input
//   crashes at once instead of reading a neighbour's bytes.
// - Allocations are counted by swapping this program's imports of HeapAlloc,
//   HeapReAlloc, malloc, calloc and realloc (the program is linked
//   statically, so operator new and the engine's heap calls all go through
//   them). While an input runs, a request beyond the allowance is recorded
//   and refused (null), which the parser must survive as an ordinary
//   failure. The runtime's own page allocator (LuaJIT's) is not counted.
// - A crash reaches the unhandled-exception filter (the runtime's own error
//   unwinding is handled before that), a hang the watchdog thread: both save
//   the input and end the process, since nothing after either is sound.
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Fuzz/Fuzz.h"
#include "Support/ImportHook.h"
#include "Support/TempFolder.h"

namespace QarnoFuzz {

namespace {

const DWORD _HANG_MILLISECONDS = 10000;
const uint64_t _DEFAULT_SEED = 0x51524E4F46555A5Aull;
// The number of an input fed back from a file.
const uint64_t _REPLAY = ~0ull;

std::vector<Target>& Targets() {
  static std::vector<Target> sTargets;
  return sTargets;
}

// ---- the generator ---------------------------------------------------------------------

struct Random {
  uint64_t mState;
  explicit Random(uint64_t seed) : mState(seed) {}
  uint64_t Next() {  // splitmix64
    uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n == 0 ? 0 : (size_t) (Next() % n); }
};

uint64_t NameHash(const char* name) {
  uint64_t h = 1469598103934665603ull;
  for (; *name; ++name) h = (h ^ (unsigned char) *name) * 1099511628211ull;
  return h;
}

void PutLittle(std::string& data, size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) data[at + i] = (char) (value >> (8 * i));
}

// One mutation of `data`. Length fields: a 32-, 16- or 8-bit extreme at an
// offset that is aligned to its width half of the time.
void MutateOnce(std::string& data, Random& random) {
  static const uint32_t _EXTREMES32[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x10000, 0x7FFFFFF0,
                                         0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  static const uint16_t _EXTREMES16[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF};
  static const uint8_t _EXTREMES8[] = {0, 1, 0x7F, 0x80, 0xFE, 0xFF};
  size_t size = data.size();
  switch (random.Below(8)) {
    case 0:  // bit flip
      if (size > 0) data[random.Below(size)] ^= (char) (1 << random.Below(8));
      break;
    case 1:  // byte set
      if (size > 0) data[random.Below(size)] = (char) random.Next();
      break;
    case 2:  // truncation
      data.resize(random.Below(size + 1));
      break;
    case 3: {  // insertion of random bytes or of a copy of a piece
      size_t at = random.Below(size + 1);
      if (size > 0 && random.Below(2) == 0) {
        size_t from = random.Below(size);
        size_t n = 1 + random.Below(size - from < 64 ? size - from : 64);
        data.insert(at, data.substr(from, n));
      } else {
        std::string bytes(1 + random.Below(16), '\0');
        for (char& c : bytes) c = (char) random.Next();
        data.insert(at, bytes);
      }
      break;
    }
    case 4:  // erasure
      if (size > 0) {
        size_t at = random.Below(size);
        data.erase(at, 1 + random.Below(size - at < 64 ? size - at : 64));
      }
      break;
    default: {  // a length field set to an extreme
      size_t width = random.Below(4) == 0 ? 2 : (random.Below(5) == 0 ? 1 : 4);
      if (size < width) break;
      size_t at = random.Below(size - width + 1);
      if (random.Below(2) == 0) at &= ~(width - 1);
      uint64_t value;
      if (width == 4) {
        size_t pick = random.Below(sizeof(_EXTREMES32) / sizeof(_EXTREMES32[0]) + 2);
        value = pick < 12 ? _EXTREMES32[pick] : (pick == 12 ? size : size + 1);
      } else if (width == 2) {
        value = _EXTREMES16[random.Below(sizeof(_EXTREMES16) / sizeof(_EXTREMES16[0]))];
      } else {
        value = _EXTREMES8[random.Below(sizeof(_EXTREMES8) / sizeof(_EXTREMES8[0]))];
      }
      PutLittle(data, at, value, width);
      break;
    }
  }
}

// Input `index` of a target: the seeds as they are first, then mutants.
std::string MakeInput(const Corpus& seeds, uint64_t seed, const char* name, uint64_t index) {
  if (index < seeds.size()) return seeds[index];
  Random random(seed ^ NameHash(name) ^ (index * 0xD1B54A32D192ED03ull));
  std::string data = seeds.empty() ? std::string() : seeds[random.Below(seeds.size())];
  int mutations = 1 + (int) random.Below(4);
  for (int i = 0; i < mutations; ++i) MutateOnce(data, random);
  return data;
}

// ---- allocation counting ---------------------------------------------------------------

typedef LPVOID(WINAPI* HeapAllocFn)(HANDLE, DWORD, SIZE_T);
typedef LPVOID(WINAPI* HeapReAllocFn)(HANDLE, DWORD, LPVOID, SIZE_T);
typedef void* (*MallocFn)(size_t);
typedef void* (*CallocFn)(size_t, size_t);
typedef void* (*ReallocFn)(void*, size_t);

HeapAllocFn sHeapAlloc = nullptr;
HeapReAllocFn sHeapReAlloc = nullptr;
MallocFn sMalloc = nullptr;
CallocFn sCalloc = nullptr;
ReallocFn sRealloc = nullptr;

volatile bool sArmed = false;
uint64_t sLimit = 0;
uint64_t sLargest = 0;
uint64_t sRefused = 0;

// True when a request of `size` bytes may go ahead.
bool Allow(uint64_t size) {
  if (!sArmed) return true;
  if (size > sLargest) sLargest = size;
  if (size <= sLimit) return true;
  if (size > sRefused) sRefused = size;
  return false;
}

LPVOID WINAPI CountedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
  return Allow(size) ? sHeapAlloc(heap, flags, size) : nullptr;
}
LPVOID WINAPI CountedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
  return Allow(size) ? sHeapReAlloc(heap, flags, block, size) : nullptr;
}
void* CountedMalloc(size_t size) { return Allow(size) ? sMalloc(size) : nullptr; }
void* CountedCalloc(size_t count, size_t size) {
  return Allow((uint64_t) count * size) ? sCalloc(count, size) : nullptr;
}
void* CountedRealloc(void* block, size_t size) { return Allow(size) ? sRealloc(block, size) : nullptr; }

bool HookAllocators() {
  sHeapAlloc = (HeapAllocFn) QarnoTest::HookImport("kernel32.dll", "HeapAlloc", (void*) &CountedHeapAlloc);
  sHeapReAlloc =
      (HeapReAllocFn) QarnoTest::HookImport("kernel32.dll", "HeapReAlloc", (void*) &CountedHeapReAlloc);
  sMalloc = (MallocFn) QarnoTest::HookImport("msvcrt.dll", "malloc", (void*) &CountedMalloc);
  sCalloc = (CallocFn) QarnoTest::HookImport("msvcrt.dll", "calloc", (void*) &CountedCalloc);
  sRealloc = (ReallocFn) QarnoTest::HookImport("msvcrt.dll", "realloc", (void*) &CountedRealloc);
  return sHeapAlloc != nullptr && sMalloc != nullptr;
}

// ---- the input under test, and what ends a run -----------------------------------------

const char* sCurrentTarget = "";
uint64_t sCurrentIndex = 0;
const std::string* sCurrentInput = nullptr;
volatile DWORD sStartTick = 0;
volatile bool sRunning = false;
const char* sFailure = nullptr;

// failures/<target>-<number>.bin (or -replay.bin); written with the system
// calls alone, so that it works from the crash filter too.
void SaveInput(const char* kind) {
  if (sCurrentInput == nullptr) return;
  CreateDirectoryW(L"failures", nullptr);
  char number[24] = "replay", path[MAX_PATH];
  if (sCurrentIndex != _REPLAY) snprintf(number, sizeof(number), "%llu", (unsigned long long) sCurrentIndex);
  snprintf(path, sizeof(path), "failures\\%s-%s.bin", sCurrentTarget, number);
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (file != INVALID_HANDLE_VALUE) {
    WriteFile(file, sCurrentInput->data(), (DWORD) sCurrentInput->size(), &written, nullptr);
    CloseHandle(file);
  }
  fprintf(stderr, "[fuzz] %s: %s on input %s (%u bytes), kept as %s\n", sCurrentTarget, kind, number,
          (unsigned) sCurrentInput->size(), path);
  fflush(stderr);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info) {
  sArmed = false;
  char kind[96];
  snprintf(kind, sizeof(kind), "crash (exception 0x%08lX at %p)", info->ExceptionRecord->ExceptionCode,
           info->ExceptionRecord->ExceptionAddress);
  SaveInput(kind);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

void AbortHandler(int) {
  sArmed = false;
  SaveInput("abort");
  TerminateProcess(GetCurrentProcess(), 3);
}

DWORD WINAPI Watchdog(void*) {
  for (;;) {
    Sleep(250);
    if (sRunning && GetTickCount() - sStartTick > _HANG_MILLISECONDS) {
      sArmed = false;
      SaveInput("hang (over 10 s)");
      TerminateProcess(GetCurrentProcess(), 2);
    }
  }
}

// ---- running inputs --------------------------------------------------------------------

// The input at the end of its pages, the page after it inaccessible.
class GuardedCopy {
 public:
  ~GuardedCopy() { Free(); }
  const Qarno::_byte* Place(const std::string& data) {
    size_t need = (data.size() + mPage - 1) / mPage * mPage;
    if (need == 0) need = mPage;
    if (need > mRoom) {
      Free();
      mBase = (Qarno::_byte*) VirtualAlloc(nullptr, need + mPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
      if (mBase == nullptr) return nullptr;
      mRoom = need;
      DWORD old;
      VirtualProtect(mBase + mRoom, mPage, PAGE_NOACCESS, &old);
    }
    DWORD old;
    VirtualProtect(mBase, mRoom, PAGE_READWRITE, &old);
    Qarno::_byte* at = mBase + mRoom - data.size();
    memcpy(at, data.data(), data.size());
    VirtualProtect(mBase, mRoom, PAGE_READONLY, &old);
    return at;
  }

 private:
  void Free() {
    if (mBase != nullptr) VirtualFree(mBase, 0, MEM_RELEASE);
    mBase = nullptr;
    mRoom = 0;
  }
  Qarno::_byte* mBase = nullptr;
  size_t mRoom = 0;
  size_t mPage = 4096;
};

// Runs one input; true when it passed.
bool RunOne(const Target& target, const std::string& data, uint64_t index, GuardedCopy& copy) {
  sCurrentIndex = index;
  sCurrentInput = &data;
  sFailure = nullptr;
  sLargest = 0;
  sRefused = 0;
  sLimit = target.mAllowance + (uint64_t) target.mGrowth * data.size();
  const Qarno::_byte* bytes = copy.Place(data);
  if (bytes == nullptr) {
    fprintf(stderr, "[fuzz] no pages for an input of %u bytes\n", (unsigned) data.size());
    return false;
  }
  sStartTick = GetTickCount();
  sRunning = true;
  sArmed = true;
  target.mRun(bytes, data.size());
  sArmed = false;
  sRunning = false;
  bool passed = true;
  if (sRefused > 0) {
    char kind[128];
    snprintf(kind, sizeof(kind), "allocation of %llu bytes (allowance %llu)", (unsigned long long) sRefused,
             (unsigned long long) sLimit);
    SaveInput(kind);
    passed = false;
  }
  if (sFailure != nullptr) {
    SaveInput(sFailure);
    passed = false;
  }
  return passed;
}

struct Options {
  uint64_t mRuns = 1000;
  uint64_t mSeed = _DEFAULT_SEED;
  const char* mTarget = nullptr;
  long long mInput = -1;
  const char* mReplay = nullptr;
};

bool ReadFileBytes(const char* path, std::string& data) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  char piece[4096];
  size_t n;
  while ((n = fread(piece, 1, sizeof(piece), file)) > 0) data.append(piece, n);
  fclose(file);
  return true;
}

int RunTarget(const Target& target, const Options& options) {
  sCurrentTarget = target.mName;
  Corpus seeds = target.mSeeds();
  GuardedCopy copy;
  if (options.mReplay != nullptr) {
    std::string data;
    if (!ReadFileBytes(options.mReplay, data)) {
      fprintf(stderr, "[fuzz] cannot read %s\n", options.mReplay);
      return 1;
    }
    bool passed = RunOne(target, data, _REPLAY, copy);
    printf("[fuzz] %s: replay of %s %s\n", target.mName, options.mReplay, passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
  }
  uint64_t first = options.mInput >= 0 ? (uint64_t) options.mInput : 0;
  uint64_t end = options.mInput >= 0 ? first + 1 : options.mRuns;
  uint64_t failures = 0, largest = 0;
  LARGE_INTEGER frequency, start, stop;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  for (uint64_t i = first; i < end; ++i) {
    std::string data = MakeInput(seeds, options.mSeed, target.mName, i);
    if (!RunOne(target, data, i, copy)) ++failures;
    if (sLargest > largest) largest = sLargest;
  }
  QueryPerformanceCounter(&stop);
  double seconds = (double) (stop.QuadPart - start.QuadPart) / (double) frequency.QuadPart;
  printf("[fuzz] %-22s %8llu inputs in %7.2f s, %9.0f inputs/s, largest allocation %llu bytes, %llu failing\n",
         target.mName, (unsigned long long) (end - first), seconds, seconds > 0 ? (end - first) / seconds : 0.0,
         (unsigned long long) largest, (unsigned long long) failures);
  fflush(stdout);
  sCurrentInput = nullptr;
  return failures == 0 ? 0 : 1;
}

}  // namespace

Registration::Registration(const Target& target) { Targets().push_back(target); }

void Fail(const char* what) {
  if (sFailure == nullptr) sFailure = what;
}

const std::wstring& TempFolderPath() {
  static QarnoTest::TempFolder sFolder(L"fuzz");
  return sFolder.Path();
}

std::wstring TempPath(const wchar_t* name) { return TempFolderPath() + L"\\" + name; }

std::wstring WriteTempFile(const wchar_t* name, const Qarno::_byte* data, size_t size) {
  wchar_t path[MAX_PATH];
  _snwprintf(path, MAX_PATH, L"%ls\\%ls", TempFolderPath().c_str(), name);
  path[MAX_PATH - 1] = 0;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (file != INVALID_HANDLE_VALUE) {
    if (size > 0) WriteFile(file, data, (DWORD) size, &written, nullptr);
    CloseHandle(file);
  }
  return path;
}

std::string ReadTempFile(const wchar_t* name) { return QarnoTest::TempFolder::ReadBytes(TempPath(name)); }

}  // namespace QarnoFuzz

using namespace QarnoFuzz;

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--runs" && value) {
      options.mRuns = strtoull(value, nullptr, 10);
    } else if (arg == "--seed" && value) {
      options.mSeed = strtoull(value, nullptr, 0);
    } else if (arg == "--target" && value) {
      options.mTarget = value;
    } else if (arg == "--input" && value) {
      options.mInput = strtoll(value, nullptr, 10);
    } else if (arg == "--replay" && value) {
      options.mReplay = value;
    } else {
      fprintf(stderr, "usage: %s [--runs N] [--seed S] [--target NAME [--input I | --replay FILE]]\n", argv[0]);
      return 2;
    }
    ++i;
  }
  if ((options.mInput >= 0 || options.mReplay != nullptr) && options.mTarget == nullptr) {
    fprintf(stderr, "[fuzz] --input and --replay need --target\n");
    return 2;
  }
  if (!HookAllocators()) {
    fprintf(stderr, "[fuzz] the allocator imports were not found\n");
    return 2;
  }
  SetUnhandledExceptionFilter(&CrashFilter);
  signal(SIGABRT, &AbortHandler);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  CloseHandle(CreateThread(nullptr, 0, &Watchdog, nullptr, 0, nullptr));

  int status = 0, ran = 0;
  for (const Target& target : Targets()) {
    if (options.mTarget != nullptr && strcmp(options.mTarget, target.mName) != 0) continue;
    ++ran;
    if (RunTarget(target, options) != 0) status = 1;
  }
  if (ran == 0) {
    fprintf(stderr, "[fuzz] no target named %s\n", options.mTarget ? options.mTarget : "(any)");
    return 2;
  }
  return status;
}
