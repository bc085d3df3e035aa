// Hostile documents stay within bounds: the work a document asks for is bounded by what it
// holds, each case run in a child whose memory is limited so that a regression fails instead
// of swapping.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <set>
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

// A clip of this many separate rectangles, kept as a region.
std::string ManyRectangles(int count) {
  std::string rects;
  for (int i = 0; i < count; ++i) {
    rects += std::to_string(i % 300 * 2) + " " + std::to_string(i / 300 * 2) + " 1 1 re ";
  }
  return rects;
}

TEST(PdfLimits, APageWhoseDrawingPassesTheRecordingBoundIsRefusedNamingIt) {
  const std::string path = WriteFile(
      "heavy.pdf", PdfText({PdfPageSource{Repeated("0 0 1 rg 100 100 2 2 re f\n", 1000000)}}));
  EXPECT_EQ(RunWithMemoryLimit(kGigabyte,
                               [&] {
                                 return PrintExpectingFault(
                                     path, "",
                                     "page 1 cannot be printed: it needs more than 512 MB for "
                                     "its drawing calls");
                               }),
            0);
}

// What the drawing calls of a printed page hold: the calls, and the distinct image bits and
// clip shapes (regions and paths) among them.
struct Held {
  size_t calls = 0;
  size_t images = 0;
  size_t clips = 0;
};

Held HeldBy(const host::Page& page) {
  Held held;
  std::set<const void*> images, clips;
  for (const host::PageCall& call : page.calls) {
    if (call.kind != host::PageCall::Kind::Draw) continue;
    ++held.calls;
    if (call.draw.source) images.insert(call.draw.source->bits.Owner().get());
    const host::ClipSpec& clip = call.draw.clip;
    if (clip.kind == host::ClipSpec::Kind::Region) clips.insert(clip.rects.Owner().get());
    if (clip.kind == host::ClipSpec::Kind::Path) clips.insert(clip.path.Owner().get());
  }
  held.images = images.size();
  held.clips = clips.size();
  return held;
}

// Prints the document's first page with a player that only looks at what its calls hold; 0
// when that is `expected`.
int PrintHolding(const std::string& path, const Held& expected) {
  PrintRequest request;
  request.document = path;
  Held held;
  request.play = [&](const host::JobSpec&, const host::PlayOptions& options, std::string&) {
    host::Page first;
    if (options.pages(first)) held = HeldBy(first);
  };
  try {
    PrintDocument(request);
  } catch (const PdfError& e) {
    std::fprintf(stderr, "refused with: %s\n", e.what());
    return 1;
  }
  if (held.calls == expected.calls && held.images == expected.images &&
      held.clips == expected.clips) {
    return 0;
  }
  std::fprintf(stderr, "%zu calls holding %zu images and %zu clips\n", held.calls, held.images,
               held.clips);
  return 2;
}

// Each page would pass the recording's 512 MB with a copy of its image or clip in every call.
TEST(PdfLimits, APageRepeatingAnImageASoftMaskOrAClipSharesItAndPrints) {
  const std::string softMask =
      "<< /ExtGState << /SM << /SMask << /S /Luminosity /G 3 0 R >> >> >> >>";
  struct Case {
    const char* name;
    PdfPageSource page;
    std::vector<std::string> objects;
    Held held;
  };
  const Case cases[] = {
      // 4000 x 4000 pixels of 24 bits: 48 MB a copy.
      {"one big image drawn 200 times",
       {Repeated("q 612 0 0 792 0 0 cm /Im1 Do Q\n", 200), "<< /XObject << /Im1 3 0 R >> >>"},
       {GreyImage(4000)},
       {200, 1, 0}},
      // The page's bitmap of 16 Mi pixels, 48 MB, drawn afresh for each fill.
      {"12 soft-masked fills of the whole page",
       {Repeated("q /SM gs 0 0 1 rg 0 0 612 792 re f Q\n", 12), softMask},
       {testing::Stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S "
                        "/Transparency /CS /DeviceGray >>",
                        "1 g 0 0 612 792 re f")},
       {12, 1, 0}},
      // A path of 118,500 figures, 9.5 MB a copy.
      {"2,000 fills inside a clip of 118,500 rectangles",
       {ManyRectangles(118500) + "W n\n" + Repeated("0 0 1 rg 0 0 612 792 re f\n", 2000)},
       {},
       {2000, 0, 1}},
  };
  for (const Case& c : cases) {
    const std::string path = WriteFile("repeating.pdf", PdfText({c.page}, c.objects));
    EXPECT_EQ(RunWithMemoryLimit(kGigabyte, [&] { return PrintHolding(path, c.held); }), 0)
        << c.name;
  }
}

