/*
 * Controls an nginx instance through a helper process, one text line out and one line back per
 * loopback connection. Command is the shared path for this: it finds the helper, sends the line
 * and turns the answer into a result or an error text. Start must succeed first, because it stores
 * the id, port and folder; the other commands report failure while the id is 0. Url, Root, Publish
 * and AccessLog use the stored port and folder without asking the helper.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "Support/NginxServer.h"

#include "Support/TempFolder.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace QarnoTest {

namespace {

std::wstring Widen(const std::string& text) {
  // The first call only measures. With an explicit length no terminator is counted, so the string
  // gets exactly n units.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0);
  std::wstring out(n, L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n);
  return out;
}

// A Unix path as Wine shows it: drive Z: is the root of the file system.
std::wstring WindowsPath(const std::wstring& unix) {
  // "/tmp/a b/" becomes "Z:\tmp\a b"; "/" stays "Z:\" because trimming stops at three characters.
  std::wstring out = L"Z:" + unix;
  for (wchar_t& c : out)
    if (c == L'/') c = L'\\';
  while (out.size() > 3 && out.back() == L'\\') out.pop_back();
  return out;
}

}  // namespace

NginxServer::~NginxServer() {
  if (mId == 0) return;
  std::string reply;
  Command("remove " + std::to_string(mId), reply);
}

bool NginxServer::Command(const std::string& line, std::string& reply) {
  reply.clear();
  wchar_t state[2048];
  // A result of 2048 or more is the size needed, with the path not copied, so it fails like an
  // unset variable.
  DWORD n = ::GetEnvironmentVariableW(L"QARNO_NGINX_FIXTURE", state, 2048);
  if (n == 0 || n >= 2048) {
    mError = "QARNO_NGINX_FIXTURE is not set: run under ctest (fixture NginxFixtureStart) or start "
             "tests/Support/nginx-fixture.py yourself";
    return false;
  }
  // The port is read afresh for each command; atoi gives 0 for an empty or non-numeric file, which
  // is refused here.
  std::string port;
  if (!TempFolder::TryReadBytes(WindowsPath(state) + L"\\control", port) || std::atoi(port.c_str()) <= 0) {
    mError = "the nginx fixture is not running (no control file in QARNO_NGINX_FIXTURE)";
    return false;
  }
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = ::inet_addr("127.0.0.1");
  addr.sin_port = htons((u_short)std::atoi(port.c_str()));
  bool ok = s != INVALID_SOCKET && ::connect(s, (sockaddr*)&addr, sizeof(addr)) == 0;
  std::string out = line + "\n";
  ok = ok && ::send(s, out.data(), (int)out.size(), 0) == (int)out.size();
  char buf[1024];
  // TCP may deliver the answer in pieces, so reading goes on until a line end, a close or an
  // error.
  while (ok && reply.find('\n') == std::string::npos) {
    int got = ::recv(s, buf, sizeof(buf), 0);
    if (got <= 0) break;
    reply.append(buf, got);
  }
  if (s != INVALID_SOCKET) ::closesocket(s);
  ::WSACleanup();
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
  if (reply.compare(0, 2, "ok") != 0) {
    mError = "nginx fixture: " + line + ": " + (reply.empty() ? std::string("no answer") : reply);
    return false;
  }
  // Drops "ok" and the blank after it: "ok 3 41000 /x" leaves "3 41000 /x", a bare "ok" leaves
  // nothing.
  reply = reply.size() > 3 ? reply.substr(3) : std::string();
  return true;
}

bool NginxServer::Start(const Options& options) {
  std::string line = "start";
  // Zero is a real setting here and is sent; for the two options below zero means leave it out.
  if (options.mMaxRanges >= 0) line += " max_ranges=" + std::to_string(options.mMaxRanges);
  if (options.mLimitRate > 0) line += " limit_rate=" + std::to_string(options.mLimitRate);
  if (options.mKeepaliveRequests > 0) line += " keepalive_requests=" + std::to_string(options.mKeepaliveRequests);
  std::string reply;
  if (!Command(line, reply)) return false;
  // "<id> <port> <folder>"; the folder holds blanks.
  size_t a = reply.find(' '), b = reply.find(' ', a + 1);
  // Without a blank, a is npos and a + 1 wraps to 0, so the second search finds none either.
  if (a == std::string::npos || b == std::string::npos) {
    mError = "nginx fixture: bad answer to start: " + reply;
    return false;
  }
  mId = (unsigned)std::atoi(reply.substr(0, a).c_str());
  mPort = (unsigned short)std::atoi(reply.substr(a + 1, b - a - 1).c_str());
  // Everything after the second blank is the folder, so "3 41000 /tmp/a b" keeps "/tmp/a b" whole.
  mFolder = WindowsPath(Widen(reply.substr(b + 1)));
  return true;
}

bool NginxServer::Start() { return Start(Options()); }

// Keeps mId, so that Restart can still name the instance and the destructor can remove it.
bool NginxServer::Stop() {
  std::string reply;
  return mId != 0 && Command("stop " + std::to_string(mId), reply);
}

bool NginxServer::Kill() {
  std::string reply;
  return mId != 0 && Command("kill " + std::to_string(mId), reply);
}

bool NginxServer::Restart() {
  std::string reply;
  return mId != 0 && Command("restart " + std::to_string(mId), reply);
}

bool NginxServer::SetStatus(int status) {
  std::string reply;
  return mId != 0 && Command("status " + std::to_string(mId) + " " + std::to_string(status), reply);
}

unsigned NginxServer::Pid() {
  std::string reply;
  if (mId == 0 || !Command("pid " + std::to_string(mId), reply)) return 0;
  return (unsigned)std::strtoul(reply.c_str(), nullptr, 10);
}

std::wstring NginxServer::Url(const std::string& path) const {
  std::string s = "http://127.0.0.1:" + std::to_string(mPort) + path;
  // Widens byte by byte, so the path must be plain ASCII.
  return std::wstring(s.begin(), s.end());
}

std::wstring NginxServer::Root() const { return mFolder + L"\\root"; }

bool NginxServer::Publish(const std::wstring& name, const std::string& bytes) const {
  std::wstring target = File(name), fresh = target + L".new";
  HANDLE h = ::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < bytes.size();) {
    // Pieces of at most 1 MiB keep the count within a DWORD; a short write counts as failure.
    DWORD put = 0, n = (DWORD)std::min<size_t>(bytes.size() - at, 1 << 20);
    ok = ::WriteFile(h, bytes.data() + at, n, &put, nullptr) && put == n;
    at += put;
  }
  ::CloseHandle(h);
  // The old file is replaced only after every write succeeded.
  return ok && ::MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::vector<NginxServer::LogLine> NginxServer::AccessLog() const {
  std::vector<LogLine> out;
  std::string text;
  if (!TempFolder::TryReadBytes(mFolder + L"\\logs\\access.log", text)) return out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line still being written
    std::string line = text.substr(at, end - at);
    at = end + 1;
    LogLine entry;
    char range[512] = "", uri[1024] = "";
    int status = 0;
    // The widths leave room for the terminators. The first four numbers are required; a missing
    // range or URI stays empty.
    if (std::sscanf(line.c_str(), "%llu %llu %d %llu \"%511[^\"]\" %1023s", &entry.mConnection,
                    &entry.mConnectionRequests, &status, &entry.mBytesSent, range, uri) < 4)
      continue;
    entry.mStatus = status;
    entry.mRange = range;
    entry.mUri = uri;
    out.push_back(entry);
  }
  return out;
}

}  // namespace QarnoTest
