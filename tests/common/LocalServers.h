// Servers a test starts for itself on 127.0.0.1: a free port, whether something accepts on it,
// a command's output, and a private cupsd (the system's own scheduler with a configuration, a
// spool and logs of the test's own).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/TempDirectory.h"

namespace vq::test {

inline int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(s);
  return port;
}

inline bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

// A command's output (standard output and error) and exit status.
inline std::pair<int, std::string> Capture(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

inline constexpr char kCupsd[] = "/usr/sbin/cupsd";

class Scheduler {
 public:
  // `filters`: programs by the name cupsd runs them under, the only filters it has besides the
  // system's backends and helpers; `convs`: lines of a mime.convs of the test's own.
  explicit Scheduler(const TempDirectory& dir,
                     std::vector<std::pair<std::string, std::string>> filters = {},
                     std::string convs = {})
      : dir_(dir), filters_(std::move(filters)), convs_(std::move(convs)) {}
  ~Scheduler() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Starts cupsd; false with `why` when it cannot run here at all.
  bool Start(std::string& why) {
    port_ = FreePort();
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd", "out",
                            "serverbin", "serverbin/filter"}) {
      mkdir((dir_ / sub).c_str(), 0755);
    }
    chmod((dir_ / "out").c_str(), 0777);
    // The scheduler's helpers are the system's; the only filters are the test's.
    symlink("/usr/lib/cups/daemon", (dir_ / "serverbin/daemon").c_str());
    symlink("/usr/lib/cups/backend", (dir_ / "serverbin/backend").c_str());
    for (const auto& [name, path] : filters_) {
      symlink(path.c_str(), (dir_ / ("serverbin/filter/" + name)).c_str());
    }
    if (!convs_.empty()) std::ofstream(dir_ / "local.convs") << convs_;
    std::ofstream(dir_ / "cupsd.conf")
        << "Listen 127.0.0.1:" << port_ << "\nServerName 127.0.0.1\nLogLevel debug\n"
        << "WebInterface No\nBrowsing Off\nDefaultAuthType None\nMaxJobs 0\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ofstream(dir_ / "cups-files.conf")
        << "FileDevice Yes\nServerRoot " << dir_.path() << "\nRequestRoot " << (dir_ / "spool")
        << "\nTempDir " << (dir_ / "spool/tmp") << "\nCacheDir " << (dir_ / "cache")
        << "\nStateDir " << (dir_ / "state") << "\nServerBin " << (dir_ / "serverbin")
        << "\nAccessLog " << (dir_ / "log/access_log") << "\nErrorLog " << (dir_ / "log/error_log")
        << "\nPageLog " << (dir_ / "log/page_log") << "\nLogFilePerm 0644\nSystemGroup root\n";
    pid_ = fork();
    if (pid_ == 0) {
      execl(kCupsd, kCupsd, "-f", "-c", (dir_ / "cupsd.conf").c_str(), "-s",
            (dir_ / "cups-files.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200; ++i) {
      if (Accepts(port_)) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why = "cupsd stopped at start: " + ReadWholeFile(dir_ / "log/error_log");
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why = "cupsd did not listen within ten seconds";
    return false;
  }

  // A client command against this scheduler.
  std::pair<int, std::string> Client(const std::string& command) const {
    return Capture("CUPS_SERVER=127.0.0.1:" + std::to_string(port_) + " " + command);
  }

  // Waits until the queue has no job left to do.
  bool WaitIdle(const std::string& queue) const {
    for (int i = 0; i < 300; ++i) {
      const auto [status, text] = Client("lpstat -W not-completed -o " + queue);
      if (status == 0 && text.empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::string ErrorLog() const { return ReadWholeFile(dir_ / "log/error_log"); }

 private:
  const TempDirectory& dir_;
  std::vector<std::pair<std::string, std::string>> filters_;
  std::string convs_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace vq::test
