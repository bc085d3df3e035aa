// The printer application as a client sees it: the IPP conformance suites, PDF and PWG raster
// jobs sent with ipptool and the streams its printer's device receives, damaged documents, and
// the web interface.
#include <gtest/gtest.h>

#include "common/PclInterpreter.h"
#include "common/StreamText.h"
#include "cups/FilterRun.h"
#include "dump/StreamDump.h"
#include "input/PdfFixture.h"
#include "printer-app/PrinterAppFixture.h"

namespace vq::test {
namespace {

constexpr char kSuites[] = "/usr/share/cups/ipptool";
constexpr char kHoldKey[] = "4711";

// The sheets the reference interpreter prints of the app's stream and of the CUPS filter's for
// the same document and settings: the app prints through the filter's job path, so the ink
// lands in the same place on every sheet. Each sheet's ink box is `expected`, to a pixel: where
// the document puts it on the paper.
void ExpectSheetsAsTheFilterPrints(const TempDirectory& dir, const std::string& stream,
                                   const std::string& document, const std::string& options,
                                   size_t pages, const testing::Box& expected,
                                   const std::function<bool(const testing::Rgb&)>& colour) {
  const testing::Interpretation app = testing::Interpret(stream, 100);
  ASSERT_TRUE(app.ran) << app.messages;
  const FilterResult filter = RunFilter(dir, "", options, document);
  ASSERT_EQ(filter.exitStatus, 0) << filter.status;
  const testing::Interpretation reference = testing::Interpret(filter.output, 100);
  ASSERT_TRUE(reference.ran) << reference.messages;
  ASSERT_GE(app.sheets.size(), pages) << app.messages;
  ASSERT_GE(reference.sheets.size(), pages) << reference.messages;
  for (size_t i = 0; i < pages; ++i) {
    const testing::Sheet& sheet = app.sheets[i];
    EXPECT_EQ(sheet.width, reference.sheets[i].width);
    EXPECT_EQ(sheet.height, reference.sheets[i].height);
    const testing::Box ink = sheet.InkBounds();
    EXPECT_EQ(ink, reference.sheets[i].InkBounds()) << "sheet " << i + 1;
    EXPECT_NEAR(ink.Width(), expected.Width(), 2) << ink;
    EXPECT_NEAR(ink.Height(), expected.Height(), 2) << ink;
    EXPECT_NEAR(ink.left, expected.left, 1) << ink;
    EXPECT_NEAR(ink.top, expected.top, 1) << ink;
    // Inside the box, only the box's colour; nothing else on the sheet.
    const long inside = sheet.Count(ink, colour);
    EXPECT_GT(inside, ink.Width() * ink.Height() * 9 / 10) << ink;
    EXPECT_EQ(sheet.Inked(), sheet.Inked(ink)) << ink;
  }
}

// An HTTP GET of `path` on the server: the whole response.
std::string HttpGet(int port, const std::string& path) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request =
        "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    if (write(s, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[65536];
      for (ssize_t n; (n = read(s, buffer, sizeof buffer)) > 0;) {
        response.append(buffer, static_cast<size_t>(n));
      }
    }
  }
  close(s);
  return response;
}

// A document of two Letter pages, each with a blue square 2 inches wide, 1 inch from the left
// and bottom edges.
std::string TwoPagePdf() {
  input::testing::PdfPageSource page;
  page.content = "0 0 1 rg 72 72 144 144 re f";
  return input::testing::PdfText({page, page});
}

class PrinterAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kIpptool, X_OK) != 0) GTEST_SKIP() << "ipptool is not installed (cups-ipp-utils)";
    ASSERT_FALSE(dir_.path().empty());
    if (getenv("VQ_KEEP")) dir_.Keep();
    ASSERT_NE(device_.port(), 0);
    std::string why;
    ASSERT_TRUE(server_.Start(why)) << why;
    const auto [status, output] =
        server_.Command("add -d vq -m vq-color-laser -v " + device_.Uri());
    ASSERT_EQ(status, 0) << output << server_.Log();
    uri_ = server_.Uri("vq");
  }

  // Prints and waits for the job to end: its attributes then.
  std::string PrintAndWait(const std::string& name, const std::string& format,
                           const std::string& attributes, const std::string& file) {
    const int job = PrintJob(dir_, uri_, name, format, attributes, file);
    EXPECT_GT(job, 0);
    return job > 0 ? EndedJob(dir_, uri_, job) : std::string();
  }

  TempDirectory dir_{"printer-app"};
  DeviceListener device_;
  PrinterAppServer server_{dir_};
  std::string uri_;
};

