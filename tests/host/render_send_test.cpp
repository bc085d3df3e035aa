// The surface and what goes to the printer: size limits, bands, the halftone, and the raster
// sender, whose blocks are decoded back into pixels and compared with what was drawn.
#include <gtest/gtest.h>

#include "render/Drawing.h"
#include "render/RasterSender.h"
#include "render_fixture.h"

namespace vq::host::render {
namespace {

using testing::At;
using testing::DecodeRaster;
using testing::MakeSurface;
using testing::Polygons;

TEST(RenderSurface, RefusesAbsurdPages) {
  struct Case {
    SurfaceSpec spec;
    const char* error;
  };
  const std::vector<Case> cases = {
      {{4960, 7016, 600, false, 1}, nullptr},
      {{4960, 7016, 100000, false, 1}, "resolution 100000 dpi is outside 1 to 2400"},
      {{4960, 7016, 0, true, 1}, "resolution 0 dpi is outside 1 to 2400"},
      {{0, 7016, 600, true, 1}, "page surface of 0 x 7016 pixels is empty"},
      {{200000, 200000, 2400, true, 1},
       "page surface of 200000 x 200000 pixels at 2400 dpi needs 114440 MiB, more than the 512 "
       "MiB the host allows"},
      // Banded, the same page fits.
      {{20000, 30000, 2400, true, 1000}, nullptr},
      {{100, 10, 600, true, 11}, "11 bands do not fit a page of 10 rows"},
  };
  for (const auto& c : cases) {
    std::string error;
    auto surface = PageSurface::Create(c.spec, &error);
    if (c.error == nullptr) {
      EXPECT_NE(surface, nullptr) << error;
    } else {
      EXPECT_EQ(surface, nullptr);
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST(RenderSurface, DrawsOnlyItsBand) {
  auto s = MakeSurface(10, 10, true, 2);
  vq::Brush red = vq::MakeSolidBrush(0x0000FF);
  ASSERT_TRUE(Paint(*s, nullptr, red, nullptr, 0x0D0D));
  EXPECT_EQ(s->drawnArea().bottom, 5);
  ASSERT_TRUE(s->StartBand(1));
  EXPECT_EQ(At(*s, 0, 5), 0xFFFFFFu);  // a new band starts white
  vq::Brush blue = vq::MakeSolidBrush(0xFF0000);
  ASSERT_TRUE(FillPath(*s, Polygons({{{0, 0}, {10, 0}, {10, 6}, {0, 6}}}), nullptr, blue, nullptr,
                       0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(At(*s, 3, 5), 0x0000FFu);
  EXPECT_EQ(At(*s, 3, 6), 0xFFFFFFu);
  EXPECT_FALSE(s->StartBand(2));
}

TEST(RenderSurface, DithersWithTheGivenPattern) {
  // A 2 x 2 pattern: grey 100 prints black where the threshold is above it.
  const BYTE pattern[4] = {64, 128, 192, 255};
  struct Case {
    BYTE grey;
    const char* blacks;  // the four cells, row by row
  };
  const std::vector<Case> cases = {{100, ".XXX"}, {200, "...X"}, {255, "...."},
                                   {0, "XXXX"},   {64, ".XXX"},  {63, "XXXX"}};
  auto s = MakeSurface(4, 4, false);
  ASSERT_TRUE(s->SetHalftonePattern(pattern, 2, 2));
  for (const auto& c : cases) {
    std::string got;
    // The pattern repeats across the page: (2, 2) is cell (0, 0) again.
    for (int i = 0; i < 4; ++i) got += s->DitherBlack(c.grey, 2 + i % 2, 2 + i / 2) ? 'X' : '.';
    EXPECT_EQ(got, c.blacks) << int{c.grey};
  }
  // The host's own ordered dither prints a share of black that follows the grey.
  ASSERT_FALSE(s->SetHalftonePattern(nullptr, 0, 0));
  int previous = -1;
  for (int grey = 255; grey >= 0; grey -= 15) {
    int blacks = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) blacks += s->DitherBlack(static_cast<BYTE>(grey), x, y);
    }
    EXPECT_GT(blacks, previous);
    previous = blacks;
  }
  EXPECT_EQ(previous, 256);
}

TEST(RenderSend, PackBitsRows) {
  struct Case {
    std::string row;
    std::string packed;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"A", std::string("\x00"
                        "A",
                        2)},
      {"AAAA",
       "\xfd"
       "A"},
      {"ABAAAC", std::string("\x01"
                             "AB"
                             "\xfe"
                             "A"
                             "\x00"
                             "C",
                             7)},
      {std::string(130, 'Z'), std::string("\x81"
                                          "Z"
                                          "\xff"
                                          "Z",
                                          4)},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> out;
    PackBits(reinterpret_cast<const BYTE*>(c.row.data()), c.row.size(), &out);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.packed) << c.row;
    std::string error;
    const std::vector<BYTE> back = testing::UnpackBits(c.packed, &error);
    EXPECT_EQ(std::string(back.begin(), back.end()), c.row);
  }
}

// A picture with blank rows and columns, a diagonal and a grey, on both kinds of surface.
void DrawPicture(PageSurface& s) {
  vq::Brush red = vq::MakeSolidBrush(0x0000FF);
  vq::Brush grey = vq::MakeSolidBrush(0x808080);
  FillPath(s, Polygons({{{10, 5}, {60, 5}, {60, 20}, {10, 20}}}), nullptr, red, nullptr, 0x0D0D,
           FP_ALTERNATEMODE);
  FillPath(s, Polygons({{{20, 40}, {90, 40}, {90, 70}, {20, 70}}}), nullptr, grey, nullptr, 0x0D0D,
           FP_ALTERNATEMODE);
  vq::Brush black = vq::MakeSolidBrush(0);
  LineTo(s, nullptr, black, 0, 99, 99, 0, nullptr, 0x0D0D);
}

TEST(RenderSend, DecodedRasterIsWhatWasDrawn) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "grey");
    auto s = MakeSurface(100, 100, colour);
    DrawPicture(*s);
    const RECTL area = s->TakeDrawnArea();
    const std::string sent = EncodeRaster(*s, area, {});
    const auto page = DecodeRaster(sent, 100, 100);
    ASSERT_EQ(page.error, "");
    EXPECT_EQ(page.blocks, 1);
    EXPECT_TRUE(page.paletteBalanced);
    int mismatches = 0;
    for (LONG y = 0; y < 100; ++y) {
      for (LONG x = 0; x < 100; ++x) {
        std::uint32_t want = At(*s, x, y);
        if (!colour) want = s->DitherBlack(s->Pixel(x, y)[0], x, y) ? 0 : 0xFFFFFF;
        mismatches += page.At(x, y) != want;
      }
    }
    EXPECT_EQ(mismatches, 0);
    // Blank rows are skipped rather than sent: rows 21 to 39 hold only the diagonal's pixel,
    // and an all-white surface sends nothing at all.
    EXPECT_NE(sent.find("\x1b*b2M"), std::string::npos);
    auto white = MakeSurface(100, 100, colour);
    EXPECT_EQ(EncodeRaster(*white, {0, 0, 100, 100}, {}), "");
  }
}

