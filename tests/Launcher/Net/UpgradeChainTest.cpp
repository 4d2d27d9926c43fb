// The self-upgrade in real processes: the launcher stand-in (the "old
// build") checks, downloads and starts a copy of itself that carries
// another build mark (the "new build"), which replaces the old program
// file and starts it to delete the temporary build. Every stage appends
// its lines to one record file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Launcher/Net/DownloadsTestSupport.h"
#include "Platform/Shell.h"
#include "Platform/System.h"
#include "Support/HttpTestServer.h"
#include "Support/Packed.h"
#include "Support/Paths.h"

using namespace Qarno;
using QarnoTest::HttpRequest;
using QarnoTest::HttpResponse;
using QarnoTest::HttpTestServer;
using QarnoTest::TempFolder;
using QarnoTest::W;
using QarnoTest::WaitFor;

namespace {

// The first call only measures and the second fills the string. The length is passed explicitly,
// so no terminating zero is counted; empty input gives an empty string.
std::wstring FromUtf8(const std::string& s) {
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), (int) s.size(), nullptr, 0);
  std::wstring w(n, 0);
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), (int) s.size(), &w[0], n);
  return w;
}

// Both builds come from one probe executable. The tests steer the child processes through
// inherited environment variables and the local server's answers, then judge them by the record
// file, the requests and the files left on disk.
class UpgradeChain : public ::testing::Test {
 protected:
  void SetUp() override {
    static int sCount = 0;
    // Blanks in this folder and in "old build" make every missing quote in the chain's command
    // lines visible.
    mFolder.reset(new TempFolder(L"upgrade chain"));
    ::CreateDirectoryW((*mFolder / L"old build").c_str(), nullptr);
    mOld = *mFolder / L"old build\\probe.exe";
    mRecord = *mFolder / L"record.txt";
    mOldBytes = TempFolder::ReadBytes(QarnoTest::ProgramFolder() + L"\\QarnoUpgradeProbe.exe");
    const std::string mark = "QARNO-PROBE-BUILD-A";
    size_t at = mOldBytes.find(mark);
    ASSERT_NE(std::string::npos, at);
    // The mark must occur exactly once, or the patch below might change some other text. A failed
    // assertion in SetUp also keeps the test body from running.
    ASSERT_EQ(std::string::npos, mOldBytes.find(mark, at + 1));
    mNewBytes = mOldBytes;
    // The mark has 19 characters, so the byte at offset 18 turns from A to B. The file keeps its
    // size, but its digest changes, which makes it a different build.
    mNewBytes[at + mark.size() - 1] = 'B';
    TempFolder::WriteBytes(mOld, mOldBytes);
    // The process id and counter give each test its own application folder, so a build left by
    // another run can't be mistaken for this one's download.
    mApp = L"probe" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++sCount);
    mAppFolder = W(Platform::GetSpecialFolder()) + L"\\qarno\\" + mApp;
    // The downloaded file carries the digest of its contents in brackets after the application
    // name, so the tests can work out the path beforehand.
    mNewPath = mAppFolder + L"\\" + mApp + L"[" + QarnoTest::EngineDigestText(mNewBytes) + L"].exe";
    ASSERT_TRUE(mServer.Start([this](const HttpRequest& r) { return Answer(r); }));
    SetEnv(L"QARNO_PROBE_RECORD", mRecord);
    SetEnv(L"QARNO_PROBE_APP", mApp);
    SetEnv(L"QARNO_PROBE_MC", mServer.Url("/mc"));
    SetEnv(L"QARNO_PROBE_MD5", mServer.Url("/md5"));
    SetEnv(L"QARNO_PROBE_REPORT", mServer.Url("/report"));
    SetEnv(L"QARNO_PROBE_TRUST", QarnoTest::EngineDigestText(mNewBytes));
    // The build travels packed, while the digest text is that of the unpacked bytes. Tests that
    // change one usually have to change the other.
    mServed = QarnoTest::Packed(mNewBytes);
    mDigestText = QarnoTest::Narrow(QarnoTest::EngineDigestText(mNewBytes));
  }
  void TearDown() override {
    // The server comes first because its handler reads the fixture's fields. Several of them are
    // declared after mServer and would be destroyed before it.
    mServer.Stop();
    // The environment belongs to the whole test process; values left here would be inherited by
    // programs that later tests start.
    for (const wchar_t* name : {L"QARNO_PROBE_RECORD", L"QARNO_PROBE_APP", L"QARNO_PROBE_MC", L"QARNO_PROBE_MD5",
                                L"QARNO_PROBE_REPORT", L"QARNO_PROBE_TRUST"})
      ::SetEnvironmentVariableW(name, nullptr);
    // The application folder lies under the special folder, not in mFolder, so it needs its own
    // removal.
    Platform::RemoveDirectoryTree(mAppFolder.c_str());
    mFolder.reset();
  }
  static void SetEnv(const wchar_t* name, const std::wstring& value) {
    ::SetEnvironmentVariableW(name, value.c_str());
  }
  // The answer is built from the current fields at each request, so a test can change the digest
  // or the build between runs without restarting the server.
  HttpResponse Answer(const HttpRequest& r) {
    HttpResponse a;
    if (r.mPath == "/md5") a.mBody = mDigestText;
    if (r.mPath == "/mc") a.mBody = mServed;
    if (r.mPath == "/mc" && mServed.empty()) a.mStatus = 404;
    if (r.mPath == "/mc" && mHalf) {
      // Integer division: of 1001 bytes, 500 are sent before the connection goes silent.
      a.mCutAfter = (long long) mServed.size() / 2;
      a.mStallAfterCut = true;
    }
    if (r.mPath == "/report") a.mBody = "ok";
    return a;
  }
  std::vector<std::wstring> Record() {
    std::vector<std::wstring> lines;
    std::wstring text = FromUtf8(TempFolder::ReadBytes(mRecord));
    size_t from = 0, end;
    // Only lines ended by a line feed count: "a\nb" gives just "a". A poll therefore can't match a
    // line that is still being written.
    while ((end = text.find(L'\n', from)) != std::wstring::npos) {
      lines.push_back(text.substr(from, end - from));
      from = end + 1;
    }
    return lines;
  }
  // Reads the file afresh at each call and needs the whole line to match, which makes it usable as
  // the condition of WaitFor.
  bool Recorded(const std::wstring& line) {
    for (auto& l : Record())
      if (l == line) return true;
    return false;
  }
  size_t CountContaining(const std::wstring& part) {
    size_t n = 0;
    for (auto& l : Record())
      if (l.find(part) != std::wstring::npos) ++n;
    return n;
  }
  // Starts the old build's check stage and waits for the line `last`.
  void RunUntil(const std::wstring& program, const std::wstring& arguments, const std::wstring& last) {
    std::wstring command = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    // A failed ASSERT leaves only this helper, so the calling test still goes on to its own
    // checks. The working directory is also where the mc.cfg of the disabled case is placed.
    ASSERT_TRUE(Platform::StartProcess(command.c_str(), mFolder->Path().c_str()));
    ASSERT_TRUE(WaitFor([&] { return Recorded(last); })) << QarnoTest::Narrow(FromUtf8(TempFolder::ReadBytes(mRecord)));
    ::Sleep(200);  // the last process ends
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (auto& r : mServer.Requests()) paths.push_back(r.mPath);
    return paths;
  }

  std::unique_ptr<TempFolder> mFolder;
  HttpTestServer mServer;
  std::wstring mOld, mRecord, mApp, mAppFolder, mNewPath;
  std::string mOldBytes, mNewBytes, mServed, mDigestText;
  bool mHalf = false;
};

}  // namespace

