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
#include "common/LocalServers.h"
#include "common/StreamText.h"
#include "dump/StreamDump.h"
#include "input/PdfFixture.h"
#include "jobfile.h"
#include "ppd/PpdWriter.h"

namespace vq::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CupsdTest, PrintsPdfAndRasterJobsThroughAQueueOfTheDriver) {
  if (access(kCupsd, X_OK) != 0) GTEST_SKIP() << "cupsd is not installed (Debian's cups-daemon)";
  TempDirectory dir("cupsd");
  if (getenv("VQ_KEEP")) dir.Keep();
  ASSERT_FALSE(dir.path().empty());
  Scheduler cupsd(dir, {{"vqrender-cups", VQ_CUPS_FILTER}});
  std::string why;
  if (!cupsd.Start(why)) GTEST_SKIP() << "cupsd cannot run here: " << why;

  std::ofstream(dir / "vq.ppd") << ppd::MakePpd(host::DefaultPrinterDescription(), "test");
  const std::string device = dir / "out/job.prn";
  auto [added, addText] = cupsd.Client("lpadmin -p vqtest -E -v 'file://" + device + "' -P '" +
                                       (dir / "vq.ppd") + "' -o printer-error-policy=abort-job");
  ASSERT_EQ(added, 0) << addText;

  input::testing::PdfPageSource page;
  page.content = "0 0 1 rg 72 72 144 144 re f";
  std::ofstream(dir / "doc.pdf", std::ios::binary) << input::testing::PdfText({page, page});
  RasterPageSpec raster{1200, 900, 600, true, [](unsigned x, unsigned y) {
                          return std::array<std::uint8_t, 3>{
                              static_cast<std::uint8_t>(x < 600 && y > 300 ? 0 : 255), 255, 255};
                        }};
  ASSERT_TRUE(WriteRaster(dir / "doc.ras", {raster}));

  struct Job {
    const char* document;
    const char* options;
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
      for (size_t at = line.find("4711"); at != std::string::npos; at = line.find("4711", at + 1)) {
        const bool digitBefore = at > 0 && std::isdigit(static_cast<unsigned char>(line[at - 1]));
        const bool digitAfter =
            at + 4 < line.size() && std::isdigit(static_cast<unsigned char>(line[at + 4]));
        if (!digitBefore && !digitAfter) return true;
      }
      return false;
    };
    for (const std::string& line : Lines(cupsd.ErrorLog())) {
      if (line.find("argv[") == std::string::npos) {
        EXPECT_FALSE(holdsKey(line)) << line;
      }
    }
    if (job.pages == 2) {
      EXPECT_NE(dump.find("@PJL JOB NAME=\"Quarterly report\""), std::string::npos) << dump;
      EXPECT_NE(stream.find("\x1b&l1S"), std::string::npos);  // long edge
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
