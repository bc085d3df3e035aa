// The filter and PPD under the system's own cupsd: a scheduler of the test's own, on a free
// port of 127.0.0.1, with a queue on a file: device; jobs go in with lp and their streams are
// read back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "FilterRun.h"
#include "RasterFixture.h"
#include "dump/StreamDump.h"
#include "input/PdfFixture.h"
#include "jobfile.h"
#include "ppd/PpdWriter.h"

namespace vq::test {
namespace {

// Sends a PDF and a raster job end to end through a private cupsd and checks the bytes that come
// out. Scheduler writes a configuration tree into a temporary directory, forks cupsd on a port
// from FreePort and polls it with Accepts; Client then runs the CUPS commands against that port
// through Capture. For each job the old device file is deleted, lp submits, WaitIdle lets the
// queue drain, and the device file and error log are read. The directory has to outlive the
// Scheduler, which holds it by reference.
constexpr char kCupsd[] = "/usr/sbin/cupsd";

// Binding to port 0 makes the kernel choose an unused port, which getsockname reads back; 0 is
// returned when either call fails. The socket is closed again so that cupsd can bind the port.
int FreePort() {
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

bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

// A command's standard output and exit status.
std::pair<int, std::string> Capture(const std::string& command) {
  std::string output;
  // Error output is mixed into the text, so a failing command's message reaches the assertion. The
  // status is -1 when the pipe cannot be opened or the command did not exit normally.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Owns the cupsd process: Start forks it, the destructor stops and reaps it. pid_ is above zero
// while there is a child to reap.
class Scheduler {
 public:
  explicit Scheduler(const TempDirectory& dir) : dir_(dir) {}
  ~Scheduler() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waiting keeps cupsd from still writing in the directory when its owner removes it.
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts cupsd; false with `why` when it cannot run here at all.
  bool Start(std::string& why) {
    port_ = FreePort();
    // mkdir makes one level at a time, so parents stand before their children.
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd", "out",
                            "serverbin", "serverbin/filter"}) {
      mkdir((dir_ / sub).c_str(), 0755);
    }
    // The umask cuts the mode given to mkdir but not that of chmod.
    chmod((dir_ / "out").c_str(), 0777);
    // The scheduler's helpers are the system's; the only filter is the one under test.
    symlink("/usr/lib/cups/daemon", (dir_ / "serverbin/daemon").c_str());
    symlink("/usr/lib/cups/backend", (dir_ / "serverbin/backend").c_str());
    symlink(VQ_CUPS_FILTER, (dir_ / "serverbin/filter/vqrender-cups").c_str());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // fork.
    std::ofstream(dir_ / "cupsd.conf")
        << "Listen 127.0.0.1:" << port_ << "\nServerName 127.0.0.1\nLogLevel debug\n"
        << "WebInterface No\nBrowsing Off\nDefaultAuthType None\nMaxJobs 0\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    // FileDevice lets a queue print to a file: URI, which cupsd otherwise refuses.
    std::ofstream(dir_ / "cups-files.conf")
        << "FileDevice Yes\nServerRoot " << dir_.path() << "\nRequestRoot " << (dir_ / "spool")
        << "\nTempDir " << (dir_ / "spool/tmp") << "\nCacheDir " << (dir_ / "cache")
        << "\nStateDir " << (dir_ / "state") << "\nServerBin " << (dir_ / "serverbin")
        << "\nAccessLog " << (dir_ / "log/access_log") << "\nErrorLog " << (dir_ / "log/error_log")
        << "\nPageLog " << (dir_ / "log/page_log") << "\nLogFilePerm 0644\nSystemGroup root\n";
    pid_ = fork();
    if (pid_ == 0) {
      // -f keeps cupsd in the foreground, so pid_ stays the daemon's own process.
      execl(kCupsd, kCupsd, "-f", "-c", (dir_ / "cupsd.conf").c_str(), "-s",
            (dir_ / "cups-files.conf").c_str(), static_cast<char*>(nullptr));
      // Reached when execl fails. _exit skips the exit handlers and buffers copied from the test
      // process.
      _exit(127);
    }
    for (int i = 0; i < 200; ++i) {
      if (Accepts(port_)) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // The child is already reaped; clearing pid_ keeps the destructor from signalling an id
        // that may have been reused.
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
    // 300 tries with 100 ms pauses give at least 30 seconds. Error output is part of the text, so
    // an lpstat that complains does not count as idle.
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
  pid_t pid_ = -1;
  int port_ = 0;
};

std::string Dump(const std::string& stream) {
  const auto dump =
      dump::DumpStream(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
  return dump::DumpText(dump);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The search resumes one character after each hit, so overlapping matches count: aa occurs twice
// in aaa.
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CupsdTest, PrintsPdfAndRasterJobsThroughAQueueOfTheDriver) {
  if (access(kCupsd, X_OK) != 0) GTEST_SKIP() << "cupsd is not installed (Debian's cups-daemon)";
  TempDirectory dir("cupsd");
  if (getenv("VQ_KEEP")) dir.Keep();
  ASSERT_FALSE(dir.path().empty());
  Scheduler cupsd(dir);
  std::string why;
  if (!cupsd.Start(why)) GTEST_SKIP() << "cupsd cannot run here: " << why;

  std::ofstream(dir / "vq.ppd") << ppd::MakePpd(host::DefaultPrinterDescription(), "test");
  const std::string device = dir / "out/job.prn";
  // -E after -p enables the queue and lets it accept jobs. With abort-job a failed job is dropped,
  // so the queue empties instead of stopping.
  auto [added, addText] = cupsd.Client("lpadmin -p vqtest -E -v 'file://" + device + "' -P '" +
                                       (dir / "vq.ppd") + "' -o printer-error-policy=abort-job");
  ASSERT_EQ(added, 0) << addText;

  input::testing::PdfPageSource page;
  page.content = "0 0 1 rg 72 72 144 144 re f";
  std::ofstream(dir / "doc.pdf", std::ios::binary) << input::testing::PdfText({page, page});
  // 2 x 1.5 inches at 600 dpi. Red is 0 where x is below 600 and y above 300, which gives a cyan
  // block on white.
  RasterPageSpec raster{1200, 900, 600, true, [](unsigned x, unsigned y) {
                          return std::array<std::uint8_t, 3>{
                              static_cast<std::uint8_t>(x < 600 && y > 300 ? 0 : 255), 255, 255};
                        }};
  ASSERT_TRUE(WriteRaster(dir / "doc.ras", {raster}));

  struct Job {
    const char* document;
    const char* options;
    // Form feeds expected; the value 2 also selects the PDF job's checks at the end of the loop.
    int pages;
  };
  const Job jobs[] = {
      {"doc.pdf",
       "-t 'Quarterly report' -o sides=two-sided-long-edge -o print-color-mode=monochrome "
       "-o VQJobRetention=PrivateJob -o VQHoldKey=4711",
       2},
      {"doc.ras", "-t 'Raster proof' -o sides=two-sided-short-edge -o VQHoldKey=Custom.0815", 1},
  };
  for (const Job& job : jobs) {
    // Removes the previous job's output, so that the stream read below can come from this job
    // alone.
    std::remove(device.c_str());
    auto [status, text] = cupsd.Client(std::string("lp -d vqtest -U pat ") + job.options + " '" +
                                       (dir / job.document) + "'");
    ASSERT_EQ(status, 0) << text;
    ASSERT_TRUE(cupsd.WaitIdle("vqtest")) << cupsd.ErrorLog();
    const std::string stream = ReadWholeFile(device);
    ASSERT_FALSE(stream.empty()) << job.document << "\n" << cupsd.ErrorLog();
    const std::string dump = Dump(stream);
    EXPECT_EQ(Occurrences(dump, "form feed"), static_cast<size_t>(job.pages)) << dump;
    EXPECT_NE(dump.find("@PJL SET JOBATTR=\"JobAcct1=pat\""), std::string::npos) << dump;
    // cupsd's own debug log lists the job's options; nothing the filter says holds the key
    // (as a number of its own: a port such as 47112 in a log line is not the key).
    const auto holdsKey = [](const std::string& line) {
      // A rejected match does not end the search: in "47112 4711" the first hit has a digit after
      // it, the second stands alone and counts.
      for (size_t at = line.find("4711"); at != std::string::npos; at = line.find("4711", at + 1)) {
        const bool digitBefore = at > 0 && std::isdigit(static_cast<unsigned char>(line[at - 1]));
        const bool digitAfter =
            at + 4 < line.size() && std::isdigit(static_cast<unsigned char>(line[at + 4]));
        if (!digitBefore && !digitAfter) return true;
      }
      return false;
    };
    // The log grows over both jobs, so the second round reads the first job's lines again.
    for (const std::string& line : Lines(cupsd.ErrorLog())) {
      if (line.find("argv[") == std::string::npos) {
        EXPECT_FALSE(holdsKey(line)) << line;
      }
    }
    if (job.pages == 2) {
      EXPECT_NE(dump.find("@PJL JOB NAME=\"Quarterly report\""), std::string::npos) << dump;
      EXPECT_NE(stream.find("\x1b&l1S"), std::string::npos);  // long edge
      // Matched as one string, so the key has to follow the hold type directly.
      EXPECT_NE(stream.find("@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"4711\"\r\n"),
                std::string::npos);
      // Monochrome pages are drawn by the host and sent as raster, not as VQ-GL/2 colour.
      EXPECT_EQ(dump.find("enter VQ-GL/2"), std::string::npos) << dump;
      EXPECT_NE(dump.find("transfer raster row"), std::string::npos) << dump;
    } else {
      EXPECT_NE(dump.find("@PJL JOB NAME=\"Raster proof\""), std::string::npos) << dump;
      EXPECT_NE(stream.find("\x1b&l2S"), std::string::npos);  // short edge
      EXPECT_NE(dump.find("transfer raster row"), std::string::npos) << dump;
    }
  }
}

}  // namespace
}  // namespace vq::test
