// The printer application as its tests run it: the server on a free port of 127.0.0.1 with a
// state directory of the test's own, a printer whose device is a socket listener of the test's
// own (it keeps every stream it receives), and IPP requests made with ipptool.
#pragma once

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/LocalServers.h"

namespace vq::test {

inline constexpr char kIpptool[] = "/usr/bin/ipptool";

// A raw printer port: accepts connections one after the other and keeps what each sent.
class DeviceListener {
 public:
  DeviceListener() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        listen(listener_, 4) == 0) {
      port_ = ntohs(address.sin_port);
    }
    if (pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { Serve(); });
  }
  ~DeviceListener() {
    if (stop_[1] >= 0) (void)!write(stop_[1], "x", 1);
    thread_.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
  }
  DeviceListener(const DeviceListener&) = delete;
  DeviceListener& operator=(const DeviceListener&) = delete;

  int port() const { return port_; }
  std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }

  // The streams of the connections that have ended, once there are `count` (or fewer after
  // thirty seconds).
  std::vector<std::string> WaitForStreams(size_t count) {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (streams_.size() >= count) return streams_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return streams_;
  }

 private:
  // Waits for `fd` to be readable; false once the listener is told to stop.
  bool Wait(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
      if (errno != EINTR) return false;
    }
    return (fds[1].revents & POLLIN) == 0;
  }

  void Serve() {
    while (Wait(listener_)) {
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string stream;
      char buffer[65536];
      while (Wait(connection)) {
        const ssize_t n = read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        stream.append(buffer, static_cast<size_t>(n));
      }
      close(connection);
      // PAPPL opens the device as a job starts: a job that ends before its first byte leaves a
      // connection that printed nothing.
      if (stream.empty()) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      streams_.push_back(std::move(stream));
    }
  }

  int listener_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> streams_;
};

class PrinterAppServer {
 public:
  explicit PrinterAppServer(const TempDirectory& dir) : dir_(dir) {}
  ~PrinterAppServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  PrinterAppServer(const PrinterAppServer&) = delete;
  PrinterAppServer& operator=(const PrinterAppServer&) = delete;

