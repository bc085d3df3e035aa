// Bitmap transfers played through the host and printed by the reference interpreter: each case
// checks that the image lands on its target, in its colours, and that nothing prints elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "plugin/vector/PrintedJob.h"

namespace vq::test {
namespace {

// An inline 24bpp image of one colour ("bbggrr" as the rows hold it).
std::string SolidImage(int width, int height, const std::string& bgr) {
  std::string rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) row += bgr;
    rows += (y == 0 ? "\"" : ", \"") + row + "\"";
  }
  return R"({"width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height) +
         R"(, "format": "24bpp", "rows": [)" + rows + "]}";
}

const std::string kBlueSquare = SolidImage(64, 64, "ff0000");

// A copy with a pattern brush, as the page's first VQ-GL/2 output: the image lands on its
// target whatever the brush origin; an operation that uses the pattern prints it (source AND
// a red cross hatch on white: black lines on blue).
TEST(PrintedImages, APatternBrushTransferLandsOnItsTargetWithItsPattern) {
  VQ_REQUIRE_INTERPRETER();
  struct Case {
    const char* rop;
    const char* origin;
    bool hatched;
  };
  const Case cases[] = {
      {"MERGECOPY", "[0, 0]", true},
      {"MERGECOPY", "[5, 7]", true},
      {"SRCCOPY", "[0, 0]", false},
      {"SRCCOPY", "[5, 7]", false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.rop) + " origin " + c.origin;
    const PrintedJob job = PrintJob(
        OnePage(std::string(R"({"call": "BitBlt", "target": [300, 300, 364, 364], "rop": ")") +
                c.rop + R"(", "brush": {"hatch": "cross", "colour": "#ff0000"}, "brushOrigin": )" +
                c.origin + R"(, "source": )" + kBlueSquare + "}"));
    ASSERT_EQ(job.pages.size(), 1u) << what;
    const PrintedPage& page = job.page();
    // Raster may land a pixel off the vector reference square: the checks leave a pixel of
    // room at the target's edges.
    const Box target{300, 300, 364, 364}, inside = Grown(target, -1);
    const long blue = page.Count(inside, Blue), black = page.Count(inside, Black);
    EXPECT_EQ(blue + black, Pixels(inside)) << what;
    if (c.hatched) {
      // Two rows and two columns of every 16 are the hatch's lines.
      EXPECT_GT(black, Pixels(target) / 6) << what;
      EXPECT_LT(black, Pixels(target) / 3) << what;
    } else {
      EXPECT_EQ(black, 0) << what;
    }
    EXPECT_EQ(page.InkedOutside({Grown(target, 1)}), 0) << what;
  }
}

// An operation that uses no source fills the target with the brush, under a rectangle clip
// only inside it, whatever the source holds.
TEST(PrintedImages, APatternCopyFillsWithTheBrush) {
  VQ_REQUIRE_INTERPRETER();
  const std::string redSquare = SolidImage(4, 4, "0000ff");
  struct Case {
    const char* call;
    const char* clip;
    Box painted;
  };
  const Case cases[] = {
      {"StretchBltROP", R"({"rect": [1100, 1100, 1300, 1300]})", {1100, 1100, 1300, 1300}},
      {"StretchBltROP", "null", {1000, 1000, 1400, 1400}},
      {"BitBlt", R"({"rect": [1100, 1100, 1300, 1300]})", {1100, 1100, 1300, 1300}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.call) + " clip " + c.clip;
    const PrintedJob job = PrintJob(OnePage(
        std::string(R"({"call": ")") + c.call +
        R"(", "target": [1000, 1000, 1400, 1400], "rop": "PATCOPY", "brush": "#0000ff", "clip": )" +
        c.clip + R"(, "source": )" + redSquare + "}"));
    ASSERT_EQ(job.pages.size(), 1u) << what;
    const PrintedPage& page = job.page();
    ExpectFilled(page, Grown(c.painted, -3), Blue, what);
    EXPECT_EQ(page.Count(c.painted, Red), 0) << what;
    EXPECT_EQ(page.InkedOutside({Grown(c.painted, 3)}), 0) << what;
  }
}

