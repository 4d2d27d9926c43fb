// Helpers of the download and upgrade tests: a fixture that works in a
// fresh current folder with the fake tick, and digest texts. Test code only.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <functional>
#include <memory>
#include <string>

#include "Common/MD5.h"
#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Net/McState.h"
#include "Platform/FileSystem.h"
#include "Platform/Thread.h"
#include "Platform/Tick.h"
#include "Support/TempFolder.h"

namespace QarnoTest {

// Copies by length, so a zero character inside the text does not cut the comparison short.
inline std::wstring W(const Qarno::String& s) { return std::wstring(s.GetData(), s.Length()); }

inline Qarno::MD5Code EngineDigest(const std::string& bytes) {
  return Qarno::MD5::Calculate(bytes.data(), (Qarno::_dword) bytes.size());
}
inline std::wstring EngineDigestText(const std::string& bytes) { return W(EngineDigest(bytes).ToText()); }

// Cuts each UTF-16 unit down to one char, so it is fit for ASCII text only.
inline std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// Waits (really) until `done` holds; false after about 20 s.
inline bool WaitFor(const std::function<bool()>& done) {
  // Counts real sleeps instead of reading the engine's tick, because the fake tick stands still
  // until a test moves it.
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    ::Sleep(10);
  }
  return false;
}

// The worker thread changes this value while a test polls it. The volatile read makes the compiler
// load it from memory each time.
inline float Progress(const float& value) { return *(const volatile float*) &value; }

// McState and the trust lists are static, so TearDown has to undo whatever a test left in them.
class DownloadsFixture : public ::testing::Test {
 protected:
  static Qarno::_dword FakeTick() { return sNow; }
  void SetUp() override {
    sNow = 100000;
    Qarno::Platform::SetTickSource(FakeTick);
    mFolder.reset(new TempFolder(L"downloads"));
    mPrevious = Qarno::Platform::PushCurrentDirectory(mFolder->Path().c_str());
  }
  void TearDown() override {
    Qarno::McState& s = Qarno::McState::sState;
    // Both workers go before the buffers and file names are released, as a running download could
    // still be using them.
    Qarno::McState::DeleteThread();
    delete s.mThread2;
    s.mThread2 = nullptr;
    s.mData.Release();
    s.mData2.Release();
    s.mFile = Qarno::String();
    s.mFile2 = Qarno::String();
    s.mKind = Qarno::McState::_KIND_NONE;
    s.mProgress = s.mProgress2 = 0.0f;
    s.mStallTick = 0;
    // The temporary folder must stop being current before mFolder.reset() can delete it.
    Qarno::Platform::PushCurrentDirectory(mPrevious);
    Qarno::Platform::SetTickSource(nullptr);
    Qarno::LoaderHost::SetDefaultTrust();
    mFolder.reset();
  }
  // Adds to the accepted digests for the current test; SetDefaultTrust in TearDown drops the
  // addition.
  void Accept(const std::string& bytes) { Qarno::LoaderHost::sTrust.mDigests.Append(EngineDigest(bytes)); }
  std::wstring In(const std::wstring& name) const { return *mFolder / name; }

  // Static because the tick source is a plain function without an object to read from.
  static inline Qarno::_dword sNow = 100000;
  std::unique_ptr<TempFolder> mFolder;
  Qarno::String mPrevious;
};

}  // namespace QarnoTest