TEST_F(UpgradeChain, CheckCopyDeleteReplaceTheOldProgramByTheNewBuild) {
  // The number after "exit" is the stage and the next is its exit code, so this waits for the
  // third process of the chain.
  RunUntil(mOld, L"", L"exit 2 0");
  // Equality proves both the order and that each address is asked just once; the copy and delete
  // stages request nothing.
  EXPECT_EQ((std::vector<std::string>{"/report", "/md5", "/mc"}), Paths());
  std::vector<std::wstring> stages;
  for (auto& l : Record())
    if (l.compare(0, 6, L"stage ") == 0 || l.compare(0, 5, L"exit ") == 0) stages.push_back(l);
  // Every program by its full path in quotes, and the paths with blanks
  // after the switches, which end the command lines, too.
  std::vector<std::wstring> expected = {
      L"stage 0 A " + mOld + L" | \"" + mOld + L"\"",
      L"exit 0 2",
      L"stage 1 B " + mNewPath + L" | \"" + mNewPath + L"\" -probe /copy \"" + mOld + L"\"",
      L"exit 1 2",
      L"stage 2 B " + mOld + L" | \"" + mOld + L"\" -probe /delete \"" + mNewPath + L"\"",
      L"exit 2 0",
  };
  EXPECT_EQ(expected, stages);
  EXPECT_TRUE(Recorded(L"log [MC] Local mc md5 " + QarnoTest::EngineDigestText(mOldBytes) + L", remote mc md5 " +
                       QarnoTest::EngineDigestText(mNewBytes)));
  EXPECT_TRUE(Recorded(L"log [MC] Save file to " + mNewPath + L", 1"));
  EXPECT_TRUE(Recorded(L"progress 0.90"));
  EXPECT_TRUE(mNewBytes == TempFolder::ReadBytes(mOld));
  EXPECT_FALSE(TempFolder::Exists(mNewPath));
  EXPECT_FALSE(TempFolder::Exists(mOld + L".new"));
}

