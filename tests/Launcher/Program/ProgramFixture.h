// The program tests' fixture: the launcher program as a person starts it,
// a real process under Wine with a display, each run in its own temporary
// start folder, in the program tests' own Wine prefix (so the user profile
// it writes into is theirs alone). The builds started: the product
// (Qarno.exe, both scripts embedded), a build without scripts
// (QarnoBare.exe), whose scripts, when a test wants any, are files in the
// start folder, and test-double builds (QarnoNoMain.exe, QarnoLocal.exe).
#pragma once

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>

#include "Common/MD5.h"
#include "Launcher/Program/LauncherProcess.h"
#include "Support/HttpTestServer.h"
#include "Support/Packed.h"
#include "Support/Paths.h"
#include "Support/TempFolder.h"
#include "Support/WindowPixels.h"

namespace QarnoTest {

inline std::wstring BareProgram() { return QarnoTest::ProgramFolder() + L"\\QarnoBare.exe"; }
inline std::wstring ProductProgram() { return QarnoTest::ProgramFolder() + L"\\..\\..\\..\\Launcher\\Program\\Qarno.exe"; }

inline std::wstring Special(int csidl) {
  wchar_t path[MAX_PATH] = {};
  ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

inline bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string Read(const std::wstring& path) {
  std::string bytes;
  TempFolder::TryReadBytes(path, bytes);
  return bytes;
}

// ASCII texts only.
inline std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

inline std::string Utf16(const std::wstring& text) { return std::string((const char*) text.data(), text.size() * 2); }

// The files of a folder whose names match a wildcard pattern.
inline std::vector<std::wstring> Files(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"\\" + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(data.cFileName);
  while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return names;
}

// A throwaway root in this prefix's root store for the life of the object.
class TrustedRoot {
 public:
  explicit TrustedRoot(const std::wstring& der) {
    std::string bytes = Read(der);
    mStore = ::CertOpenSystemStoreW(0, L"ROOT");
    if (mStore == nullptr || bytes.empty()) return;
    ::CertAddEncodedCertificateToStore(mStore, X509_ASN_ENCODING, (const BYTE*) bytes.data(), (DWORD) bytes.size(),
                                       CERT_STORE_ADD_REPLACE_EXISTING, &mCert);
  }
  ~TrustedRoot() {
    if (mCert != nullptr) ::CertDeleteCertificateFromStore(mCert);
    if (mStore != nullptr) ::CertCloseStore(mStore, 0);
  }
  bool Added() const { return mCert != nullptr; }

 private:
  HCERTSTORE mStore = nullptr;
  PCCERT_CONTEXT mCert = nullptr;
};

// A start folder of its own and the launcher's per-user folder for the
// application name the scripts leave (none here: "qarno" itself), kept
// clean around every test.
class Program : public ::testing::Test {
 protected:
  Program() : mStart(L"start") {}
  void SetUp() override {
    mProfileData = Special(CSIDL_PROFILE) + L"\\qarno";
    ::DeleteFileW(InstallInfo().c_str());
  }
  void TearDown() override { ::DeleteFileW(InstallInfo().c_str()); }
  std::wstring InstallInfo() const { return mProfileData + L"\\\\install.inf"; }
  void Write(const std::wstring& name, const std::string& bytes) { TempFolder::WriteBytes(mStart / name, bytes); }
  // Runs the program debugged to its end (at most 60 s); once its main
  // window shows, the launcher is closed as a person does.
  void RunToEnd(LauncherProcess& run, const std::wstring& program, const std::wstring& arguments = L"",
                const std::wstring& folder = L"", bool debugged = true) {
    ASSERT_TRUE(run.Start(program, arguments, folder.empty() ? mStart.Path() : folder, debugged));
    RunToEndAfterStart(run);
  }
  // The same for a launcher already started.
  void RunToEndAfterStart(LauncherProcess& run) {
    bool shown = false;
    ASSERT_TRUE(run.WaitFor(
        [&] {
          shown = !run.Windows(L"Qarno Main Window").empty();
          return shown || run.Wait(0);
        },
        60000))
        << "the launcher neither ended nor showed its main window";
    if (shown) ASSERT_TRUE(run.CloseAndConfirm(30000)) << "the launcher did not end when closed";
    ASSERT_TRUE(run.Wait(5000));
  }

  TempFolder mStart;
  std::wstring mProfileData;
};

}  // namespace QarnoTest