TEST(RenderSend, BlockFramesAndRestoresThePrinterState) {
  auto s = MakeSurface(16, 4, false);
  s->Pixel(8, 2)[0] = 0;
  s->AddDrawnArea({8, 2, 9, 3});
  struct Case {
    PrinterGraphicsState state;
    std::string expected;
  };
  const std::string rows = std::string("\x1b*b2W\x00\x80", 7);
  // The block's own palette with a black foreground and the solid pattern, the default
  // transparency and logical operation, raster turned with the page, its width and height.
  const std::string blackSolid = "\x1b*p0P\x1b*r1U\x1b*v0T\x1b*v1S";
  const std::string size = "\x1b*t600R\x1b*r8S\x1b*r1T\x1b*p8X\x1b*p2Y\x1b*r1A\x1b*b2M";
  PrinterGraphicsState patterned{0, 252};
  patterned.foreground = 5;
  patterned.pattern = 3;
  patterned.presentation = 0;
  const std::vector<Case> cases = {
      {{0, 252}, blackSolid + "\x1b*r0F" + size + rows + "\x1b*rC\x1b*r3F\x1b*p1P"},
      {{1, 204},
       blackSolid + "\x1b*v0N\x1b*l252O\x1b*r0F" + size + rows +
           "\x1b*rC\x1b*r3F\x1b*l204O\x1b*v1N\x1b*p1P"},
      // The page's own pattern and foreground come back, chosen from its own palette.
      {patterned, blackSolid + size + rows + "\x1b*rC\x1b*p1P\x1b*v3T\x1b*v5S"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeRaster(*s, {8, 0, 16, 4}, c.state), c.expected);
  }
}

