// A real nginx (Debian's package) on 127.0.0.1 for one test or benchmark,
// with its own config in a folder of its own, stopped by its own pid.
//
// How it runs: test programs run under Wine and cannot start a Linux
// program. tests/Support/nginx-fixture.py is a Linux helper that does it
// for them: ctest starts it as the FIXTURES_SETUP test "NginxFixtureStart"
// (and stops it as "NginxFixtureStop", which fails when a program left its
// nginx running); bench/run-bench.sh starts and stops it around the
// benchmarks. The helper's state folder (Unix path) is passed in the
// environment as QARNO_NGINX_FIXTURE; this class reads the helper's port
// there and asks it, one command per connection on 127.0.0.1, to start,
// stop, kill or restart its nginx or to answer every request with an
// error status for a while. The instance's folder (the served files under
// Root(), the access log) is reached through Wine's drive Z:; its name
// holds a blank and non-ASCII letters.
//
// Costs: a start is one nginx process pair (master, worker) and about
// 50 ms; each command one loopback connection. The destructor stops the
// instance and removes its folder. Test code only.
#pragma once

#include <string>
#include <vector>

namespace QarnoTest {

class NginxServer {
 public:
  struct Options {
    int mMaxRanges = -1;            // nginx max_ranges; 0 ignores Range (200 with the whole file)
    unsigned mLimitRate = 0;        // bytes per second per connection; 0 = no limit
    unsigned mKeepaliveRequests = 0;  // 0 = nginx's default (1000)
  };
  // One access log line: "$connection $connection_requests $status
  // $bytes_sent "$http_range" $request_uri".
  struct LogLine {
    unsigned long long mConnection = 0;
    unsigned long long mConnectionRequests = 0;
    int mStatus = 0;
    unsigned long long mBytesSent = 0;
    std::string mRange;  // "-" without a Range header
    std::string mUri;
  };

  NginxServer() = default;
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // A new instance; false with the reason in Error() (no fixture, nginx
  // would not start).
  bool Start(const Options& options);
  bool Start();
  bool Stop();     // SIGTERM to its pid, waited for
  bool Kill();     // SIGKILL to its process group, at once
  bool Restart();  // the same config and port again, after Stop or Kill
  // Every answer becomes `status` (403, 404, 500 or 503); 0 ends that.
  bool SetStatus(int status);
  // The pid of its master process, 0 when it is not running.
  unsigned Pid();

  unsigned short Port() const { return mPort; }
  std::wstring Url(const std::string& path) const;
  // Windows paths: the served folder, and a file in it.
  std::wstring Root() const;
  std::wstring File(const std::wstring& name) const { return Root() + L"\\" + name; }
  // Puts `bytes` under `name` the way a deployment does (a new file moved
  // over the old one), so transfers already running keep the old bytes.
  bool Publish(const std::wstring& name, const std::string& bytes) const;
  std::vector<LogLine> AccessLog() const;
  const std::string& Error() const { return mError; }

 private:
  bool Command(const std::string& line, std::string& reply);

  std::string mError;
  unsigned mId = 0;
  unsigned short mPort = 0;
  std::wstring mFolder;  // Windows path of the instance's folder
};

}  // namespace QarnoTest