TEST_F(PrinterAppTest, PassesTheIppConformanceSuites) {
  for (const char* suite : {"ipp-1.1.test", "ipp-2.0.test", "ipp-everywhere.test"}) {
    const std::string path = std::string(kSuites) + "/" + suite;
    if (access(path.c_str(), R_OK) != 0) {
      ADD_FAILURE() << suite << " is missing from " << kSuites;
      continue;
    }
    // The suites include one another by relative name; those whose sample documents are
    // missing are skipped by the suite itself.
    const auto [status, output] =
        Capture(std::string("cd ") + kSuites + " && " + kIpptool + " -t '" + uri_ + "' " + suite);
    EXPECT_EQ(status, 0) << suite << "\n" << output;
    EXPECT_EQ(output.find("[FAIL]"), std::string::npos) << suite << "\n" << output;
    EXPECT_NE(output.find("[PASS]"), std::string::npos) << suite << "\n" << output;
  }
}

TEST_F(PrinterAppTest, PrintsAPdfJobAsItsAttributesAsk) {
  std::ofstream(dir_ / "doc.pdf", std::ios::binary) << TwoPagePdf();
  const std::string job = PrintAndWait("Quarterly report", "application/pdf",
                                       "  ATTR keyword sides two-sided-long-edge\n"
                                       "  ATTR keyword print-color-mode monochrome\n"
                                       "  ATTR integer copies 2\n"
                                       "  ATTR keyword media na_letter_8.5x11in\n"
                                       "  ATTR keyword vq-job-retention private-job\n"
                                       "  ATTR text vq-hold-key " +
                                           std::string(kHoldKey),
                                       dir_ / "doc.pdf");
  EXPECT_EQ(IppValue(job, "job-state"), "completed") << job << server_.Log();
  EXPECT_EQ(IppValue(job, "job-impressions-completed"), "2") << job;

  const auto streams = device_.WaitForStreams(1);
  ASSERT_EQ(streams.size(), 1u);
  const std::string& stream = streams[0];
  const std::string dump = Dump(stream);
  EXPECT_NE(dump.find("@PJL JOB NAME=\"Quarterly report\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("@PJL SET JOBATTR=\"JobAcct1=pat\""), std::string::npos) << dump;
  EXPECT_EQ(Occurrences(dump, "form feed"), 2u) << dump;
  EXPECT_NE(stream.find("\x1b&l1S"), std::string::npos);  // long edge
  EXPECT_NE(stream.find("\x1b&l2X"), std::string::npos);  // the printer makes the copies
  EXPECT_NE(stream.find("@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"4711\"\r\n"),
            std::string::npos);
  // Monochrome pages are drawn by the host and sent as raster, not as VQ-GL/2 colour.
  EXPECT_EQ(dump.find("enter VQ-GL/2"), std::string::npos) << dump;
  EXPECT_NE(dump.find("transfer raster row"), std::string::npos) << dump;
  // The hold key is the printer's to know: neither the application's log nor the job's
  // attributes show it.
  EXPECT_EQ(server_.Log().find(kHoldKey), std::string::npos) << server_.Log();
  EXPECT_EQ(job.find(kHoldKey), std::string::npos) << job;
  EXPECT_EQ(IppValue(job, "vq-hold-key"), "****") << job;

  VQ_REQUIRE_INTERPRETER();
  // The square, 1 inch from the left and bottom edges of a Letter sheet, 2 inches wide, in
  // grey.
  ExpectSheetsAsTheFilterPrints(
      dir_, stream, dir_ / "doc.pdf",
      "PageSize=Letter Duplex=DuplexNoTumble print-color-mode=monochrome", 2, {100, 800, 300, 1000},
      [](const testing::Rgb& p) { return p.Inked() && p.r == p.g && p.g == p.b; });
}