TEST(RenderSend, ScansTheStateThePrinterIsIn) {
  struct Case {
    const char* name;
    std::string bytes;
    PrinterGraphicsState expected;
  };
  const std::vector<Case> cases = {
      {"nothing", "", {0, 252}},
      {"set", "\x1b*v1N\x1b*l136O", {1, 136}},
      {"combined", "\x1b*v1n0N\x1b*l90o204O", {0, 204}},
      {"inside raster data", std::string("\x1b*b6W\x1b*v1N\x00\x00", 11), {0, 252}},
      {"after data", std::string("\x1b*b2W\x00\x00\x1b*v1N", 12), {1, 252}},
      {"reset",
       "\x1b*v1N\x1b"
       "E",
       {0, 252}},
      // VQ-GL/2 shares the transparency and the logical operation with PCL.
      {"vector setup", "\x1b%1BIN;TR0;SP1;MC1,240;PU10,500;\x1b%0A", {1, 240}},
      {"vector defaults", "\x1b*v1N\x1b*l90O\x1b%1BIN;\x1b%0A", {0, 252}},
      {"TR alone, MC0", "\x1b*v1N\x1b*l90O\x1b%0BTR;MC0;\x1b%0A", {0, 252}},
      {"label text is not read", "\x1b%1BLBTR0;MC1,90\x03;\x1b%0A", {0, 252}},
      {"own label terminator", "\x1b%1BDT@;LBTR0;@TR0;\x1b%0A", {1, 252, false, '@'}},
      {"left in vector mode", "\x1b%1BMC1,136;", {0, 136, true}},
      {"vector bytes outside vector mode", "TR0;MC1,90;", {0, 252}},
      {"foreground, pattern, presentation", "\x1b*v2t7S\x1b*r0F",
       [] {
         PrinterGraphicsState s{0, 252};
         s.foreground = 7;
         s.pattern = 2;
         s.presentation = 0;
         return s;
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScanGraphicsState(c.bytes, {}), c.expected) << c.name;
  }
}

TEST(RenderSend, ScanCarriesVectorModeAcrossCalls) {
  // A scan that ends inside VQ-GL/2 goes on reading vector commands in the next bytes.
  const PrinterGraphicsState inVector = ScanGraphicsState("\x1b%1BDT#;", {});
  EXPECT_TRUE(inVector.vectorMode);
  EXPECT_EQ(inVector.labelTerminator, '#');
  EXPECT_EQ(ScanGraphicsState("LBMC1,90;#TR0;", inVector),
            (PrinterGraphicsState{1, 252, true, '#'}));
  // A block sent in vector mode leaves it and comes back with the pen where it was.
  auto s = MakeSurface(8, 2, false);
  s->Pixel(0, 0)[0] = 0;
  s->AddDrawnArea({0, 0, 1, 1});
  const std::string sent = EncodeRaster(*s, {0, 0, 8, 2}, {1, 240, true});
  EXPECT_EQ(sent.substr(0, 4), "\x1b%0A");
  EXPECT_EQ(sent.substr(sent.size() - 4), "\x1b%0B");
  EXPECT_NE(sent.find("\x1b*v0N\x1b*l252O"), std::string::npos);
  EXPECT_NE(sent.find("\x1b*l240O\x1b*v1N"), std::string::npos);
}

TEST(RenderSend, DeltaRowCommands) {
  struct Case {
    const char* name;
    std::string row, seed, delta;
  };
  const std::vector<Case> cases = {
      {"equal rows", "ABCD", "ABCD", ""},
      {"one byte", "AXCD", "ABCD", std::string("\x01X", 2)},
      {"two runs", "XBYY", "ABCD", std::string("\x00X\x21YY", 5)},
      {"nine bytes take two commands", "XXXXXXXXX", "AAAAAAAAA",
       std::string("\xe0XXXXXXXX\x00X", 11)},
      {"offset 31", std::string(31, 'A') + "X", std::string(32, 'A'), std::string("\x1f\x00X", 3)},
      {"offset 286", std::string(286, 'A') + "X", std::string(287, 'A'),
       std::string("\x1f\xff\x00X", 4)},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> out;
    DeltaRow(reinterpret_cast<const BYTE*>(c.row.data()),
             reinterpret_cast<const BYTE*>(c.seed.data()), c.row.size(), &out);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.delta) << c.name;
    std::vector<std::uint8_t> back(c.seed.begin(), c.seed.end());
    ASSERT_TRUE(vq::test::DecodeDeltaRow(c.delta, back)) << c.name;
    EXPECT_EQ(std::string(back.begin(), back.end()), c.row) << c.name;
  }
}

