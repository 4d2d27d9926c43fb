// The hall link against the stand-in "HallProcMsgHelper.dll", which writes
// every call (and the exact message bytes) to a record file.
//
// Order matters in this file: once a client exists, the library stays
// loaded for the rest of the process, so the cases that need it unloaded
// come first.
#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "Launcher/Services/HallLink.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Platform/FileSystem.h"
#include "Support/LogCapture.h"
#include "Support/Paths.h"
#include "Support/TempFolder.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// The expected message: kind 3, length, second, first, n1, text 1, n2,
// text 2, then zeros up to 8 + 2 x length bytes.
std::string Message(unsigned first, unsigned second, const std::string& t1, const std::string& t2) {
  auto word = [](unsigned v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; };
  auto half = [](unsigned v) { return std::string{(char)v, (char)(v >> 8)}; };
  unsigned length = 12 + (unsigned)t1.size() + (unsigned)t2.size();
  std::string m = word(3) + word(length) + word(second) + word(first) + half((unsigned)t1.size()) + t1 +
                  half((unsigned)t2.size()) + t2;
  m.resize(8 + 2 * length, '\0');
  return m;
}

// The stand-in's record of calls, one line each.
class HallRecord {
 public:
  HallRecord() : mFolder(L"hall") {
    mPath = mFolder / L"record.txt";
    ::SetEnvironmentVariableW(L"QARNO_HALL_RECORD", mPath.c_str());
    ::SetEnvironmentVariableW(L"QARNO_HALL_READY", nullptr);
    ::SetEnvironmentVariableW(L"QARNO_HALL_SEND", nullptr);
    ::SetEnvironmentVariableW(L"QARNO_HALL_NULL", nullptr);
  }
  ~HallRecord() { ::SetEnvironmentVariableW(L"QARNO_HALL_RECORD", nullptr); }
  std::vector<std::string> Lines() {
    std::string bytes;
    std::vector<std::string> lines;
    if (!TempFolder::TryReadBytes(mPath, bytes)) return lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Lines of the calls, without the library's attach and detach lines.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (auto& l : Lines())
      if (l.compare(0, 6, "attach") != 0 && l != "detach") calls.push_back(l);
    return calls;
  }
  void Clear() { ::DeleteFileW(mPath.c_str()); }
  TempFolder mFolder;
  std::wstring mPath;
};

// Makes the stand-in of a folder findable by its bare name.
class DllFolder {
 public:
  explicit DllFolder(const wchar_t* name) { ::SetDllDirectoryW((ProgramFolder() + L"\\" + name).c_str()); }
  ~DllFolder() { ::SetDllDirectoryW(nullptr); }
};

bool HallLoaded() { return ::GetModuleHandleW(L"HallProcMsgHelper.dll") != nullptr; }

}  // namespace

TEST(HallLink, LibraryModuleLoadsWithItsFolderCurrentAndPutsTheFolderBack) {
  HallRecord record;
  TempFolder elsewhere(L"cwd");
  String before = Platform::PushCurrentDirectory(elsewhere.Path().c_str());
  {
    LibraryModule module;
    EXPECT_FALSE(module.Load((elsewhere / L"missing\\x.dll").c_str())) << "folder part that does not exist";
    EXPECT_EQ(nullptr, module.GetFunction("CreateClientProcMsgObject"));
    const std::wstring folder = ProgramFolder() + L"\\hall";
    ASSERT_TRUE(module.Load((folder + L"\\HallProcMsgHelper.dll").c_str()));
    EXPECT_NE(nullptr, module.GetFunction("CreateClientProcMsgObject"));
    EXPECT_EQ(nullptr, module.GetFunction("NoSuchExport"));
    EXPECT_FALSE(module.mFromMemory);
    EXPECT_EQ(Lower(Narrow(elsewhere.Path())), Lower(Narrow(Platform::GetCurrentDirectory().GetData())));
    ASSERT_FALSE(record.Lines().empty());
    EXPECT_EQ("attach " + Lower(Narrow(folder)), Lower(record.Lines()[0]));
  }
  EXPECT_FALSE(HallLoaded()) << "the record unloads its module";
  EXPECT_EQ("detach", record.Lines().back());
  Platform::PushCurrentDirectory(before);
}

TEST(HallLink, EachFailureIsLoggedAndAnsweredFalse) {
  HallRecord record;
  LogCapture log;
  {
    QarnoLauncherApp app;
    EXPECT_FALSE(app.CreateHallClient(L"cmd")) << "no library anywhere";
    EXPECT_EQ(1u, log.Count(L"[MC] Load HallProcMsgHelper library failed!", 1));
    EXPECT_EQ(1u, log.Count(L"[MC] Load HallProcMsgHelper library failed!", 2));
    EXPECT_FALSE(app.SendMsgToHall(1, 2, L"a", L"b")) << "no client";
  }
  {
    DllFolder folder(L"hall-nofactory");
    QarnoLauncherApp app;
    EXPECT_FALSE(app.CreateHallClient(L"cmd"));
    EXPECT_EQ(1u, log.Count(L"[MC] Load HallProcMsgHelper function failed!"));
  }
  EXPECT_FALSE(HallLoaded());
  {
    DllFolder folder(L"hall");
    ::SetEnvironmentVariableW(L"QARNO_HALL_NULL", L"1");
    QarnoLauncherApp app;
    EXPECT_FALSE(app.CreateHallClient(L"cmd"));
    EXPECT_EQ(1u, log.Count(L"[MC] Create hall client object failed!"));
    EXPECT_EQ(std::vector<std::string>{"create"}, record.Calls());
    EXPECT_FALSE(app.SendMsgToHall(1, 2, L"a", L"b"));
  }
  // No client was made: the settings object unloads the library.
  EXPECT_FALSE(HallLoaded());
  EXPECT_EQ("detach", record.Lines().back());
}

