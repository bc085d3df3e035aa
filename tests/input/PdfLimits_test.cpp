// Hostile documents stay within bounds: the work a document asks for is bounded by what it
// holds, each case run in a child whose memory is limited so that a regression fails instead
// of swapping.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "PdfFixture.h"
#include "PdfPrint.h"
#include "common/MemoryLimit.h"
#include "common/PclInterpreter.h"

namespace vq::input {
namespace {

using testing::PdfPageSource;
using testing::PdfText;
using testing::WriteFile;
using vq::test::kGigabyte;
using vq::test::RunWithMemoryLimit;

// The pages of `text` printed with a player that keeps nothing; 0 when it throws a PdfError
// that holds `fault`, 1 when it prints, 2 for another message.
int PrintExpectingFault(const std::string& path, const std::string& pages,
                        const std::string& fault) {
  PrintRequest request;
  request.document = path;
  request.pages = pages;
  request.play = [](const host::JobSpec&, const host::PlayOptions& options, std::string&) {
    for (host::Page page; options.pages(page);) page = host::Page{};
  };
  try {
    PrintDocument(request);
  } catch (const PdfError& e) {
    if (std::string(e.what()).find(fault) != std::string::npos) return 0;
    std::fprintf(stderr, "refused with: %s\n", e.what());
    return 2;
  }
  return 1;
}

TEST(PdfLimits, APageTreeClaimingMorePagesThanItHoldsIsBoundedByThePagesItHolds) {
  const std::string one = PdfText({PdfPageSource{"1 0 0 rg 72 72 144 72 re f"}});
  struct Case {
    const char* name;
    std::string from, to;  // the page tree as written, and as the case has it
    const char* fault;
  };
  const Case cases[] = {
      {"two billion pages claimed", "/Count 1", "/Count 2147483647", "page 2 is damaged"},
      {"a tree that holds itself", "/Kids [3 0 R ] /Count 1",
       "/Kids [2 0 R 3 0 R ] /Count 2147483647", "page 1 is damaged: cycle in page tree"},
  };
  for (const Case& c : cases) {
    std::string text = one;
    text.replace(text.find(c.from), c.from.size(), c.to);
    const std::string path = WriteFile("claimed.pdf", text);
    for (const char* pages : {"", "1-"}) {
      EXPECT_EQ(
          RunWithMemoryLimit(kGigabyte, [&] { return PrintExpectingFault(path, pages, c.fault); }),
          0)
          << c.name << ", pages \"" << pages << "\"";
    }
    // The page that is there is still counted as a page.
    EXPECT_EQ(
        RunWithMemoryLimit(kGigabyte, [&] { return PdfDocument(path).PageCount() == 2 ? 0 : 1; }),
        0)
        << c.name;
  }
}

// `unit` repeated `count` times.
std::string Repeated(const std::string& unit, int count) {
  std::string text;
  text.reserve(unit.size() * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

// A grey image of `side` x `side` pixels, all one shade, run-length coded so that the file
// stays small.
std::string GreyImage(int side) {
  const size_t pixels = static_cast<size_t>(side) * static_cast<size_t>(side);
  std::string runs;
  for (size_t left = pixels; left > 0;) {
    const size_t n = std::min<size_t>(left, 128);
    runs += static_cast<char>(257 - n);  // n copies of the next byte
    runs += '\x80';
    left -= n;
  }
  runs += '\x80';  // the end of the data
  return testing::Stream(
      "/Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
          std::to_string(side) +
          " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /RunLengthDecode",
      runs);
}

TEST(PdfLimits, APageWhoseDrawingPassesTheRecordingBoundIsRefusedNamingIt) {
  // A rectangle clip of this many separate rectangles, kept as a region.
  std::string manyRects;
  for (int i = 0; i < 118500; ++i) {
    manyRects += std::to_string(i % 300 * 2) + " " + std::to_string(i / 300 * 2) + " 1 1 re ";
  }
  struct Case {
    const char* name;
    PdfPageSource page;
    std::vector<std::string> objects;
  };
  const Case cases[] = {
      {"one big image drawn 200 times",
       {Repeated("q 612 0 0 792 0 0 cm /Im1 Do Q\n", 200), "<< /XObject << /Im1 3 0 R >> >>"},
       {GreyImage(4000)}},
      {"2,000 fills inside a clip of 118,500 rectangles",
       {manyRects + "W n\n" + Repeated("0 0 1 rg 0 0 612 792 re f\n", 2000)},
       {}},
      {"a million fills", {Repeated("0 0 1 rg 100 100 2 2 re f\n", 1000000)}, {}},
  };
  for (const Case& c : cases) {
    const std::string path = WriteFile("heavy.pdf", PdfText({c.page}, c.objects));
    EXPECT_EQ(RunWithMemoryLimit(kGigabyte,
                                 [&] {
                                   return PrintExpectingFault(
                                       path, "",
                                       "page 1 cannot be printed: it needs more than 512 MB for "
                                       "its drawing calls");
                                 }),
              0)
        << c.name;
  }
}

TEST(PdfLimits, AnImageLargerThanTheLimitIsReducedToItAndPrinted) {
  // 8200 x 8200 grey pixels (67.2 million, past the 64 Mi limit) over the whole page; at
  // 600 dpi the page is 5100 x 6600 pixels, too few for MuPDF to subsample the image.
  constexpr int kSide = 8200;
  const std::string path = WriteFile(
      "scan.pdf",
      PdfText({PdfPageSource{"q 612 0 0 792 0 0 cm /Im1 Do Q", "<< /XObject << /Im1 3 0 R >> >>"}},
              {GreyImage(kSide)}));
  PdfDocument document(path);
  PageGeometry geometry;
  geometry.surfaceWidth = 5100;
  geometry.surfaceHeight = 6600;
  const PageDrawing drawing = document.Draw(0, geometry);
  for (const std::string& w : drawing.warnings) ADD_FAILURE() << w;
  ASSERT_EQ(drawing.calls.size(), 1u);
  const host::DrawCall& call = drawing.calls[0];
  ASSERT_TRUE(call.source);
  const host::ImageSpec& image = *call.source;
  EXPECT_LE(double(image.width) * image.height, 64.0 * 1024 * 1024);
  EXPECT_GE(double(image.width) * image.height, 63.0 * 1024 * 1024);
  EXPECT_EQ(image.width, image.height);
  // The whole page, in the image's grey.
  EXPECT_EQ(call.target.left, 0);
  EXPECT_EQ(call.target.top, 0);
  EXPECT_EQ(call.target.right, 5100);
  EXPECT_EQ(call.target.bottom, 6600);
  ASSERT_EQ(image.format, static_cast<ULONG>(BMF_24BPP));
  for (const size_t at : {size_t{0}, image.bits.size() / 2, image.bits.size() - 4}) {
    EXPECT_EQ(image.bits[at], 0x80) << at;
  }
  EXPECT_NE(std::find(drawing.notes.begin(), drawing.notes.end(),
                      "an image of more than 64 million pixels was printed at a lower resolution"),
            drawing.notes.end());
}

// What prints: the reduced image fills the printable part of the sheet in its grey.
TEST(PdfLimits, AnImageReducedToTheLimitPrintsInItsGrey) {
  VQ_REQUIRE_INTERPRETER();
  const std::string path = WriteFile(
      "scan.pdf",
      PdfText({PdfPageSource{"q 612 0 0 792 0 0 cm /Im1 Do Q", "<< /XObject << /Im1 3 0 R >> >>"}},
              {GreyImage(8200)}));
  const std::string out = testing::ScratchPath("scan.prn");
  const int status =
      std::system((std::string(VQ_VQPRINT) + " print " + path + " -o " + out + " --quiet").c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  constexpr int kDpi = 50;
  const auto printed = vq::testing::Interpret(testing::ReadFile(out), kDpi);
  ASSERT_TRUE(printed.ran) << printed.messages;
  ASSERT_EQ(printed.sheets.size(), 1u);
  const auto& sheet = printed.sheets[0];
  // Nearly the whole sheet: Letter less the printer's margins (a quarter of an inch or so).
  const vq::testing::Box ink = sheet.InkBounds();
  EXPECT_LE(ink.left, kDpi / 2) << ink;
  EXPECT_LE(ink.top, kDpi / 2) << ink;
  EXPECT_GE(ink.right, sheet.width - kDpi / 2) << ink;
  EXPECT_GE(ink.bottom, sheet.height - kDpi / 2) << ink;
  EXPECT_GE(sheet.Inked(ink), long{ink.Width()} * ink.Height() * 99 / 100) << ink;
  for (const auto& [x, y] :
       {std::pair{sheet.width / 2, sheet.height / 2}, std::pair{ink.left + 2, ink.top + 2},
        std::pair{ink.right - 3, ink.bottom - 3}}) {
    EXPECT_NEAR(sheet.At(x, y).Grey(), 128, 24) << x << "," << y;
  }
}

}  // namespace
}  // namespace vq::input