TEST(RenderSend, EachRowTakesTheShorterMethod) {
  struct Case {
    const char* name;
    bool colour;
    std::vector<std::pair<ULONG, RECTL>> fills;  // colour 0x00BBGGRR, area
    size_t maxBytes;                             // of the whole block
    std::vector<int> methods;                    // of the first rows
  };
  const std::vector<Case> cases = {
      // Packed, a red row of 300 pixels takes over 900 bytes; as delta rows the first row
      // takes 600 and every row like it none.
      {"solid red", true, {{0x0000FF, {0, 0, 300, 20}}}, 900, {3, 3, 3}},
      // One bit a pixel, a black row packs into four bytes: fewer than a change of method.
      {"solid black", false, {{0, {0, 0, 300, 20}}}, 300, {2, 2, 2}},
      // Rows of changing colours still differ from the row before in fewer bytes (2,400 for
      // the rows, the rest for the block's frame).
      {"green, blue, green",
       true,
       {{0x00FF00, {0, 0, 300, 1}}, {0xFF0000, {0, 1, 300, 2}}, {0x00FF00, {0, 2, 300, 3}}},
       2550,
       {3, 3, 3}},
      // A mono row of short runs with a few black pixels moving: packed first, then deltas.
      {"sparse dots",
       false,
       {{0, {0, 0, 300, 1}}, {0, {5, 1, 6, 2}}, {0, {150, 2, 151, 3}}},
       300,
       {2, 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = MakeSurface(300, 20, c.colour);
    for (const auto& [colour, area] : c.fills) {
      vq::Brush brush = vq::MakeSolidBrush(colour);
      vq::Clip clip = vq::MakeRectClip(area);
      ASSERT_TRUE(Paint(*s, clip, brush, nullptr, 0x0D0D));
    }
    const std::string sent = EncodeRaster(*s, s->TakeDrawnArea(), {});
    EXPECT_LE(sent.size(), c.maxBytes);
    const auto page = DecodeRaster(sent, 300, 20);
    ASSERT_EQ(page.error, "");
    ASSERT_GE(page.methods.size(), c.methods.size());
    EXPECT_EQ(std::vector<int>(page.methods.begin(), page.methods.begin() + c.methods.size()),
              c.methods);
    int mismatches = 0;
    for (LONG y = 0; y < 20; ++y) {
      for (LONG x = 0; x < 300; ++x) mismatches += page.At(x, y) != At(*s, x, y);
    }
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
}  // namespace vq::host::render