TEST_F(PrinterAppTest, PrintsAPwgRasterJobAsItsAttributesAsk) {
  // A red box from 1 to 2 inches across and 1 to 3 inches down a Letter page at 300 dpi.
  ASSERT_TRUE(WritePwgRaster(
      dir_ / "doc.pwg", "na_letter_8.5x11in", 300, 1, [](int, unsigned x, unsigned y) {
        const bool box = x >= 300 && x < 600 && y >= 300 && y < 900;
        return std::array<std::uint8_t, 3>{255, static_cast<std::uint8_t>(box ? 0 : 255),
                                           static_cast<std::uint8_t>(box ? 0 : 255)};
      }));
  const std::string job = PrintAndWait("Raster proof", "image/pwg-raster",
                                       "  ATTR keyword sides two-sided-short-edge\n"
                                       "  ATTR keyword print-color-mode color\n"
                                       "  ATTR integer copies 3\n"
                                       "  ATTR resolution printer-resolution 300dpi",
                                       dir_ / "doc.pwg");
  EXPECT_EQ(IppValue(job, "job-state"), "completed") << job << server_.Log();
  EXPECT_EQ(IppValue(job, "job-impressions-completed"), "1") << job;

  const auto streams = device_.WaitForStreams(1);
  ASSERT_EQ(streams.size(), 1u);
  const std::string& stream = streams[0];
  const std::string dump = Dump(stream);
  EXPECT_NE(dump.find("@PJL JOB NAME=\"Raster proof\""), std::string::npos) << dump;
  EXPECT_EQ(Occurrences(dump, "form feed"), 1u) << dump;
  EXPECT_NE(stream.find("\x1b&l2S"), std::string::npos);  // short edge
  EXPECT_NE(stream.find("\x1b&l3X"), std::string::npos);

  VQ_REQUIRE_INTERPRETER();
  // The box from 1 to 2 inches across and 1 to 3 inches down, in red.
  ExpectSheetsAsTheFilterPrints(
      dir_, stream, dir_ / "doc.pwg",
      "PageSize=Letter Duplex=DuplexTumble Resolution=300dpi print-color-mode=color", 1,
      {100, 100, 200, 300},
      [](const testing::Rgb& p) { return p.r > 200 && p.g < 60 && p.b < 60; });
}

// Every raster format the printer takes goes through the same raster path: a red box on a
// white page, whatever the format.
TEST_F(PrinterAppTest, PrintsAppleRasterJpegAndPngThroughTheRasterPath) {
  const auto box = [](int, unsigned x, unsigned y) {
    const bool in = x >= 300 && x < 600 && y >= 300 && y < 900;
    return std::array<std::uint8_t, 3>{255, static_cast<std::uint8_t>(in ? 0 : 255),
                                       static_cast<std::uint8_t>(in ? 0 : 255)};
  };
  ASSERT_TRUE(
      WritePwgRaster(dir_ / "doc.urf", "na_letter_8.5x11in", 300, 1, box, CUPS_RASTER_WRITE_APPLE));
  const std::string drawing = "1 0 0 setrgbcolor 72 504 72 144 rectfill showpage";
  for (const char* device : {"jpeg", "png16m"}) {
    const auto [made, text] =
        Capture(std::string("gs -q -dNOPAUSE -dBATCH -sDEVICE=") + device + " -r72 -g612x792 -o '" +
                (dir_ / (std::string("doc.") + device)) + "' -c '" + drawing + "'");
    if (made != 0) GTEST_SKIP() << "ghostscript cannot make the test's images: " << text;
  }
  const std::pair<const char*, const char*> documents[] = {
      {"doc.urf", "image/urf"}, {"doc.jpeg", "image/jpeg"}, {"doc.png16m", "image/png"}};
  size_t received = 0;
  for (const auto& [file, format] : documents) {
    const std::string job = PrintAndWait(file, format, "", dir_ / file);
    EXPECT_EQ(IppValue(job, "job-state"), "completed") << format << "\n" << job << server_.Log();
    const auto streams = device_.WaitForStreams(++received);
    ASSERT_EQ(streams.size(), received) << format;
    EXPECT_EQ(Occurrences(Dump(streams.back()), "form feed"), 1u) << format;
    if (testing::ReferenceInterpreter().empty()) continue;
    const testing::Interpretation printed = testing::Interpret(streams.back(), 100);
    ASSERT_TRUE(printed.ran) << printed.messages;
    ASSERT_EQ(printed.sheets.size(), 1u) << format;
    const testing::Sheet& sheet = printed.sheets[0];
    const testing::Box ink = sheet.InkBounds();
    EXPECT_FALSE(ink.Empty()) << format;
    const long red =
        sheet.Count(ink, [](const testing::Rgb& p) { return p.r > 200 && p.g < 80 && p.b < 80; });
    EXPECT_GT(red, ink.Width() * ink.Height() * 8 / 10) << format << " " << ink;
  }
}

