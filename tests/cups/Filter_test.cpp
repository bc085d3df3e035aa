// The filter on CUPS raster documents: the rows that reach the printer are the rows drawn, a
// damaged document still ends in a whole job, and the hold key goes only to the printer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "FilterRun.h"
#include "RasterFixture.h"
#include "common/PclInterpreter.h"
#include "dump/StreamDump.h"
#include "input/PdfFixture.h"
#include "jobfile.h"
#include "plugin/raster/RasterDecoder.h"
#include "ppd/PpdWriter.h"

namespace vq::test {
namespace {

// Runs the filter on small documents in a temporary folder and checks its exit status, status text
// and printer stream. SetUp writes the PPD; each test then writes a document and hands both to
// RunFilter, through Run when a raster with no title will do. The failing cases differ in what has
// already been sent: input refused at the start leaves the stream empty, while a document that
// breaks on page 2 leaves page 1 and a proper ending.
constexpr char kUniversalExit[] = "\x1b%-12345X";

// A band of a colour ramp on a white page: rows 100 to 163, 640 pixels wide.
std::array<std::uint8_t, 3> Ramp(unsigned x, unsigned y) {
  // Colour depends on x alone inside the band: column 300 gives 300 % 256 = 44, so {44, 211, 128}.
  // A sideways shift therefore shows in each pixel, a vertical one at the band's edges.
  if (y < 100 || y >= 164) return {255, 255, 255};
  return {static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(255 - x % 256), 128};
}

RasterPageSpec RampPage() { return RasterPageSpec{640, 300, 600, true, Ramp}; }

class FilterTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running. The unnamed ofstream closes at the end
  // of its statement, so the PPD is complete before a filter reads it.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    std::ofstream(dir_ / "vq.ppd") << ppd::MakePpd(host::DefaultPrinterDescription(), "test");
  }
  FilterResult Run(const std::string& options, const std::vector<RasterPageSpec>& pages) {
    // EXPECT, because ASSERT cannot be used in a function that returns a value. WriteRaster also
    // returns true for a page cut short by rowsWritten.
    EXPECT_TRUE(WriteRaster(dir_ / "doc.ras", pages));
    return RunFilter(dir_, dir_ / "vq.ppd", options, dir_ / "doc.ras");
  }
  // The form feeds of a stream, as the printer reads its commands.
  static size_t FormFeeds(const std::string& stream) {
    // Searching the raw bytes for 0x0C would not do, since pixel data can hold it too: Ramp gives
    // red 12 at column 268.
    const auto dump =
        dump::DumpStream(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
    EXPECT_TRUE(dump.complete) << dump.fault;
    return static_cast<size_t>(
        std::count_if(dump.lines.begin(), dump.lines.end(),
                      [](const auto& l) { return l.find("form feed") != std::string::npos; }));
  }
  TempDirectory dir_{"filter"};
};

TEST_F(FilterTest, SendsTheRowsDrawnOnTheRasterPage) {
  const FilterResult r = Run("", {RampPage()});
  ASSERT_EQ(r.exitStatus, 0) << r.status;
  EXPECT_NE(r.status.find("PAGE: 1 1\n"), std::string::npos) << r.status;
  std::string error;
  const auto blocks = DecodeRaster(r.output, 24, &error);
  ASSERT_TRUE(error.empty()) << error;
  std::vector<std::vector<std::uint8_t>> rows;
  // The page may arrive in several blocks, so their rows are joined in stream order before they
  // are compared.
  for (const auto& block : blocks) {
    EXPECT_TRUE(block.ended);
    rows.insert(rows.end(), block.rows.begin(), block.rows.end());
  }
  // The raster covers the paper and the printable surface starts 100 pixels in: raster rows
  // 100 to 255 (the bands with ink) reach the printer, from column 100 on, pixel for pixel.
  constexpr unsigned kMargin = 100;
  // 156 rows: the 64 of the ramp and 92 white ones below it, up to row 255. The white rows from
  // 256 to 299 must not be sent.
  ASSERT_EQ(rows.size(), 256u - kMargin);
  for (size_t y = 0; y < rows.size(); ++y) {
    ASSERT_EQ(rows[y].size(), (640u - kMargin) * 3) << y;
    for (unsigned x = 0; x + kMargin < 640; ++x) {
      const auto p = Ramp(x + kMargin, static_cast<unsigned>(y) + kMargin);
      ASSERT_EQ(rows[y][3 * x], p[0]) << x << "," << y;
      ASSERT_EQ(rows[y][3 * x + 1], p[1]) << x << "," << y;
      ASSERT_EQ(rows[y][3 * x + 2], p[2]) << x << "," << y;
    }
  }
  // Y 28 on the printable surface is raster row 128, since 128 - 100 = 28.
  EXPECT_NE(r.output.find("\x1b*p0X\x1b*p28Y"), std::string::npos);
  EXPECT_EQ(FormFeeds(r.output), 1u);
}

TEST_F(FilterTest, ARasterPageCarriesTheWatermark) {
  const FilterResult plain = Run("", {RampPage()});
  const FilterResult marked = Run("VQWatermarkText=DRAFT", {RampPage(), RampPage()});
  ASSERT_EQ(marked.exitStatus, 0) << marked.status;
  EXPECT_EQ(plain.output.find("LBDRAFT"), std::string::npos);
  // One label a sheet.
  size_t labels = 0;
  for (size_t at = marked.output.find("LBDRAFT\x03;"); at != std::string::npos;
       at = marked.output.find("LBDRAFT\x03;", at + 1)) {
    ++labels;
  }
  EXPECT_EQ(labels, 2u);
  if (vq::testing::ReferenceInterpreter().empty()) return;
  // The ramp lies in the sheet's top inch; the watermark crosses its middle.
  const auto printed = vq::testing::Interpret(marked.output, 50);
  ASSERT_EQ(printed.sheets.size(), 2u) << printed.messages;
  for (const auto& sheet : printed.sheets) {
    const vq::testing::Box middle{sheet.width / 4, sheet.height / 4, sheet.width * 3 / 4,
                                  sheet.height * 3 / 4};
    EXPECT_GT(sheet.Inked(middle), 100);
  }
}

TEST_F(FilterTest, ADamagedPageEndsTheJobAfterTheWholePagesBeforeIt) {
  RasterPageSpec cut = RampPage();
  // Row 150 lies inside the ramp, so the page already has ink when its data runs out.
  cut.rowsWritten = 150;
  const FilterResult r = Run("", {RampPage(), cut});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.status.find("ERROR: page 2 ends at row 150 of its 300\n"), std::string::npos)
      << r.status;
  EXPECT_NE(r.status.find("PAGE: 1 1\n"), std::string::npos) << r.status;
  EXPECT_EQ(r.status.find("PAGE: 2"), std::string::npos) << r.status;
  // One page and the job's end: the printer is left ready for the next job.
  EXPECT_EQ(FormFeeds(r.output), 1u);
  // sizeof counts the closing zero, hence the - 1 below. The check also keeps substr from being
  // given a start beyond a short stream.
  ASSERT_GE(r.output.size(), sizeof kUniversalExit);
  EXPECT_EQ(r.output.substr(r.output.size() - (sizeof kUniversalExit - 1)), kUniversalExit);
}