TEST_F(UpgradeChain, ARefusedOrUnstartableBuildIsDeletedAndTheOldBuildRunsOn) {
  // The digest text matches the served file in both cases, so the download itself succeeds. The
  // first build then fails on acceptance, because the accepted digest is another one; the second
  // is accepted but can't be started.
  struct Case {
    const char* name;
    std::string served;
    std::wstring trusted;
    std::wstring logged;
  } cases[] = {
      {"signed by nobody, digest not accepted", QarnoTest::Packed(mNewBytes), std::wstring(32, L'1'),
       L"is refused and deleted"},
      {"not a program", "this is not a program", QarnoTest::EngineDigestText("this is not a program"),
       L"log [MC] Cannot start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::DeleteFileW(mRecord.c_str());
    mServed = c.served;
    // The plain text is served unpacked, so its digest is taken directly; for the real build it is
    // taken before packing.
    std::string plain = c.served == "this is not a program" ? c.served : mNewBytes;
    mDigestText = QarnoTest::Narrow(QarnoTest::EngineDigestText(plain));
    SetEnv(L"QARNO_PROBE_TRUST", c.trusted);
    std::wstring file = mAppFolder + L"\\" + mApp + L"[" + QarnoTest::EngineDigestText(plain) + L"].exe";
    RunUntil(mOld, L"", L"exit 0 0");
    EXPECT_EQ(1u, CountContaining(c.logged));
    EXPECT_EQ(0u, CountContaining(L"stage 1"));
    EXPECT_TRUE(Recorded(L"progress 0.90"));
    EXPECT_FALSE(TempFolder::Exists(file));
    EXPECT_TRUE(mOldBytes == TempFolder::ReadBytes(mOld));
  }
}

TEST_F(UpgradeChain, CheckStageSkipsTheDownload) {
  // The lengths 31 and 33 enclose the one accepted length, 32. An invalid digest is logged with
  // its text and ends the check before the build is requested.
  struct Case {
    const char* name;
    std::string digestText;
    bool disabled;
    std::wstring logged;
  } cases[] = {
      {"31 characters", std::string(31, 'a'), false, L"log [MC] Get mc md5 fail " + std::wstring(31, L'a')},
      {"33 characters", std::string(33, 'a'), false, L"log [MC] Get mc md5 fail " + std::wstring(33, L'a')},
      {"the running build", QarnoTest::Narrow(QarnoTest::EngineDigestText(mOldBytes)), false, L"log [MC] No new build"},
      {"32 zeros against an unreadable file never match", std::string(32, '0'), false, L"log [MC] Local mc md5"},
      {"disabled in mc.cfg", mDigestText, true, L"log [MC] Upgrade disabled by local config"},
      // No build address: nothing to wait for (the stage does not hang).
      {"no build address", mDigestText, false, L"log [MC] MC download fail, md5 00000000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::DeleteFileW(mRecord.c_str());
    mServer.ClearRequests();
    mDigestText = c.digestText;
    // The switch is found behind another word on the first line and with a second line after it.
    if (c.disabled) TempFolder::WriteBytes(*mFolder / L"mc.cfg", "mclog noautoupgrade\r\nsecond line");
    bool zeros = c.digestText == std::string(32, '0');
    bool noAddress = std::string(c.name) == "no build address";
    // An empty value reaches the probe as an empty address. Setting the variable in every round
    // also restores the address after such a case.
    SetEnv(L"QARNO_PROBE_MC", noAddress ? std::wstring() : mServer.Url("/mc"));
    // 32 zeros: the build's server refuses it, the download stalls for 5 s
    // and its file is missing (all-zero digest).
    if (zeros) mServed = "";
    RunUntil(mOld, L"", L"exit 0 0");
    EXPECT_EQ(1u, CountContaining(c.logged));
    EXPECT_EQ(c.logged == L"log [MC] No new build" ? 1u : 0u, CountContaining(L"No new build"));
    std::vector<std::string> paths = Paths();
    EXPECT_EQ("/report", paths.empty() ? "" : paths[0]);
    // The start is reported even when upgrading is disabled, but no digest is requested.
    if (c.disabled) {
      EXPECT_EQ(1u, paths.size());
    }
    if (!c.disabled && !zeros) {
      // The report and the digest, but no request for the build.
      EXPECT_EQ(2u, paths.size());
    }
    if (zeros) {
      // At least three: the report, the digest and one or more attempts at the build.
      EXPECT_LE(3u, paths.size());  // the worker retries every second
      EXPECT_EQ(1u, CountContaining(L"log [MC] MC download fail, md5 00000000000000000000000000000000"));
    }
    EXPECT_EQ(0u, CountContaining(L"stage 1"));
    ::DeleteFileW((*mFolder / L"mc.cfg").c_str());
  }
}

TEST_F(UpgradeChain, ClosingTheSplashDuringTheDownloadStartsNothing) {
  mHalf = true;  // half of the build, then silence
  // The probe closes its splash after 1.5 seconds. TearDown doesn't clear this variable, so the
  // test removes it itself once the run is over.
  SetEnv(L"QARNO_PROBE_CLOSE", L"1500");
  // Exit code 2 also follows a successful hand-over, so the checks below must show separately that
  // no stage 1 ran.
  RunUntil(mOld, L"", L"exit 0 2");
  ::SetEnvironmentVariableW(L"QARNO_PROBE_CLOSE", nullptr);
  EXPECT_TRUE(Recorded(L"log [MC] Start download mc from " + mServer.Url("/mc")));
  EXPECT_TRUE(Recorded(L"progress 0.90"));
  EXPECT_EQ(0u, CountContaining(L"stage 1"));
  EXPECT_EQ(0u, CountContaining(L"Save file"));
  EXPECT_FALSE(TempFolder::Exists(mNewPath));
  EXPECT_TRUE(mOldBytes == TempFolder::ReadBytes(mOld));
}

TEST_F(UpgradeChain, CopyStageWaitsForAHeldOldProgramWithinThreeSeconds) {
  std::wstring newBuild = *mFolder / L"new build.exe";
  TempFolder::WriteBytes(newBuild, mNewBytes);
  // One hold ends inside the 3000 ms window, the other outlasts it. The value 4500 only selects
  // the second branch, which waits for the stage to give up instead of sleeping.
  for (DWORD held : {1000u, 4500u}) {
    SCOPED_TRACE(held);
    ::DeleteFileW(mRecord.c_str());
    // Share mode 0 keeps every other process from opening the old program, so it can't be replaced
    // until the handle is closed.
    HANDLE lock = ::CreateFileW(mOld.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    // The path after /copy is left unquoted although it contains blanks, so the stage has to take
    // everything up to the end of the line.
    std::wstring command = L"\"" + newBuild + L"\" -probe /copy " + mOld;
    ASSERT_TRUE(Platform::StartProcess(command.c_str(), mFolder->Path().c_str()));
    if (held < 3000) {
      ::Sleep(held);
      ::CloseHandle(lock);
      ASSERT_TRUE(WaitFor([&] { return Recorded(L"exit 2 0"); }));
      EXPECT_TRUE(Recorded(L"exit 1 2"));
      EXPECT_TRUE(mNewBytes == TempFolder::ReadBytes(mOld));
      EXPECT_FALSE(TempFolder::Exists(newBuild));  // the delete stage ran
      // The finished chain has overwritten the old program and deleted the new build; both are put
      // back for the next round.
      TempFolder::WriteBytes(mOld, mOldBytes);
      TempFolder::WriteBytes(newBuild, mNewBytes);
    } else {
      // Held past the window (until the stage gives up, however late the
      // process started): the old program is whole and untouched, nothing
      // is left beside it.
      bool gaveUp = WaitFor([&] { return Recorded(L"exit 1 0"); });
      ::CloseHandle(lock);
      // Asserted only after the handle is closed, so a failure doesn't leave the file locked. The
      // byte comparison below also needs the lock gone.
      ASSERT_TRUE(gaveUp);
      EXPECT_EQ(1u, CountContaining(L"log [MC] Cannot replace " + mOld + L" within 3000 ms"));
      EXPECT_TRUE(mOldBytes == TempFolder::ReadBytes(mOld));
      EXPECT_FALSE(TempFolder::Exists(mOld + L".new"));
      EXPECT_EQ(0u, CountContaining(L"stage 2"));
    }
    ::Sleep(200);
  }
}