// An image of white and blue halves, the white on the left: "ffffff" and "ff0000" in the rows.
std::string HalvesImage(int width, int height) {
  std::string rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) row += x < width / 2 ? "ffffff" : "ff0000";
    rows += (y == 0 ? "\"" : ", \"") + row + "\"";
  }
  return R"({"width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height) +
         R"(, "format": "24bpp", "rows": [)" + rows + "]}";
}

// The first image of a page sends its source transparency, whatever the printer's reset left:
// an opaque copy paints its white over what lies below, and an image limited to a complex clip
// by exclusive-or masking leaves its white areas white on an empty page.
TEST(PrintedImages, TheFirstImageOfAPageSendsItsTransparency) {
  VQ_REQUIRE_INTERPRETER();
  const Box target{1100, 1100, 1164, 1164};
  const Box white{1100, 1100, 1132, 1164}, blue{1132, 1100, 1164, 1164};
  {
    const PrintedJob job = PrintJob(OnePage(
        R"({"call": "FillPath", "brush": "#00ff00", "path": "M1000 1000 H1300 V1300 H1000 Z"},
           {"call": "CopyBits", "target": [1100, 1100, 1164, 1164], "source": )" +
        HalvesImage(64, 64) + "}"));
    ASSERT_EQ(job.pages.size(), 1u);
    const PrintedPage& page = job.page();
    ExpectFilled(page, Grown(white, -1), White, "the copy's white half");
    ExpectFilled(page, Grown(blue, -1), Blue, "the copy's blue half");
    EXPECT_EQ(page.Count(target, Green), 0);
  }
  {
    const PrintedJob job = PrintJob(OnePage(
        R"({"call": "StretchBlt", "target": [1100, 1100, 1164, 1164],
            "clip": {"rects": [[1000, 1000, 1300, 1130], [1000, 1130, 1200, 1300]]},
            "source": )" +
        HalvesImage(8, 8) + "}"));
    ASSERT_EQ(job.pages.size(), 1u);
    const PrintedPage& page = job.page();
    ExpectFilled(page, Grown(blue, -1), Blue, "the masked image's blue half");
    EXPECT_EQ(page.Inked(Grown(white, -3)), 0) << "its white half";
    // The masking fill is VQ-GL/2, whose edges may print a pixel or two off the raster's: a
    // thin frame at most, and nothing beyond it.
    EXPECT_EQ(page.Inked(Grown(target, 20)) - page.Inked(Grown(target, 3)), 0) << "around it";
  }
}

// A stretched image under a rectangle clip prints inside the clip only, the clip's part of the
// image where it would be without the clip.
TEST(PrintedImages, AStretchedImagePrintsOnlyInsideItsRectangleClip) {
  VQ_REQUIRE_INTERPRETER();
  // Four columns: blue, red, blue, red, each 100 pixels wide once stretched.
  std::string row;
  for (int x = 0; x < 4; ++x) row += x % 2 == 0 ? "ff0000" : "0000ff";
  const std::string source = R"({"width": 4, "height": 4, "format": "24bpp", "rows": [")" + row +
                             R"(", ")" + row + R"(", ")" + row + R"(", ")" + row + R"("]})";
  const Box clip{250, 250, 450, 420};
  const auto cyan = [](const Rgb& p) { return p.r < 80 && p.g > 200 && p.b > 200; };
  struct Case {
    const char* call;
    const char* rop;  // for StretchBltROP
  };
  for (const Case& c : {Case{"StretchBlt", ""}, Case{"StretchBltROP", "SRCINVERT"}}) {
    const bool inverted = *c.rop != '\0';  // red XOR the white page prints cyan, blue yellow
    const std::string rop = inverted ? std::string(R"("rop": ")") + c.rop + "\", " : "";
    const PrintedJob job = PrintJob(
        OnePage(std::string(R"({"call": ")") + c.call + R"(", "target": [100, 100, 500, 500], )" +
                rop + R"("source": )" + source + R"(, "clip": {"rect": [250, 250, 450, 420]}})"));
    ASSERT_EQ(job.pages.size(), 1u) << c.call;
    const PrintedPage& page = job.page();
    EXPECT_EQ(page.InkedOutside({clip}), 0) << c.call;
    // Inside: red from 250 to 300, blue to 400, red to 450.
    const auto red = [&](const Rgb& p) { return inverted ? cyan(p) : Red(p); };
    const auto blue = [&](const Rgb& p) { return inverted ? Yellow(p) : Blue(p); };
    ExpectFilled(page, {251, 251, 299, 419}, red, c.call);
    ExpectFilled(page, {301, 251, 399, 419}, blue, c.call);
    ExpectFilled(page, {401, 251, 449, 419}, red, c.call);
  }
}