// A raster file's bytes with a 32-bit field of page 1's header set to `value`: the header of
// an uncompressed stream follows the sync word in the writer's byte order.
std::string PatchedRaster(const std::string& path, size_t fieldOffset, unsigned value) {
  std::string bytes = ReadWholeFile(path);
  std::memcpy(bytes.data() + 4 + fieldOffset, &value, sizeof value);
  return bytes;
}

TEST_F(FilterTest, RefusesAPageWhoseHeaderDoesNotHoldTogether) {
  struct Case {
    const char* name;
    size_t offset;
    unsigned value;
    const char* error;
  };
  // The ramp page is 640 RGB pixels of 24 bits: 1920 bytes a row.
  const Case cases[] = {
      {"rows shorter than the width", offsetof(cups_page_header2_t, cupsBytesPerLine), 66,
       "ERROR: page 1 has rows of 66 bytes, but its 640 pixels of 24 bits need 1920\n"},
      {"rows longer than the width", offsetof(cups_page_header2_t, cupsBytesPerLine), 1923,
       "ERROR: page 1 has rows of 1923 bytes, but its 640 pixels of 24 bits need 1920\n"},
      {"width past the rows", offsetof(cups_page_header2_t, cupsWidth), 64000,
       "ERROR: page 1 has rows of 1920 bytes, but its 64000 pixels of 24 bits need 192000\n"},
      {"bits per pixel not the colours'", offsetof(cups_page_header2_t, cupsBitsPerPixel), 8,
       "ERROR: page 1 has a raster format the printer does not take (colour space 19, 8 bits per "
       "colour, 8 bits per pixel, order 0)\n"},
      {"colour space out of range", offsetof(cups_page_header2_t, cupsColorSpace), 0xDEAD,
       "ERROR: page 1 has a raster format the printer does not take (colour space 57005, 8 bits "
       "per colour, 24 bits per pixel, order 0)\n"},
      {"colour order out of range", offsetof(cups_page_header2_t, cupsColorOrder), 77,
       "ERROR: page 1 has a raster format the printer does not take (colour space 19, 8 bits per "
       "colour, 24 bits per pixel, order 77)\n"},
  };
  ASSERT_TRUE(WriteRaster(dir_ / "good.ras", {RampPage()}));
  for (const Case& c : cases) {
    std::ofstream(dir_ / "doc.ras", std::ios::binary)
        << PatchedRaster(dir_ / "good.ras", c.offset, c.value);
    const FilterResult r = RunFilter(dir_, dir_ / "vq.ppd", "", dir_ / "doc.ras");
    EXPECT_EQ(r.exitStatus, 1) << c.name << ": " << r.status;
    EXPECT_NE(r.status.find(c.error), std::string::npos) << c.name << ": " << r.status;
    // Nothing of the page reaches the printer, least of all memory beside its rows.
    EXPECT_TRUE(r.output.empty()) << c.name;
  }
}