  // Starts the server; false with `why` when it does not listen.
  bool Start(std::string& why) {
    port_ = FreePort();
    pid_ = fork();
    if (pid_ == 0) {
      // The commands reach the server through a domain socket under the test's directory.
      setenv("SNAP_COMMON", dir_.path().c_str(), 1);
      const std::string port = "server-port=" + std::to_string(port_);
      const std::string state = "state-directory=" + (dir_ / "state");
      const std::string log = "log-file=" + (dir_ / "app.log");
      execl(VQ_PRINTER_APP, VQ_PRINTER_APP, "server", "-o", port.c_str(), "-o",
            "listen-hostname=127.0.0.1", "-o", state.c_str(), "-o", log.c_str(), "-o",
            "log-level=info", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 300; ++i) {
      if (Accepts(port_) && access((dir_ / "vqrender-printer-app.sock").c_str(), F_OK) == 0) {
        return true;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        why = "the printer application stopped at start: " + Log();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why = "the printer application did not listen within fifteen seconds";
    return false;
  }

  // One of the application's own commands (add, jobs, ...), against this server.
  std::pair<int, std::string> Command(const std::string& arguments) const {
    return Capture("SNAP_COMMON='" + dir_.path() + "' '" + VQ_PRINTER_APP + "' " + arguments);
  }

  int port() const { return port_; }
  std::string Uri(const std::string& printer) const {
    return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print/" + printer;
  }
  std::string Log() const { return ReadWholeFile(dir_ / "app.log"); }

 private:
  const TempDirectory& dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// An ipptool request: `body` is the test's attribute lines after the operation attributes that
// every request has.
inline std::pair<int, std::string> Ipp(const TempDirectory& dir, const std::string& uri,
                                       const std::string& operation, const std::string& body,
                                       const std::string& file = {}) {
  static int serial = 0;
  const std::string test = dir / ("request-" + std::to_string(++serial) + ".test");
  std::ofstream(test) << "{\n  OPERATION " << operation << "\n"
                      << "  GROUP operation-attributes-tag\n"
                      << "  ATTR charset attributes-charset utf-8\n"
                      << "  ATTR naturalLanguage attributes-natural-language en\n"
                      << "  ATTR uri printer-uri $uri\n"
                      << "  ATTR name requesting-user-name pat\n"
                      << body << "\n}\n";
  std::string command = std::string(kIpptool) + " -tv ";
  if (!file.empty()) command += "-f '" + file + "' ";
  return Capture(command + "'" + uri + "' '" + test + "'");
}

// The value ipptool shows for an attribute ("name (type) = value"), or empty.
inline std::string IppValue(const std::string& output, const std::string& name) {
  const std::regex line("\\n\\s*" + name + " \\([^)]*\\) = ([^\\n]*)");
  std::smatch match;
  return std::regex_search(output, match, line) ? match[1].str() : std::string();
}

// Prints `file` with these job attributes (ipptool ATTR lines); the job's id, or 0.
inline int PrintJob(const TempDirectory& dir, const std::string& uri, const std::string& name,
                    const std::string& format, const std::string& attributes,
                    const std::string& file) {
  const auto [status, output] =
      Ipp(dir, uri, "Print-Job",
          "  ATTR name job-name \"" + name + "\"\n" + "  ATTR mimeMediaType document-format " +
              format + "\n" + "  GROUP job-attributes-tag\n" + attributes +
              "\n  FILE $filename\n  STATUS successful-ok",
          file);
  if (status != 0) {
    ADD_FAILURE() << output;
    return 0;
  }
  return std::atoi(IppValue(output, "job-id").c_str());
}

// The job's attributes once it has ended (after thirty seconds, as they are then).
inline std::string EndedJob(const TempDirectory& dir, const std::string& uri, int job) {
  std::string output;
  for (int i = 0; i < 300; ++i) {
    output = Ipp(dir, uri, "Get-Job-Attributes",
                 "  ATTR integer job-id " + std::to_string(job) +
                     "\n  ATTR keyword requested-attributes all\n  STATUS successful-ok")
                 .second;
    const std::string state = IppValue(output, "job-state");
    if (state == "completed" || state == "aborted" || state == "canceled") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return output;
}

// A PWG raster document (or with `mode` CUPS_RASTER_WRITE_APPLE, an Apple raster one) of 8-bit
// sRGB pages at `dpi` on `media`, each pixel from `pixel`.
inline bool WritePwgRaster(
    const std::string& path, const char* media, unsigned dpi, int pages,
    const std::function<std::array<std::uint8_t, 3>(int page, unsigned x, unsigned y)>& pixel,
    cups_mode_t mode = CUPS_RASTER_WRITE_PWG) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  cups_raster_t* raster = cupsRasterOpen(fd, mode);
  bool ok = raster != nullptr;
  for (int page = 0; ok && page < pages; ++page) {
    cups_page_header2_t h;
    ok = cupsRasterInitPWGHeader(&h, pwgMediaForPWG(media), "srgb_8", static_cast<int>(dpi),
                                 static_cast<int>(dpi), "one-sided", "normal") != 0;
    h.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = static_cast<unsigned>(pages);
    ok = ok && cupsRasterWriteHeader2(raster, &h) != 0;
    std::vector<std::uint8_t> row(h.cupsBytesPerLine);
    for (unsigned y = 0; ok && y < h.cupsHeight; ++y) {
      for (unsigned x = 0; x < h.cupsWidth; ++x)
        std::memcpy(&row[3 * x], pixel(page, x, y).data(), 3);
      ok = cupsRasterWritePixels(raster, row.data(), h.cupsBytesPerLine) == h.cupsBytesPerLine;
    }
  }
  if (raster != nullptr) cupsRasterClose(raster);
  close(fd);
  return ok;
}

}  // namespace vq::test