// What prints: one image drawn at 40 places of the page (sharing one bitmap) prints whole at
// each of them, and nothing between them.
TEST(PdfLimits, AnImageDrawnManyTimesPrintsAtEveryPlace) {
  VQ_REQUIRE_INTERPRETER();
  // 2 x 1 pixels: red, blue.
  const std::string image = testing::Stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8",
      std::string("\xff\x00\x00\x00\x00\xff", 6));
  constexpr int kColumns = 8, kRows = 5;
  constexpr int kLeft = 72, kBottom = 108, kXStep = 60, kYStep = 120, kWidth = 40, kHeight = 30;
  std::string content;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      content += "q " + std::to_string(kWidth) + " 0 0 " + std::to_string(kHeight) + " " +
                 std::to_string(kLeft + column * kXStep) + " " +
                 std::to_string(kBottom + row * kYStep) + " cm /Im Do Q\n";
    }
  }
  const std::string path = WriteFile(
      "repeated.pdf", PdfText({PdfPageSource{content, "<< /XObject << /Im 3 0 R >> >>"}}, {image}));
  const std::string out = testing::ScratchPath("repeated.prn");
  const int status =
      std::system((std::string(VQ_VQPRINT) + " print " + path + " -o " + out + " --quiet").c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  constexpr int kDpi = 72;  // a pixel of the sheet is a point of the page
  const auto printed = vq::testing::Interpret(testing::ReadFile(out), kDpi);
  ASSERT_TRUE(printed.ran) << printed.messages;
  ASSERT_EQ(printed.sheets.size(), 1u);
  const auto& sheet = printed.sheets[0];
  const auto red = [](const vq::testing::Rgb& p) { return p.r > 200 && p.g < 60 && p.b < 60; };
  const auto blue = [](const vq::testing::Rgb& p) { return p.b > 200 && p.r < 60 && p.g < 60; };
  long drawn = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const int x = kLeft + column * kXStep;
      const int top = sheet.height - (kBottom + row * kYStep + kHeight);
      // Inside the image, a point's width away from its edges and from the colours' border.
      const vq::testing::Box left{x + 1, top + 1, x + kWidth / 2 - 1, top + kHeight - 1};
      const vq::testing::Box right{x + kWidth / 2 + 1, top + 1, x + kWidth - 1, top + kHeight - 1};
      EXPECT_EQ(sheet.Count(left, red), long{left.Width()} * left.Height()) << column << "," << row;
      EXPECT_EQ(sheet.Count(right, blue), long{right.Width()} * right.Height())
          << column << "," << row;
      drawn += long{kWidth} * kHeight;
    }
  }
  // Nothing else: the ink is the images' own, to their edges' pixels.
  const vq::testing::Box ink = sheet.InkBounds();
  EXPECT_NEAR(ink.left, kLeft, 1) << ink;
  EXPECT_NEAR(ink.right, kLeft + (kColumns - 1) * kXStep + kWidth, 1) << ink;
  EXPECT_NEAR(ink.bottom, sheet.height - kBottom, 1) << ink;
  EXPECT_NEAR(ink.top, sheet.height - (kBottom + (kRows - 1) * kYStep + kHeight), 1) << ink;
  EXPECT_NEAR(sheet.Inked(), drawn, drawn / 10);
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