TEST_F(PrinterAppTest, ADocumentThatCannotBePrintedAbortsItsJobAndTheNextJobPrints) {
  const std::string pdf = TwoPagePdf();
  std::ofstream(dir_ / "damaged.pdf", std::ios::binary) << pdf.substr(0, 40) << "garbage";
  std::ofstream(dir_ / "doc.pdf", std::ios::binary) << pdf;
  struct Case {
    const char* what;
    std::string file;
    std::string attributes;
    std::string secret;  // what the message must not repeat
  };
  const Case cases[] = {
      {"a damaged PDF", dir_ / "damaged.pdf", "", ""},
      {"a hold key of five digits", dir_ / "doc.pdf",
       "  ATTR keyword vq-job-retention private-job\n  ATTR text vq-hold-key 98765", "98765"},
      {"a private job without a hold key", dir_ / "doc.pdf",
       "  ATTR keyword vq-job-retention private-job", ""},
  };
  size_t printed = 0;
  for (const Case& c : cases) {
    const std::string failed = PrintAndWait(c.what, "application/pdf", c.attributes, c.file);
    EXPECT_EQ(IppValue(failed, "job-state"), "aborted") << c.what << "\n" << failed;
    const std::string message = IppValue(failed, "job-state-message");
    EXPECT_FALSE(message.empty()) << c.what;
    EXPECT_NE(message, "Job aborted.") << c.what;
    if (!c.secret.empty()) {
      EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
      EXPECT_EQ(server_.Log().find(c.secret), std::string::npos) << server_.Log();
    }
    const std::string next = PrintAndWait("Next", "application/pdf", "", dir_ / "doc.pdf");
    EXPECT_EQ(IppValue(next, "job-state"), "completed") << c.what << "\n" << next;
    ++printed;
    const auto streams = device_.WaitForStreams(printed);
    ASSERT_EQ(streams.size(), printed) << c.what;
    EXPECT_NE(streams.back().find("@PJL JOB NAME=\"Next\""), std::string::npos) << c.what;
  }
}

TEST_F(PrinterAppTest, PrinterReadyBytesGoToTheDeviceAsTheyAre) {
  const std::string pcl =
      "\x1b%-12345X@PJL JOB NAME=\"ready\"\r\n\x1b"
      "E\x0cprinted as sent\x1b"
      "E";
  std::ofstream(dir_ / "ready.pcl", std::ios::binary) << pcl;
  const std::string job = PrintAndWait("ready", "application/vnd.cups-pcl", "", dir_ / "ready.pcl");
  EXPECT_EQ(IppValue(job, "job-state"), "completed") << job;
  const auto streams = device_.WaitForStreams(1);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0], pcl);
}

TEST_F(PrinterAppTest, AFileDeviceReceivesTheStream) {
  // PAPPL takes a file device that exists: a file, a directory or a character device.
  const std::string out = dir_ / "device.prn";
  std::ofstream(out).close();
  const auto [added, text] =
      server_.Command("add -d vqfile -m vq-color-laser -v 'file://" + out + "'");
  ASSERT_EQ(added, 0) << text << server_.Log();
  std::ofstream(dir_ / "doc.pdf", std::ios::binary) << TwoPagePdf();
  const std::string job = EndedJob(
      dir_, server_.Uri("vqfile"),
      PrintJob(dir_, server_.Uri("vqfile"), "To a file", "application/pdf", "", dir_ / "doc.pdf"));
  EXPECT_EQ(IppValue(job, "job-state"), "completed") << job << server_.Log();
  const std::string stream = ReadWholeFile(out);
  EXPECT_NE(stream.find("@PJL JOB NAME=\"To a file\""), std::string::npos);
  EXPECT_EQ(Occurrences(Dump(stream), "form feed"), 2u);
}

TEST_F(PrinterAppTest, TheWebInterfaceListsThePrinterAndItsJobs) {
  std::ofstream(dir_ / "doc.pdf", std::ios::binary) << TwoPagePdf();
  const std::string job =
      PrintAndWait("Quarterly report", "application/pdf",
                   "  ATTR text vq-hold-key " + std::string(kHoldKey), dir_ / "doc.pdf");
  EXPECT_EQ(IppValue(job, "job-state"), "completed") << job;
  const std::string home = HttpGet(server_.port(), "/");
  EXPECT_NE(home.find("200 OK"), std::string::npos) << home;
  EXPECT_NE(home.find("vq"), std::string::npos) << home;
  const std::string jobs = HttpGet(server_.port(), "/vq/jobs");
  EXPECT_NE(jobs.find("Quarterly report"), std::string::npos) << jobs.substr(0, 3000);
  for (const std::string& page : {home, jobs, HttpGet(server_.port(), "/vq")}) {
    EXPECT_EQ(page.find(kHoldKey), std::string::npos) << page;
  }
}

}  // namespace
}  // namespace vq::test