// An uncompressed stream of whole ramp pages as a version 1 writer made it: the same rows,
// each page's header only as long as version 1 had it.
std::string Version1Of(const std::string& v3, size_t pages) {
  const size_t pixels = 640 * 300 * 3;
  std::string v1 = v3.substr(0, 4);
  v1[0] = 't';  // the sync word "RaSt" in the writer's byte order
  for (size_t page = 0, at = 4; page < pages; ++page, at += sizeof(cups_page_header2_t) + pixels) {
    v1 += v3.substr(at, sizeof(cups_page_header_t));
    v1 += v3.substr(at + sizeof(cups_page_header2_t), pixels);
  }
  return v1;
}

TEST_F(FilterTest, AStreamCutInsideAPageHeaderIsADamagedPage) {
  // Compressed streams are read ahead by the raster reader, uncompressed ones are not;
  // version 1 headers are shorter.
  struct Stream {
    const char* name;
    std::string one, two;  // one page, two pages
    size_t headerSize = sizeof(cups_page_header2_t);
  };
  std::vector<Stream> streams;
  for (const cups_mode_t mode : {CUPS_RASTER_WRITE, CUPS_RASTER_WRITE_COMPRESSED}) {
    ASSERT_TRUE(WriteRaster(dir_ / "one.ras", {RampPage()}, mode));
    ASSERT_TRUE(WriteRaster(dir_ / "two.ras", {RampPage(), RampPage()}, mode));
    streams.push_back({mode == CUPS_RASTER_WRITE ? "version 3" : "version 2",
                       ReadWholeFile(dir_ / "one.ras"), ReadWholeFile(dir_ / "two.ras")});
  }
  streams.push_back({"version 1", Version1Of(streams[0].one, 1), Version1Of(streams[0].two, 2),
                     sizeof(cups_page_header_t)});
  for (const Stream& s : streams) {
    for (const size_t kept :
         {size_t{1}, size_t{4}, sizeof(cups_page_header_t) - 1, sizeof(cups_page_header2_t) - 1}) {
      if (kept >= s.headerSize) continue;
      const std::string cut = s.two.substr(0, s.one.size() + kept);
      std::ofstream(dir_ / "doc.ras", std::ios::binary) << cut;
      const FilterResult r = RunFilter(dir_, dir_ / "vq.ppd", "", dir_ / "doc.ras");
      EXPECT_EQ(r.exitStatus, 1) << s.name << " " << kept << ": " << r.status;
      EXPECT_NE(r.status.find("ERROR: page 2 has a damaged raster header\n"), std::string::npos)
          << s.name << " " << kept << ": " << r.status;
      EXPECT_NE(r.status.find("PAGE: 1 1\n"), std::string::npos) << r.status;
      EXPECT_EQ(FormFeeds(r.output), 1u);
    }
    // Both pages whole: a clean end.
    std::ofstream(dir_ / "doc.ras", std::ios::binary) << s.two;
    const FilterResult whole = RunFilter(dir_, dir_ / "vq.ppd", "", dir_ / "doc.ras");
    EXPECT_EQ(whole.exitStatus, 0) << s.name << ": " << whole.status;
    EXPECT_NE(whole.status.find("INFO: sent 2 page(s)\n"), std::string::npos) << whole.status;
  }
}

TEST_F(FilterTest, RefusesWhatIsNeitherRasterNorPdf) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // The third case begins with a valid raster sync word, so it passes the format check and fails
  // on the header's contents instead.
  const Case cases[] = {
      {"text", "hello\n", "ERROR: the document is neither a PDF nor a CUPS raster stream\n"},
      {"empty", "", "ERROR: the document is neither a PDF nor a CUPS raster stream\n"},
      {"garbage header", std::string("RaS3") + std::string(4000, '\x7f'),
       "ERROR: page 1 has a damaged raster header\n"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir_ / "doc.bin", std::ios::binary) << c.bytes;
    const FilterResult r = RunFilter(dir_, dir_ / "vq.ppd", "", dir_ / "doc.bin");
    EXPECT_EQ(r.exitStatus, 1) << c.name;
    EXPECT_NE(r.status.find(c.error), std::string::npos) << c.name << ": " << r.status;
    EXPECT_TRUE(r.output.empty()) << c.name;
  }
}

TEST_F(FilterTest, TheHoldKeyGoesToThePrinterOnly) {
  const FilterResult r = Run("VQJobRetention=PrivateJob VQHoldKey=Custom.4711", {RampPage()});
  ASSERT_EQ(r.exitStatus, 0) << r.status;
  // One search string for both lines proves that they are adjacent and in this order, and that the
  // Custom. prefix is gone.
  EXPECT_NE(r.output.find("@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"4711\"\r\n"),
            std::string::npos);
  EXPECT_EQ(r.status.find("4711"), std::string::npos) << r.status;

  // Four characters, so the length is right and the letter alone is refused. The message must not
  // echo the value either.
  const FilterResult refused = Run("VQJobRetention=PrivateJob VQHoldKey=Custom.47x1", {RampPage()});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.status.find("ERROR: the hold key must be one to four digits\n"),
            std::string::npos)
      << refused.status;
  EXPECT_EQ(refused.status.find("47x1"), std::string::npos) << refused.status;
  EXPECT_TRUE(refused.output.empty());
}

