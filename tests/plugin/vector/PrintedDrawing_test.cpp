// Vector drawing played through the host and printed by the reference interpreter: each case
// checks the sheet, ink where the job drew in the colour it drew with, and none elsewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "plugin/vector/PrintedJob.h"

namespace vq::test {
namespace {

// A fill path whose records stop at an empty one fills what it read and leaves polygon mode:
// the stroke after it prints in its own colour and width, with no edge of the fill's.
TEST(PrintedDrawing, AFillPathCutShortClosesItsPolygon) {
  VQ_REQUIRE_INTERPRETER();
  const PrintedJob job = PrintJob(OnePage(R"(
    {"call": "FillPath", "brush": "#0000ff", "path": {"records": [
       {"flags": ["BEGINSUBPATH"], "points": [[100, 100], [600, 100], [600, 400], [100, 400]]},
       {"flags": [], "points": []}]}},
    {"call": "StrokePath", "path": "M100 700 L600 700", "brush": "#ff0000",
     "line": {"width": 20, "geometric": true, "cap": "butt"}})"));
  ASSERT_EQ(job.pages.size(), 1u);
  const PrintedPage& page = job.page();
  ExpectFilled(page, {103, 103, 597, 397}, Blue, "the fill");
  ExpectFilled(page, {103, 693, 597, 707}, Red, "the stroke");
  EXPECT_EQ(page.InkedOutside({{97, 97, 603, 403}, {97, 687, 603, 713}}), 0);
}

// StrokeAndFillPath with a hatched stroke brush draws the outline through the hatch, as
// StrokePath does with the same brush.
TEST(PrintedDrawing, APatternedStrokeOutlinesTheFill) {
  VQ_REQUIRE_INTERPRETER();
  const PrintedJob job = PrintJob(OnePage(R"(
    {"call": "StrokeAndFillPath", "path": "M1000 1000 H2000 V2000 H1000 Z",
     "strokeBrush": {"hatch": "cross", "colour": "#ff0000"}, "fillBrush": "#0000ff",
     "line": {"width": 40, "geometric": true, "join": "miter"}},
    {"call": "StrokePath", "path": "M3000 1000 H4000 V2000 H3000 Z",
     "brush": {"hatch": "cross", "colour": "#ff0000"},
     "line": {"width": 40, "geometric": true, "join": "miter"}})"));
  ASSERT_EQ(job.pages.size(), 1u);
  const PrintedPage& page = job.page();
  // The outline is a band 20 pixels either side of each edge, hatched red.
  const Box top{1000, 980, 2000, 1020}, left{980, 1000, 1020, 2000};
  const Box strokeTop{3000, 980, 4000, 1020}, strokeLeft{2980, 1000, 3020, 2000};
  EXPECT_GT(page.Count(top, Red), Pixels(top) / 20);
  EXPECT_GT(page.Count(left, Red), Pixels(left) / 20);
  // As much hatch as StrokePath's own outline of the same brush.
  EXPECT_NEAR(page.Count(top, Red), page.Count(strokeTop, Red), Pixels(top) / 50);
  EXPECT_NEAR(page.Count(left, Red), page.Count(strokeLeft, Red), Pixels(left) / 50);
  ExpectFilled(page, {1025, 1025, 1975, 1975}, Blue, "the fill");
  EXPECT_EQ(page.InkedOutside({{975, 975, 2025, 2025}, {2975, 975, 4025, 2025}}), 0);
}

// The hooks draw in VQ-GL/2 only where the setups were armed, a colour job with vector
// graphics: a colour mode stored out of range has the host draw every page, and each page
// prints on a sheet of its own.
TEST(PrintedDrawing, AColourModeOtherThanColourIsDrawnByTheHost) {
  VQ_REQUIRE_INTERPRETER();
  for (const char* mode : {"3"}) {
    const PrintedJob job = PrintJob(Pages(
        {R"({"call": "FillPath", "brush": "#0000ff", "path": "M100 100 H600 V400 H100 Z"})",
         R"({"call": "FillPath", "brush": "#0000ff", "path": "M1100 1100 H1600 V1400 H1100 Z"})"},
        std::string(R"({"private": {"16": )") + mode + "}}"));
    EXPECT_EQ(job.stream.find("IN;"), std::string::npos) << "colour mode " << mode;
    ASSERT_EQ(job.pages.size(), 2u) << "colour mode " << mode;
    EXPECT_GT(job.page(0).Count({103, 103, 597, 397}, Inked),
              Pixels({103, 103, 597, 397}) * 99 / 100)
        << "colour mode " << mode;
    EXPECT_EQ(job.page(0).InkedOutside({{97, 97, 603, 403}}), 0) << "colour mode " << mode;
    EXPECT_GT(job.page(1).Count({1103, 1103, 1597, 1397}, Inked),
              Pixels({1103, 1103, 1597, 1397}) * 99 / 100)
        << "colour mode " << mode;
    EXPECT_EQ(job.page(1).InkedOutside({{1097, 1097, 1603, 1403}}), 0) << "colour mode " << mode;
  }
}

// An image sent with a logical operation before the page's first vector drawing: the vector
// setup resets the printer's operation, so the exclusive-or fill after it sends its own and
// prints white XOR blue, yellow, not the copied blue.
TEST(PrintedDrawing, TheSetupForgetsTheLogicalOperation) {
  VQ_REQUIRE_INTERPRETER();
  const PrintedJob job = PrintJob(OnePage(R"(
    {"call": "BitBlt", "target": [2000, 2000, 2002, 2002], "rop": "PATINVERT", "brush": "#000000",
     "source": {"width": 2, "height": 2, "format": "24bpp", "rows": ["000000000000", "000000000000"]}},
    {"call": "FillPath", "brush": "#0000ff", "mix": "R2_XORPEN", "path": "M100 100 H600 V400 H100 Z"})"));
  ASSERT_EQ(job.pages.size(), 1u);
  const PrintedPage& page = job.page();
  ExpectFilled(page, {103, 103, 597, 397}, Yellow, "white XOR blue");
  EXPECT_EQ(page.InkedOutside({{97, 97, 603, 403}, {1990, 1990, 2010, 2010}}), 0);
}

// A geometric width or a miter limit past what the number format carries refuses the call,
// and the host draws it: the line prints as asked, not with the width of the one before it
// (20).
TEST(PrintedDrawing, LengthsPastTheNumberFormatAreDrawnByTheHost) {
  VQ_REQUIRE_INTERPRETER();
  struct Case {
    const char* line;
    Box drawn;   // the line's pixels
    Box inside;  // well inside them
  };
  const Case cases[] = {
      {R"({"width": 60000, "geometric": true, "cap": "butt"})",
       {1000, -200, 3000, 6600},
       {1003, 200, 2997, 6000}},
      {R"({"width": 40, "geometric": true, "cap": "butt", "miterLimit": 1e9})",
       {1000, 2980, 3000, 3020},
       {1003, 2983, 2997, 3017}},
  };
  for (const Case& c : cases) {
    const PrintedJob job = PrintJob(OnePage(std::string(R"(
      {"call": "StrokePath", "path": "M100 100 L600 100", "brush": "#0000ff",
       "line": {"width": 20, "geometric": true, "cap": "butt"}},
      {"call": "StrokePath", "path": "M1000 3000 L3000 3000", "brush": "#ff0000", "line": )") +
                                            c.line + "}"));
    ASSERT_EQ(job.pages.size(), 1u) << c.line;
    const PrintedPage& page = job.page();
    EXPECT_TRUE(job.Traced("StrokePath drawn by the host")) << c.line;
    ExpectFilled(page, c.inside, Red, c.line);
    EXPECT_EQ(page.InkedOutside({{97, 0, 603, 120}, Grown(c.drawn, 3)}), 0) << c.line;
  }
}

// A hatch filled with the background half of the mix R2_NOP leaves the green below between its
// lines; with R2_COPYPEN it paints its white background over it.
TEST(PrintedDrawing, AHatchWithATransparentBackgroundLeavesWhatLiesBelow) {
  VQ_REQUIRE_INTERPRETER();
  struct Case {
    const char* background;
    bool greenStays;
  };
  for (const Case& c : {Case{"R2_NOP", true}, Case{"R2_COPYPEN", false}}) {
    const PrintedJob job = PrintJob(OnePage(std::string(R"(
      {"call": "FillPath", "brush": "#00ff00", "path": "M1000 1000 H1300 V1300 H1000 Z"},
      {"call": "FillPath", "brush": {"hatch": "cross", "colour": "#ff0000", "background": "#ffffff"},
       "mix": {"foreground": "R2_COPYPEN", "background": ")") +
                                            c.background + R"("},
       "path": "M1000 1000 H1300 V1300 H1000 Z"})"));
    ASSERT_EQ(job.pages.size(), 1u) << c.background;
    const PrintedPage& page = job.page();
    const Box inside{1003, 1003, 1297, 1297};
    const long red = page.Count(inside, Red), green = page.Count(inside, Green);
    const long white = page.Count(inside, White);
    // The hatch's lines print red either way: about a fifth of the square.
    EXPECT_GT(red, Pixels(inside) / 10) << c.background;
    EXPECT_LT(red, Pixels(inside) * 4 / 10) << c.background;
    EXPECT_EQ(red + (c.greenStays ? green : white), Pixels(inside)) << c.background;
    EXPECT_EQ(page.InkedOutside({{997, 997, 1303, 1303}}), 0) << c.background;
  }
}

// Pattern brushes of direct colour fill with their pattern, not solid black: 16 and 32 bits,
// and 24 bits of more than 256 colours (reduced to a palette of 256). Each pattern is red on
// its left half and blue on its right.
TEST(PrintedDrawing, DirectColourPatternBrushesFillWithTheirPattern) {
  VQ_REQUIRE_INTERPRETER();
  // 24 bits: 16 x 32 pixels.
  std::string manyColours;
  for (int y = 0; y < 32; ++y) {
    std::string row;
    for (int x = 0; x < 16; ++x) {
      char pixel[7];
      // Rows of blue, green, red: reddish on the left, bluish on the right, each of the 512
      // pixels a colour of its own.
      const int i = y * 8 + x % 8;  // 0 to 255 in each half
      const int strong = 200 + i % 50, weak = i / 50 * 10;
      if (x < 8) {
        std::snprintf(pixel, sizeof pixel, "%02x%02x%02x", 0, weak, strong);
      } else {
        std::snprintf(pixel, sizeof pixel, "%02x%02x%02x", strong, 0, weak);
      }
      row += pixel;
    }
    manyColours += (y == 0 ? "\"" : ", \"") + row + "\"";
  }
  struct Case {
    const char* what;
    std::string pattern;
  };
  const Case cases[] = {
      {"16 bits", R"({"width": 2, "height": 1, "format": "16bpp", "rows": ["007c1f00"]})"},
      {"32 bits", R"({"width": 2, "height": 1, "format": "32bpp", "rows": ["0000ffffff0000ff"]})"},
      {"24 bits, 512 colours",
       R"({"width": 16, "height": 32, "format": "24bpp", "rows": [)" + manyColours + "]}"},
  };
  const auto reddish = [](const Rgb& p) { return p.r > 160 && p.g < 96 && p.b < 96; };
  const auto bluish = [](const Rgb& p) { return p.b > 160 && p.r < 96 && p.g < 96; };
  for (const Case& c : cases) {
    const PrintedJob job = PrintJob(OnePage(
        R"({"call": "FillPath", "path": "M1000 1000 H1640 V1640 H1000 Z", "brush": {"pattern": )" +
        c.pattern + "}}"));
    ASSERT_EQ(job.pages.size(), 1u) << c.what;
    const PrintedPage& page = job.page();
    const Box inside{1003, 1003, 1637, 1637};
    const long red = page.Count(inside, reddish), blue = page.Count(inside, bluish);
    EXPECT_EQ(page.Count(inside, Black), 0) << c.what;
    EXPECT_GE(red + blue, Pixels(inside) * 99 / 100) << c.what;
    EXPECT_NEAR(red, blue, Pixels(inside) / 10) << c.what;
    EXPECT_EQ(page.InkedOutside({Grown({1000, 1000, 1640, 1640}, 3)}), 0) << c.what;
  }
}

// A cosmetic pen of alternate pixels comes with no style entries; it prints dashed all the
// same, not as a solid line.
TEST(PrintedDrawing, AlternatePixelLinesPrintDashed) {
  VQ_REQUIRE_INTERPRETER();
  const PrintedJob job = PrintJob(OnePage(R"(
    {"call": "StrokePath", "path": "M1000 1000 L3000 1000", "brush": "#000000",
     "line": {"width": 1, "alternate": true}})"));
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_NE(job.stream.find("UL8,1,1;"), std::string::npos);
  EXPECT_NE(job.stream.find("LT8,2.032,1;"), std::string::npos);
  const PrintedPage& page = job.page();
  // Columns of the line that print: about half of them, in runs, never all.
  long inkedColumns = 0;
  for (int x = 1000; x < 3000; ++x) {
    if (page.Inked({x, 995, x + 1, 1006}) > 0) ++inkedColumns;
  }
  EXPECT_GT(inkedColumns, 2000 * 3 / 10);
  EXPECT_LT(inkedColumns, 2000 * 7 / 10);
  EXPECT_EQ(page.InkedOutside({{995, 995, 3005, 1006}}), 0);
}

}  // namespace
}  // namespace vq::test
