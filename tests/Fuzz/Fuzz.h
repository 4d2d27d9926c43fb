// QarnoFuzz - in-process fuzzing of the parsers of outside bytes.
//
// Adding a target: write one file tests/Fuzz/<Name>Fuzz.cpp (the folder's
// CMakeLists picks up every *Fuzz.cpp) holding a seed function, a run
// function and one QARNO_FUZZ_TARGET line:
//
//   static QarnoFuzz::Corpus Seeds() { return {Made("real sample"), ...}; }
//   static void Run(const Qarno::_byte* data, size_t size) { Parse(data, size); }
//   QARNO_FUZZ_TARGET("name", Seeds, Run, 64, QarnoFuzz::_ALLOWANCE);
//
// Seeds are real samples of the format, made in-process with the engine's
// own writers (or kept tiny in the file). Run feeds the bytes to the parser
// and checks whatever the parser promises (Fail reports a broken promise);
// it must leave nothing behind between calls. The two numbers bound one
// allocation: so many bytes per input byte on top of a fixed allowance
// (_ALLOWANCE, 1 MiB, unless the format's own design costs more). Link the
// target's library in the folder's CMakeLists if it is new. A parser that
// reads a file gets one with WriteTempFile, in the run's own temporary
// folder (seeds may keep fixed companion files there too).
//
// What the driver does (FuzzMain.cpp): for each target, N inputs (default
// 1000; `./qarno.sh fuzz` runs 10^5), each a seed put through 1-4 mutations
// (bit flips, byte sets, truncations, insertions, erasures, 8/16/32-bit
// length fields set to extremes) from a generator seeded by the target's
// name and the input's number, so input i of a target is the same on every
// run (`--target NAME --input I` runs that one alone). A crash or an input
// that runs longer than 10 s ends the run; an allocation beyond the
// target's allowance (counted through this program's imports of the heap
// and C runtime allocators, then refused) and a Fail are counted and the
// run goes on. Each failing input is kept as failures/<target>-<number>.bin
// in the working folder (`--replay FILE` feeds one back). Inputs per second
// are reported per target; the exit code is 1 when anything failed.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "Common/Engine.h"

namespace QarnoFuzz {

const size_t _ALLOWANCE = 1 << 20;

typedef std::vector<std::string> Corpus;
typedef Corpus (*SeedFunction)();
typedef void (*RunFunction)(const Qarno::_byte* data, size_t size);

struct Target {
  const char* mName;
  SeedFunction mSeeds;
  RunFunction mRun;
  size_t mGrowth;
  size_t mAllowance;
};

// Adds a target to the program's list (from a static initialiser).
struct Registration {
  explicit Registration(const Target& target);
};

// Reports that the current input broke a promise of the parser.
void Fail(const char* what);

// The run's temporary folder (made on first use, removed with everything
// inside when the program ends), and a path in it.
const std::wstring& TempFolderPath();
std::wstring TempPath(const wchar_t* name);
// Writes the bytes to TempPath(name), replacing the file; the path. The
// bytes go to the file as they are (no copy of the input is made).
std::wstring WriteTempFile(const wchar_t* name, const Qarno::_byte* data, size_t size);
// The whole file, as the seed functions read back what a writer made.
std::string ReadTempFile(const wchar_t* name);

}  // namespace QarnoFuzz

#define QARNO_FUZZ_JOIN2(a, b) a##b
#define QARNO_FUZZ_JOIN(a, b) QARNO_FUZZ_JOIN2(a, b)
#define QARNO_FUZZ_TARGET(name, seeds, run, growth, allowance)           \
  static QarnoFuzz::Registration QARNO_FUZZ_JOIN(sFuzzTarget, __LINE__)( \
      QarnoFuzz::Target{name, seeds, run, growth, allowance})