TEST_F(FilterTest, ATitleCannotAddPjlLines) {
  EXPECT_TRUE(WriteRaster(dir_ / "doc.ras", {RampPage()}));
  // The quote would end the NAME string and CR LF the PJL line; each of the three characters
  // becomes a ~, which gives Report~~~.
  const FilterResult r =
      RunFilter(dir_, dir_ / "vq.ppd", "", dir_ / "doc.ras", "Report\"\r\n@PJL SET HOLD=STORE");
  ASSERT_EQ(r.exitStatus, 0) << r.status;
  EXPECT_EQ(r.output.find("\r\n@PJL SET HOLD=STORE"), std::string::npos);
  EXPECT_NE(r.output.find("@PJL JOB NAME=\"Report~~~@PJL SET HOLD=STORE\"\r\n"), std::string::npos);
}

TEST_F(FilterTest, RefusesACustomPageSizeOutsideThePrintersRange) {
  // The PPD takes custom widths from 216 points and lengths from 360 points.
  for (const char* size : {"Custom.-10x-10", "Custom.0x0", "Custom.100x400", "Custom.300x100",
                           "Custom.100000x400", "Custom.300x100000"}) {
    const FilterResult r = Run(std::string("PageSize=") + size, {RampPage()});
    EXPECT_EQ(r.exitStatus, 1) << size << ": " << r.status;
    EXPECT_NE(r.status.find("ERROR: the custom page size "), std::string::npos)
        << size << ": " << r.status;
    EXPECT_NE(r.status.find(" is outside the printer's range of "), std::string::npos) << r.status;
    // Said as the user gave it, not as the job's fields hold it.
    EXPECT_EQ(r.status.find("devmode"), std::string::npos) << r.status;
    EXPECT_TRUE(r.output.empty()) << size;
  }
  const FilterResult inRange = Run("PageSize=Custom.300x400", {RampPage()});
  EXPECT_EQ(inRange.exitStatus, 0) << inRange.status;
}

// A custom page size prints on a sheet of that size, the raster from the printable origin on.
TEST_F(FilterTest, ACustomPageSizePrintsOnASheetOfItsSize) {
  VQ_REQUIRE_INTERPRETER();
  const FilterResult r = Run("PageSize=Custom.200x250mm", {RampPage()});
  ASSERT_EQ(r.exitStatus, 0) << r.status;
  EXPECT_NE(r.output.find("\x1b&f5669I\x1b&f7087J"), std::string::npos);
  const auto printed = vq::testing::Interpret(r.output, 100);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  EXPECT_EQ(printed.messages, "");
  const auto& sheet = printed.sheets[0];
  EXPECT_EQ(sheet.width, 787);  // 200 x 250 mm at 100 dpi
  EXPECT_EQ(sheet.height, 984);
  // The ramp's rows 100 to 163 of the raster page, from its column 100 (the printable origin,
  // 1/6 inch in) to its right edge at 640.
  const auto ink = sheet.InkBounds();
  EXPECT_NEAR(ink.left, 17, 1);
  EXPECT_NEAR(ink.top, 17, 1);
  EXPECT_NEAR(ink.right, 107, 1);
  EXPECT_NEAR(ink.bottom, 27, 1);
}

// Names in `dir` that start with `stem`.
std::vector<std::string> NamesStartingWith(const std::string& dir, const std::string& stem) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem, 0) == 0) names.push_back(name);
  }
  return names;
}

