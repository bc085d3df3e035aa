// The printer application behind the system's own cupsd: a queue made with
// `lpadmin -m everywhere` from the printer's IPP attributes alone, no driver, and PDF and PWG
// raster jobs sent to it with lp, read back from the printer's device.
#include <gtest/gtest.h>

#include "common/PclInterpreter.h"
#include "common/StreamText.h"
#include "dump/StreamDump.h"
#include "input/PdfFixture.h"
#include "printer-app/PrinterAppFixture.h"

namespace vq::test {
namespace {

TEST(EverywhereQueueTest, PrintsPdfAndPwgRasterThroughACupsQueueWithoutADriver) {
  if (access(kCupsd, X_OK) != 0) GTEST_SKIP() << "cupsd is not installed (Debian's cups-daemon)";
  if (access("/usr/sbin/lpadmin", X_OK) != 0) {
    GTEST_SKIP() << "lpadmin is not installed (Debian's cups-client)";
  }
  TempDirectory dir("everywhere");
  if (getenv("VQ_KEEP")) dir.Keep();
  ASSERT_FALSE(dir.path().empty());
  DeviceListener device;
  PrinterAppServer app(dir);
  std::string why;
  ASSERT_TRUE(app.Start(why)) << why;
  const auto [added, addText] = app.Command("add -d vq -m vq-color-laser -v " + device.Uri());
  ASSERT_EQ(added, 0) << addText;

  // The queue sends PDF as it is: the IPP Everywhere printer takes it, so cupsd's PDF
  // conversion is a copy here (the system's own converters are not the test's to rely on). The
  // queue's raster format is Apple raster, so a PWG raster document, ready for an IPP Everywhere
  // printer, goes to it raw and the printer application tells its format by its content.
  Scheduler cupsd(dir, {}, "application/pdf application/vnd.cups-pdf 0 -\n");
  if (!cupsd.Start(why)) GTEST_SKIP() << "cupsd cannot run here: " << why;
  const auto [queued, queueText] =
      cupsd.Client("lpadmin -p vqeverywhere -E -m everywhere -v '" + app.Uri("vq") + "'");
  ASSERT_EQ(queued, 0) << queueText << cupsd.ErrorLog();

  input::testing::PdfPageSource page;
  page.content = "0 0 1 rg 72 72 144 144 re f";
  std::ofstream(dir / "doc.pdf", std::ios::binary) << input::testing::PdfText({page, page});
  ASSERT_TRUE(WritePwgRaster(dir / "doc.pwg", "na_letter_8.5x11in", 300, 1,
                             [](int, unsigned x, unsigned y) {
                               const bool box = x >= 300 && x < 600 && y >= 300 && y < 900;
                               const auto v = static_cast<std::uint8_t>(box ? 0 : 255);
                               return std::array<std::uint8_t, 3>{v, v, 255};
                             }));

  struct Job {
    const char* document;
    const char* options;
    int pages;
    const char* name;
    const char* sides;
    const char* copies;
  };
  const Job jobs[] = {
      {"doc.pdf",
       "-t 'Quarterly report' -o sides=two-sided-long-edge -o print-color-mode=monochrome "
       "-n 2 -o media=na_letter_8.5x11in",
       2, "Quarterly report", "\x1b&l1S", "\x1b&l2X"},
      {"doc.pwg",
       "-t 'Raster proof' -o sides=two-sided-short-edge -o print-color-mode=color -n 3 "
       "-o raw",
       1, "Raster proof", "\x1b&l2S", "\x1b&l3X"},
  };
  size_t received = 0;
  for (const Job& job : jobs) {
    const auto [status, text] = cupsd.Client(std::string("lp -d vqeverywhere -U pat ") +
                                             job.options + " '" + (dir / job.document) + "'");
    ASSERT_EQ(status, 0) << text;
    ASSERT_TRUE(cupsd.WaitIdle("vqeverywhere")) << cupsd.ErrorLog();
    const auto streams = device.WaitForStreams(++received);
    ASSERT_EQ(streams.size(), received) << job.document << "\n" << cupsd.ErrorLog() << app.Log();
    const std::string& stream = streams.back();
    const std::string dump = Dump(stream);
    EXPECT_NE(dump.find(std::string("@PJL JOB NAME=\"") + job.name + "\""), std::string::npos)
        << dump;
    EXPECT_EQ(Occurrences(dump, "form feed"), static_cast<size_t>(job.pages)) << dump;
    EXPECT_NE(stream.find(job.sides), std::string::npos) << job.document;
    EXPECT_NE(stream.find(job.copies), std::string::npos) << job.document << "\n" << dump;
    if (job.pages == 2) {
      // Monochrome: drawn by the host and sent as raster.
      EXPECT_EQ(dump.find("enter VQ-GL/2"), std::string::npos) << dump;
    }

    if (testing::ReferenceInterpreter().empty()) continue;
    const testing::Interpretation printed = testing::Interpret(stream, 100);
    ASSERT_TRUE(printed.ran) << printed.messages;
    ASSERT_GE(printed.sheets.size(), static_cast<size_t>(job.pages)) << printed.messages;
    for (int i = 0; i < job.pages; ++i) {
      const testing::Sheet& sheet = printed.sheets[static_cast<size_t>(i)];
      EXPECT_EQ(sheet.width, 850);
      EXPECT_EQ(sheet.height, 1100);
      const testing::Box ink = sheet.InkBounds();
      // A 2-inch grey square on the PDF's pages, a 1 by 2 inch blue box on the raster's.
      EXPECT_NEAR(ink.Width(), job.pages == 2 ? 200 : 100, 2) << ink;
      EXPECT_NEAR(ink.Height(), 200, 2) << ink;
      const testing::Rgb middle = sheet.At((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2);
      if (job.pages == 2) {
        EXPECT_TRUE(middle.r == middle.g && middle.g == middle.b && middle.Inked());
      } else {
        EXPECT_TRUE(middle.b > 200 && middle.r < 60 && middle.g < 60);
      }
      EXPECT_EQ(sheet.Inked(), sheet.Inked(ink));
    }
  }
}

}  // namespace
}  // namespace vq::test