// A second client that the factory refuses leaves the live one in place:
// messages still go through it, and the library stays loaded under it.
TEST(HallLink, ARefusedSecondClientKeepsTheLiveOne) {
  HallRecord record;
  DllFolder folder(L"hall");
  ASSERT_FALSE(HallLoaded()) << "the cases before leave no client";
  {
    QarnoLauncherApp app;
    ASSERT_TRUE(app.CreateHallClient(L"first"));
    ::SetEnvironmentVariableW(L"QARNO_HALL_NULL", L"1");
    LogCapture log;
    EXPECT_FALSE(app.CreateHallClient(L"second"));
    EXPECT_EQ(1u, log.Count(L"[MC] Create hall client object failed!"));
    ::SetEnvironmentVariableW(L"QARNO_HALL_NULL", nullptr);
    record.Clear();
    EXPECT_TRUE(app.SendMsgToHall(1, 2, L"", L""));
    std::vector<std::string> expected = {"op3 1", "op4 32 " + Hex(Message(1, 2, "", ""))};
    EXPECT_EQ(expected, record.Calls());
  }
  EXPECT_TRUE(HallLoaded()) << "the live client's code would be unloaded under it";
  EXPECT_NE("detach", record.Lines().back());
}

TEST(HallLink, ConnectCallsInOrderWithTheCommandLineInUtf8CutAt2047Bytes) {
  HallRecord record;
  DllFolder folder(L"hall");
  LogCapture log;
  QarnoLauncherApp app;
  ASSERT_TRUE(app.CreateHallClient(L"-hall \x4e2d\x6587 \"x\""));
  EXPECT_EQ(1u, log.Count(L"[MC] Create hall client object Success!"));
  std::vector<std::string> expected = {"create", "op0", "op5 0000", "op1 " + Hex("-hall \xe4\xb8\xad\xe6\x96\x87 \"x\"")};
  EXPECT_EQ(expected, record.Calls());

  // A second call makes a new client on the loaded library.
  record.Clear();
  std::wstring longLine(3000, L'a');
  ASSERT_TRUE(app.CreateHallClient(longLine.c_str()));
  expected = {"create", "op0", "op5 0000", "op1 " + Hex(std::string(2047, 'a'))};
  EXPECT_EQ(expected, record.Calls());
}

TEST(HallLink, MessagesAreSentByteForByte) {
  HallRecord record;
  DllFolder folder(L"hall");
  QarnoLauncherApp app;
  ASSERT_TRUE(app.CreateHallClient(L""));
  const struct {
    unsigned first, second;
    std::wstring text1, text2;
    std::string utf1, utf2;
  } cases[] = {
      {0x11223344, 0x55667788, L"", L"", "", ""},
      {1, 2, std::wstring(100, L'x'), L"tail", std::string(63, 'x'), "tail"},
      {7, 9, L"\x4e2d\x6587", std::wstring(3000, L'y'), "\xe4\xb8\xad\xe6\x96\x87", std::string(2047, 'y')},
  };
  for (const auto& c : cases) {
    record.Clear();
    LogCapture log;
    ASSERT_TRUE(app.SendMsgToHall(c.first, c.second, c.text1.c_str(), c.text2.c_str()));
    std::string message = Message(c.first, c.second, c.utf1, c.utf2);
    std::vector<std::string> expected = {"op3 1", "op4 " + std::to_string(message.size()) + " " + Hex(message)};
    EXPECT_EQ(expected, record.Calls()) << c.utf1.size();
    EXPECT_EQ(1u, log.Count(L"[MC] Send msg to hall client success!"));
  }
  // Empty texts, as the hall got them: 32 bytes, the length field 12, the
  // last 12 bytes zero.
  record.Clear();
  ASSERT_TRUE(app.SendMsgToHall(5, 6, L"", L""));
  ASSERT_EQ(2u, record.Calls().size());
  const std::string sent = record.Calls()[1];
  ASSERT_EQ(0u, sent.compare(0, 7, "op4 32 ")) << sent;
  const std::string bytes = sent.substr(7);
  ASSERT_EQ(64u, bytes.size());
  EXPECT_EQ("0c000000", bytes.substr(8, 8));
  EXPECT_EQ(std::string(24, '0'), bytes.substr(40));

  // Not ready: nothing is sent.
  record.Clear();
  ::SetEnvironmentVariableW(L"QARNO_HALL_READY", L"0");
  EXPECT_FALSE(app.SendMsgToHall(1, 2, L"a", L"b"));
  EXPECT_EQ(std::vector<std::string>{"op3 0"}, record.Calls());

  // Refused by the hall: the error code is logged.
  ::SetEnvironmentVariableW(L"QARNO_HALL_READY", nullptr);
  ::SetEnvironmentVariableW(L"QARNO_HALL_SEND", L"7");
  LogCapture log;
  EXPECT_FALSE(app.SendMsgToHall(1, 2, L"a", L"b"));
  EXPECT_EQ(1u, log.Count(L"[MC] Send msg to hall client failed! Error Code:7", 1));
  EXPECT_EQ(1u, log.Count(L"[MC] Send msg to hall client failed! Error Code:7", 2));
}

TEST(HallLink, TheLibraryOfALiveClientStaysLoadedAfterTheSettingsObject) {
  HallRecord record;
  DllFolder folder(L"hall");
  {
    QarnoLauncherApp app;
    ASSERT_TRUE(app.CreateHallClient(L"cmd"));
  }
  ASSERT_TRUE(HallLoaded()) << "the client's code would be unloaded under it";
  EXPECT_NE("detach", record.Lines().back());
}