// A destination given right to left, or bottom to top, prints the image mirrored.
TEST(PrintedImages, MirroredStretchesPrintMirrored) {
  VQ_REQUIRE_INTERPRETER();
  // Blue on the left, red on the right; blue on top, red below.
  const std::string across =
      R"({"width": 2, "height": 1, "format": "24bpp", "rows": ["ff00000000ff"]})";
  const std::string down =
      R"({"width": 1, "height": 2, "format": "24bpp", "rows": ["ff0000", "0000ff"]})";
  struct Case {
    const char* what;
    std::string call;
    Box red, blue;
  };
  const Case cases[] = {
      {"StretchBlt right to left",
       R"({"call": "StretchBlt", "target": [1400, 1000, 1000, 1100], "source": )" + across + "}",
       {1000, 1000, 1200, 1100},
       {1200, 1000, 1400, 1100}},
      {"StretchBlt bottom to top",
       R"({"call": "StretchBlt", "target": [1000, 1400, 1100, 1000], "source": )" + down + "}",
       {1000, 1000, 1100, 1200},
       {1000, 1200, 1100, 1400}},
      {"StretchBltROP right to left",
       R"({"call": "StretchBltROP", "rop": "SRCCOPY", "target": [1400, 1000, 1000, 1100], )"
       R"("source": )" +
           across + "}",
       {1000, 1000, 1200, 1100},
       {1200, 1000, 1400, 1100}},
  };
  for (const Case& c : cases) {
    const PrintedJob job = PrintJob(OnePage(c.call));
    ASSERT_EQ(job.pages.size(), 1u) << c.what;
    const PrintedPage& page = job.page();
    ExpectFilled(page, Grown(c.red, -2), Red, c.what);
    ExpectFilled(page, Grown(c.blue, -2), Blue, c.what);
    const Box both{std::min(c.red.left, c.blue.left), std::min(c.red.top, c.blue.top),
                   std::max(c.red.right, c.blue.right), std::max(c.red.bottom, c.blue.bottom)};
    EXPECT_EQ(page.InkedOutside({Grown(both, 1)}), 0) << c.what;
  }
}

// A source running past its bitmap prints only the bitmap's pixels, under every kind of clip:
// the part beyond is trimmed, not printed black.
TEST(PrintedImages, ASourcePastItsBitmapIsTrimmed) {
  VQ_REQUIRE_INTERPRETER();
  // From (32, 16) of a 64 x 64 bitmap, 32 x 48 of its pixels lie inside it.
  const Box target{1000, 1000, 1064, 1064}, inside{1000, 1000, 1032, 1048};
  const char* clips[] = {
      "null",
      R"({"rect": [900, 900, 1200, 1200]})",
      R"({"rects": [[900, 900, 1200, 1030], [900, 1030, 1100, 1200]]})",
  };
  for (const char* call : {"CopyBits", "BitBlt"}) {
    for (const char* clip : clips) {
      const std::string what = std::string(call) + " clip " + clip;
      const PrintedJob job = PrintJob(
          OnePage(std::string(R"({"call": ")") + call +
                  R"(", "target": [1000, 1000, 1064, 1064], "sourcePoint": [32, 16], "clip": )" +
                  clip + R"(, "source": )" + kBlueSquare + "}"));
      ASSERT_EQ(job.pages.size(), 1u) << what;
      const PrintedPage& page = job.page();
      ExpectFilled(page, inside, Blue, what);
      EXPECT_EQ(page.InkedOutside({inside}), 0) << what << ": beyond the bitmap " << target;
    }
  }
}

}  // namespace
}  // namespace vq::test