TEST_F(FilterTest, ACancelledJobLeavesNoSpoolCopy) {
  const std::string spool = dir_ / "spool";
  ASSERT_EQ(mkdir(spool.c_str(), 0700), 0);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(pipeFds[0], STDIN_FILENO);
      close(pipeFds[0]);
      close(pipeFds[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      setenv("TMPDIR", spool.c_str(), 1);
      setenv("PPD", (dir_ / "vq.ppd").c_str(), 1);
      execl(VQ_CUPS_FILTER, VQ_CUPS_FILTER, "12", "pat", "Report", "1", "", nullptr);
      _exit(127);
    }
    close(pipeFds[0]);
    // A PDF that has not ended yet: the filter holds it in its spool copy while it waits.
    const std::string head = "%PDF-1.4\n";
    ASSERT_EQ(write(pipeFds[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
    for (int wait = 0; wait < 1000 && NamesStartingWith(spool, "vqrender-").empty(); ++wait) {
      usleep(10000);
    }
    EXPECT_EQ(NamesStartingWith(spool, "vqrender-").size(), 1u) << signal;
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(pipeFds[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
    EXPECT_TRUE(NamesStartingWith(spool, "vqrender-").empty()) << signal;
  }
}

// The filter sends each page as soon as it is made: a printer reading its output has the first
// page while the second has not even been written to the filter's input.
TEST_F(FilterTest, EachPageGoesOutBeforeTheNextIsRead) {
  ASSERT_TRUE(WriteRaster(dir_ / "one.ras", {RampPage()}));
  ASSERT_TRUE(WriteRaster(dir_ / "two.ras", {RampPage(), RampPage()}));
  const std::string one = ReadWholeFile(dir_ / "one.ras"), two = ReadWholeFile(dir_ / "two.ras");
  ASSERT_EQ(two.compare(0, one.size(), one), 0);  // page 2 follows page 1 in the stream
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    for (const int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    setenv("PPD", (dir_ / "vq.ppd").c_str(), 1);
    execl(VQ_CUPS_FILTER, VQ_CUPS_FILTER, "12", "pat", "Report", "1", "", nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  ASSERT_EQ(write(in[1], one.data(), one.size()), static_cast<ssize_t>(one.size()));
  // Page 1 is whole at the printer (its form feed has come) while the input is still open.
  std::string received;
  char buffer[65536];
  while (FormFeeds(received) < 1) {
    // A filter that keeps its pages until the input ends sends nothing here: it is given a
    // minute, which one small page never needs.
    pollfd ready{out[0], POLLIN, 0};
    if (poll(&ready, 1, 60000) <= 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      FAIL() << "page 1 did not come while page 2 was awaited";
    }
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0) << "the filter ended before it sent page 1";
    received.append(buffer, static_cast<size_t>(n));
  }
  const std::string rest = two.substr(one.size());
  ASSERT_EQ(write(in[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(in[1]);
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    received.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // One job of two pages, its frame closed.
  EXPECT_EQ(FormFeeds(received), 2u);
  ASSERT_GE(received.size(), sizeof kUniversalExit);
  EXPECT_EQ(received.substr(received.size() - (sizeof kUniversalExit - 1)), kUniversalExit);
}

// Two pages of a red box; `pagesFound` less than two leaves the page tree short.
std::string BoxPdf(int pagesFound) {
  input::testing::PdfPageSource page;
  page.content = "1 0 0 rg 100 100 200 100 re f";
  std::string text = input::testing::PdfText({page, page});
  if (pagesFound < 2) {
    // In a list such as "/Kids [3 0 R 4 0 R ]" the search stops after the 3, and adding 5 skips "
    // 0 R " to reach the 4. Everything from there to the bracket is erased, so one reference is
    // left.
    const size_t kids = text.find("/Kids [");
    const size_t second = text.find(" 0 R ", kids) + 5;
    text.replace(second, text.find(']', second) - second, "");
  }
  return text;
}

TEST_F(FilterTest, DrawsThePagesOfAPdf) {
  std::ofstream(dir_ / "doc.pdf", std::ios::binary) << BoxPdf(2);
  const FilterResult r =
      RunFilter(dir_, dir_ / "vq.ppd", "sides=two-sided-long-edge", dir_ / "doc.pdf");
  ASSERT_EQ(r.exitStatus, 0) << r.status;
  EXPECT_NE(r.status.find("PAGE: 1 1\nPAGE: 2 1\n"), std::string::npos) << r.status;
  EXPECT_NE(r.output.find("\x1b&l1S"), std::string::npos);
  // Each page fills the box as a VQ-GL/2 polygon in the red pen, then feeds the sheet.
  EXPECT_EQ(FormFeeds(r.output), 2u);
  size_t fills = 0;
  for (size_t at = r.output.find("FP1;"); at != std::string::npos;
       at = r.output.find("FP1;", at + 1))
    ++fills;
  EXPECT_EQ(fills, 2u);
}

// A document of two page sizes is one job: its duplex pairs and its hold stay whole, and the
// printer is set to the second paper between the pages.
TEST_F(FilterTest, APdfOfTwoPageSizesIsOneJob) {
  input::testing::PdfPageSource letter{"1 0 0 rg 100 100 200 100 re f"};
  input::testing::PdfPageSource a4 = letter;
  a4.mediaBox = "0 0 595 842";
  std::ofstream(dir_ / "doc.pdf", std::ios::binary) << input::testing::PdfText({letter, a4});
  const FilterResult r =
      RunFilter(dir_, dir_ / "vq.ppd", "sides=two-sided-long-edge", dir_ / "doc.pdf");
  ASSERT_EQ(r.exitStatus, 0) << r.status;
  EXPECT_NE(r.status.find("PAGE: 1 1\nPAGE: 2 1\n"), std::string::npos) << r.status;
  size_t jobs = 0;
  for (size_t at = 0; (at = r.output.find("@PJL JOB", at)) != std::string::npos; ++at) ++jobs;
  EXPECT_EQ(jobs, 1u);
  const size_t letterAt = r.output.find("\x1b&l2A"), a4At = r.output.find("\x1b&l26A");
  ASSERT_NE(a4At, std::string::npos);
  EXPECT_LT(letterAt, a4At);
  EXPECT_LT(r.output.find("\x0c"), a4At);  // after the first page's form feed
  EXPECT_EQ(FormFeeds(r.output), 2u);
}

TEST_F(FilterTest, ADamagedPdfEndsTheJobAfterTheWholePagesBeforeIt) {
  std::ofstream(dir_ / "doc.pdf", std::ios::binary) << BoxPdf(1);
  const FilterResult r = RunFilter(dir_, dir_ / "vq.ppd", "", dir_ / "doc.pdf");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.status.find("ERROR: " + (dir_ / "doc.pdf") + ": page 2 is damaged"),
            std::string::npos)
      << r.status;
  EXPECT_EQ(FormFeeds(r.output), 1u);
  ASSERT_GE(r.output.size(), sizeof kUniversalExit);
  EXPECT_EQ(r.output.substr(r.output.size() - (sizeof kUniversalExit - 1)), kUniversalExit);

  // The PDF signature gets this past the format check, but there is no page to draw, so nothing
  // may be sent.
  std::ofstream(dir_ / "doc.pdf", std::ios::binary) << "%PDF-1.4 nothing else";
  const FilterResult unreadable = RunFilter(dir_, dir_ / "vq.ppd", "", dir_ / "doc.pdf");
  EXPECT_EQ(unreadable.exitStatus, 1);
  EXPECT_NE(unreadable.status.find("ERROR: "), std::string::npos);
  EXPECT_TRUE(unreadable.output.empty());
}

TEST_F(FilterTest, MessagesNameTheDocumentNotTheFiltersCopy) {
  std::ofstream(dir_ / "doc.pdf", std::ios::binary) << BoxPdf(1);
  const std::string spool = dir_ / "spool";
  ASSERT_EQ(mkdir(spool.c_str(), 0700), 0);
  const std::string command = "TMPDIR='" + spool + "' PPD='" + (dir_ / "vq.ppd") + "' '" +
                              VQ_CUPS_FILTER + "' 12 pat 'Quarterly report' 1 '' <'" +
                              (dir_ / "doc.pdf") + "' >/dev/null 2>'" + (dir_ / "err") + "'";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  const std::string err = ReadWholeFile(dir_ / "err");
  EXPECT_NE(err.find("ERROR: the document \"Quarterly report\": page 2 is damaged"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("vqrender-"), std::string::npos) << err;
  EXPECT_EQ(err.find(spool), std::string::npos) << err;
}

// ---------------------------------------------------------------------------------------------
// The CUPS options that choose, lay out and turn a PDF's pages, and its watermark, as they print.

using vq::testing::Box;
using vq::testing::Interpret;
using vq::testing::Rgb;
using vq::testing::Sheet;

constexpr int kDpi = 50;

// Three Letter pages, each with a box of 200 x 150 points whose top left corner lies an inch
// from the page's: red on page 1, green on page 2, blue on page 3.
std::string ThreeBoxPdf() {
  std::vector<input::testing::PdfPageSource> pages;
  for (const char* colour : {"1 0 0", "0 1 0", "0 0 1"}) {
    input::testing::PdfPageSource page;
    page.content = std::string(colour) + " rg 72 570 200 150 re f";
    pages.push_back(page);
  }
  return input::testing::PdfText(pages);
}

enum class Colour { Red, Green, Blue };
bool Is(const Rgb& p, Colour colour) {
  switch (colour) {
    case Colour::Red:
      return p.r > 200 && p.g < 60 && p.b < 60;
    case Colour::Green:
      return p.g > 200 && p.r < 60 && p.b < 60;
    case Colour::Blue:
      return p.b > 200 && p.r < 60 && p.g < 60;
  }
  return false;
}
Box BoundsOf(const Sheet& sheet, Colour colour) {
  return sheet.Bounds([colour](const Rgb& p) { return Is(p, colour); });
}
// A box given in points on the sheet, in the interpreter's pixels.
Box InPixels(double left, double top, double right, double bottom) {
  const auto px = [](double points) { return static_cast<int>(std::lround(points * kDpi / 72)); };
  return Box{px(left), px(top), px(right), px(bottom)};
}
void ExpectNear(const Box& found, const Box& expected, const std::string& what) {
  EXPECT_FALSE(found.Empty()) << what << ": nothing printed near " << expected;
  EXPECT_NEAR(found.left, expected.left, 2) << what << ": " << found << " for " << expected;
  EXPECT_NEAR(found.top, expected.top, 2) << what << ": " << found << " for " << expected;
  EXPECT_NEAR(found.right, expected.right, 2) << what << ": " << found << " for " << expected;
  EXPECT_NEAR(found.bottom, expected.bottom, 2) << what << ": " << found << " for " << expected;
}

class FilterOptionsTest : public FilterTest {
 protected:
  // The three-page document through the filter with these options, printed.
  vq::testing::Interpretation Print(const std::string& options, FilterResult* result = nullptr) {
    std::ofstream(dir_ / "boxes.pdf", std::ios::binary) << ThreeBoxPdf();
    const FilterResult r = RunFilter(dir_, dir_ / "vq.ppd", options, dir_ / "boxes.pdf");
    EXPECT_EQ(r.exitStatus, 0) << options << ": " << r.status;
    if (result != nullptr) *result = r;
    vq::testing::Interpretation printed = Interpret(r.output, kDpi);
    EXPECT_TRUE(printed.ran);
    EXPECT_EQ(printed.exitStatus, 0) << printed.messages;
    return printed;
  }
};

// The box of a page printed one to a sheet as the page is: an inch from the corner.
const Box kBoxAsDrawn = InPixels(72, 72, 272, 222);

TEST_F(FilterOptionsTest, PageRangesPrintThePagesNamedInTheirOrder) {
  VQ_REQUIRE_INTERPRETER();
  struct Case {
    const char* ranges;
    std::vector<Colour> sheets;
  };
  const Case cases[] = {
      {"2-3", {Colour::Green, Colour::Blue}},
      {"3,1", {Colour::Blue, Colour::Red}},
      {"2-", {Colour::Green, Colour::Blue}},
      {"2", {Colour::Green}},
  };
  for (const Case& c : cases) {
    const auto printed = Print(std::string("page-ranges=") + c.ranges);
    ASSERT_EQ(printed.sheets.size(), c.sheets.size()) << c.ranges;
    for (size_t i = 0; i < c.sheets.size(); ++i) {
      const Sheet& sheet = printed.sheets[i];
      ExpectNear(BoundsOf(sheet, c.sheets[i]), kBoxAsDrawn, c.ranges);
      // The page's box and nothing else.
      EXPECT_EQ(sheet.InkBounds(), BoundsOf(sheet, c.sheets[i])) << c.ranges << " sheet " << i;
    }
  }
}

TEST_F(FilterOptionsTest, APageRangeBeyondTheDocumentIsRefused) {
  std::ofstream(dir_ / "boxes.pdf", std::ios::binary) << ThreeBoxPdf();
  for (const char* ranges : {"4", "2-5", "3-1", "a-b"}) {
    const FilterResult r =
        RunFilter(dir_, dir_ / "vq.ppd", std::string("page-ranges=") + ranges, dir_ / "boxes.pdf");
    EXPECT_EQ(r.exitStatus, 1) << ranges;
    EXPECT_NE(r.status.find("ERROR: " + (dir_ / "boxes.pdf") + ": the page range \""),
              std::string::npos)
        << ranges << ": " << r.status;
    EXPECT_TRUE(r.output.empty()) << ranges;
  }
}

// The sheet's printable area starts 100 device pixels (12 points at 600 dpi) from each edge;
// N-up lays its grid over the printable area, 588 x 768 points on Letter.
TEST_F(FilterOptionsTest, PagesPerSheetAreScaledIntoTheirCells) {
  VQ_REQUIRE_INTERPRETER();
  struct Placed {
    size_t sheet;
    Colour colour;
    Box box;
  };
  struct Case {
    const char* options;
    size_t sheets;
    std::vector<Placed> placed;
  };
  // Four a sheet: cells of 294 x 384 points, the page scaled by 294/612 and centred, 1.75
  // points down: its box from 12 + 72 s across and 13.75 + 72 s down, 200 s x 150 s.
  const double s4 = 294.0 / 612;
  const auto quarter = [s4](double cellX, double cellY) {
    return InPixels(12 + cellX + 72 * s4, 13.75 + cellY + 72 * s4, 12 + cellX + 272 * s4,
                    13.75 + cellY + 222 * s4);
  };
  // Two a sheet: the printable area read turned a quarter, 768 x 588 points, in two cells of
  // 384 x 588; the page scaled by 384/612, centred 45.5 points down the cell, then turned
  // counter-clockwise onto the sheet: page 1 in the lower half, page 2 in the upper, each
  // box standing 150 s wide and 200 s tall, its page's top along the sheet's left.
  const double s2 = 384.0 / 612;
  const double down = (588 - 792 * s2) / 2;
  const auto half = [s2, down](double cellU) {
    return InPixels(12 + down + 72 * s2, 780 - cellU - 272 * s2, 12 + down + 222 * s2,
                    780 - cellU - 72 * s2);
  };
  const Case cases[] = {
      {"number-up=4",
       1,
       {{0, Colour::Red, quarter(0, 0)},
        {0, Colour::Green, quarter(294, 0)},
        {0, Colour::Blue, quarter(0, 384)}}},
      {"number-up=2",
       2,
       {{0, Colour::Red, half(0)}, {0, Colour::Green, half(384)}, {1, Colour::Blue, half(0)}}},
      {"number-up=2 page-ranges=3", 1, {{0, Colour::Blue, half(0)}}},
  };
  for (const Case& c : cases) {
    FilterResult r;
    const auto printed = Print(c.options, &r);
    ASSERT_EQ(printed.sheets.size(), c.sheets) << c.options;
    EXPECT_EQ(FormFeeds(r.output), c.sheets) << c.options;
    EXPECT_NE(r.status.find("INFO: sent " + std::to_string(c.sheets) + " page(s)"),
              std::string::npos)
        << r.status;
    for (const Placed& p : c.placed) {
      ExpectNear(BoundsOf(printed.sheets[p.sheet], p.colour), p.box, c.options);
    }
    // Nothing prints but the pages' boxes.
    for (const Sheet& sheet : printed.sheets) {
      const long boxes = sheet.Count(sheet.All(), [](const Rgb& p) {
        return Is(p, Colour::Red) || Is(p, Colour::Green) || Is(p, Colour::Blue);
      });
      EXPECT_EQ(sheet.Inked(), boxes) << c.options;
    }
  }
}

TEST_F(FilterOptionsTest, APageOfAnNUpSheetDrawsNothingOutsideItsCell) {
  VQ_REQUIRE_INTERPRETER();
  // Two pages whose fills run far past their boxes on every side: red, then green.
  std::vector<input::testing::PdfPageSource> pages(2);
  pages[0].content = "1 0 0 rg -300 -300 1200 1400 re f";
  pages[1].content = "0 1 0 rg -300 -300 1200 1400 re f";
  std::ofstream(dir_ / "overrun.pdf", std::ios::binary) << input::testing::PdfText(pages);
  struct Case {
    const char* options;
    Box red, green;  // the cells, in points on the sheet
  };
  const Case cases[] = {
      // Four a sheet: the upper quarters of the printable area (12 to 600 across, 12 to 780
      // down).
      {"number-up=4", InPixels(12, 12, 306, 396), InPixels(306, 12, 600, 396)},
      // Two a sheet: the lower half, then the upper.
      {"number-up=2", InPixels(12, 396, 600, 780), InPixels(12, 12, 600, 396)},
  };
  for (const Case& c : cases) {
    const FilterResult r = RunFilter(dir_, dir_ / "vq.ppd", c.options, dir_ / "overrun.pdf");
    ASSERT_EQ(r.exitStatus, 0) << r.status;
    const auto printed = Interpret(r.output, kDpi);
    ASSERT_EQ(printed.sheets.size(), 1u) << c.options;
    const Sheet& sheet = printed.sheets[0];
    ExpectNear(BoundsOf(sheet, Colour::Red), c.red, std::string(c.options) + " red");
    ExpectNear(BoundsOf(sheet, Colour::Green), c.green, std::string(c.options) + " green");
  }
}

TEST_F(FilterOptionsTest, TheOrientationAskedForTurnsTheSheet) {
  VQ_REQUIRE_INTERPRETER();
  // Landscape: the portrait page scaled by 612/792 to fit the sheet turned a quarter
  // counter-clockwise (792 x 612 points) and centred across it, 159.5 points in; the page's
  // top lies along the sheet's left edge. Reverse landscape and reverse portrait are the same
  // turned half a turn more; the pages are turned before they reach the printer, which prints
  // every sheet upright, so that its registration holds.
  const double s = 612.0 / 792;
  const double in = (792 - 612 * s) / 2;
  const Box landscape = InPixels(72 * s, 792 - in - 272 * s, 222 * s, 792 - in - 72 * s);
  const Box reverseLandscape = InPixels(612 - 222 * s, in + 72 * s, 612 - 72 * s, in + 272 * s);
  struct Case {
    const char* options;
    const char* command;  // the printer's orientation command
    Box box;
  };
  const Case cases[] = {
      {"orientation-requested=3", "\x1b&l0o", kBoxAsDrawn},
      {"orientation-requested=4", "\x1b&l1o", landscape},
      {"landscape", "\x1b&l1o", landscape},
      {"orientation-requested=5", "\x1b&l1o", reverseLandscape},
      {"orientation-requested=6", "\x1b&l0o", InPixels(612 - 272, 792 - 222, 612 - 72, 792 - 72)},
  };
  for (const Case& c : cases) {
    FilterResult r;
    const auto printed = Print(std::string(c.options) + " page-ranges=1", &r);
    EXPECT_NE(r.output.find(c.command), std::string::npos) << c.options;
    ASSERT_EQ(printed.sheets.size(), 1u) << c.options;
    const Sheet& sheet = printed.sheets[0];
    ExpectNear(BoundsOf(sheet, Colour::Red), c.box, c.options);
    EXPECT_EQ(sheet.InkBounds(), BoundsOf(sheet, Colour::Red)) << c.options;
  }
}

// What is inked on the sheet outside the pages' boxes: the watermark.
long InkBesideTheBoxes(const Sheet& sheet, const Box& area) {
  return sheet.Count(area, [](const Rgb& p) {
    return p.Inked() && !Is(p, Colour::Red) && !Is(p, Colour::Green) && !Is(p, Colour::Blue);
  });
}

TEST_F(FilterOptionsTest, TheWatermarkPrintsOnEveryLogicalPage) {
  VQ_REQUIRE_INTERPRETER();
  FilterResult plain, marked;
  const auto without = Print("page-ranges=1", &plain);
  const auto with = Print("page-ranges=1 VQWatermarkText=CONFIDENTIAL", &marked);
  ASSERT_EQ(with.sheets.size(), 1u);
  ASSERT_EQ(without.sheets.size(), 1u);
  EXPECT_EQ(InkBesideTheBoxes(without.sheets[0], without.sheets[0].All()), 0);
  // The label, drawn across the middle of the page.
  EXPECT_NE(marked.output.find("LBCONFIDENTIAL\x03;"), std::string::npos);
  const Sheet& sheet = with.sheets[0];
  const Box middle{sheet.width / 4, sheet.height / 4, sheet.width * 3 / 4, sheet.height * 3 / 4};
  EXPECT_GT(InkBesideTheBoxes(sheet, middle), 100);

  // Two a sheet: each half carries its page's watermark.
  FilterResult twoUp;
  const auto halves = Print("number-up=2 page-ranges=1-2 VQWatermarkText=CONFIDENTIAL", &twoUp);
  ASSERT_EQ(halves.sheets.size(), 1u);
  const Sheet& two = halves.sheets[0];
  const Box upper{0, 0, two.width, two.height / 2};
  const Box lower{0, two.height / 2, two.width, two.height};
  EXPECT_GT(InkBesideTheBoxes(two, upper), 100);
  EXPECT_GT(InkBesideTheBoxes(two, lower), 100);

  // The style: bold gives the label a stroke weight.
  FilterResult bold;
  Print("page-ranges=1 VQWatermarkText=CONFIDENTIAL VQWatermarkStyle=Bold", &bold);
  EXPECT_NE(bold.output.find(",5,0,6,3;"), std::string::npos);
  EXPECT_NE(marked.output.find(",5,0,6,0;"), std::string::npos);
}

}  // namespace
}  // namespace vq::test
