// The raster operations on the surface's pixels: every ROP2 mix and the named ROP3s over all
// eight combinations of pattern, source and destination, and a ROP4 split by its mask.
#include <gtest/gtest.h>

#include <functional>

#include "render/Drawing.h"
#include "render_fixture.h"

namespace vq::host::render {
namespace {

using testing::MakeSurface;

// Eight pixels in a row hold the eight combinations: pixel i has pattern bit i >> 2, source
// bit i >> 1 and destination bit i & 1 (a bit of 1 is white, all bits of the byte set).
struct Row {
  vq::Brush pattern;
  vq::Surface source;
};
Row Combinations(PageSurface& s) {
  std::vector<BYTE> pattern, source;
  for (int i = 0; i < 8; ++i) {
    const BYTE p = (i & 4) ? 0xFF : 0x00, src = (i & 2) ? 0xFF : 0x00;
    pattern.insert(pattern.end(), {p, p, p});
    source.insert(source.end(), {src, src, src});
    const BYTE d = (i & 1) ? 0xFF : 0x00;
    s.RgbBytes(d, d, d, s.Pixel(i, 0));
  }
  return {vq::MakePatternBrush(vq::MakeBitmap(8, 1, BMF_24BPP, {pattern}, false)),
          vq::MakeBitmap(8, 1, BMF_24BPP, {source}, false)};
}

// The row's results as the bits of a ROP3: bit i is pixel i's (white is 1).
unsigned Result(const PageSurface& s) {
  unsigned bits = 0;
  for (int i = 0; i < 8; ++i) bits |= (s.Pixel(i, 0)[0] == 0xFF ? 1u : 0u) << i;
  return bits;
}

TEST(RenderRop, Rop3sOnPixels) {
  using F = std::function<bool(bool p, bool s, bool d)>;
  struct Case {
    const char* name;
    ROP4 rop;
    F expected;
  };
  const std::vector<Case> cases = {
      {"SRCCOPY", 0xCCCC, [](bool, bool s, bool) { return s; }},
      {"SRCPAINT", 0xEEEE, [](bool, bool s, bool d) { return s || d; }},
      {"SRCAND", 0x8888, [](bool, bool s, bool d) { return s && d; }},
      {"SRCINVERT", 0x6666, [](bool, bool s, bool d) { return s != d; }},
      {"SRCERASE", 0x4444, [](bool, bool s, bool d) { return s && !d; }},
      {"NOTSRCCOPY", 0x3333, [](bool, bool s, bool) { return !s; }},
      {"NOTSRCERASE", 0x1111, [](bool, bool s, bool d) { return !(s || d); }},
      {"MERGECOPY", 0xC0C0, [](bool p, bool s, bool) { return p && s; }},
      {"MERGEPAINT", 0xBBBB, [](bool, bool s, bool d) { return !s || d; }},
      {"PATCOPY", 0xF0F0, [](bool p, bool, bool) { return p; }},
      {"PATPAINT", 0xFBFB, [](bool p, bool s, bool d) { return p || !s || d; }},
      {"PATINVERT", 0x5A5A, [](bool p, bool, bool d) { return p != d; }},
      {"DSTINVERT", 0x5555, [](bool, bool, bool d) { return !d; }},
      {"BLACKNESS", 0x0000, [](bool, bool, bool) { return false; }},
      {"WHITENESS", 0xFFFF, [](bool, bool, bool) { return true; }},
      {"DPSxx", 0x9696, [](bool p, bool s, bool d) { return (p != s) != d; }},
      {"PSDPxax", 0xB8B8, [](bool p, bool s, bool d) { return d ? (p || s) : (p && !s); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = MakeSurface(8, 1, true);
    Row row = Combinations(*s);
    const RECTL target{0, 0, 8, 1};
    const POINTL from{0, 0};
    ASSERT_TRUE(BitBlt(*s, row.source, nullptr, nullptr, nullptr, &target, &from, nullptr,
                       row.pattern, nullptr, c.rop));
    unsigned expected = 0;
    for (unsigned i = 0; i < 8; ++i) expected |= (c.expected(i & 4, i & 2, i & 1) ? 1u : 0u) << i;
    EXPECT_EQ(Result(*s), expected);
  }
}

// Each ROP2 over the four pen and destination combinations, pixel i with pen i >> 1 and
// destination i & 1: the ROP2 code less one is its truth table.
TEST(RenderRop, Rop2MixesOnPixels) {
  const char* names[] = {"R2_BLACK",      "R2_NOTMERGEPEN", "R2_MASKNOTPEN", "R2_NOTCOPYPEN",
                         "R2_MASKPENNOT", "R2_NOT",         "R2_XORPEN",     "R2_NOTMASKPEN",
                         "R2_MASKPEN",    "R2_NOTXORPEN",   "R2_NOP",        "R2_MERGENOTPEN",
                         "R2_COPYPEN",    "R2_MERGEPENNOT", "R2_MERGEPEN",   "R2_WHITE"};
  for (ULONG rop2 = 1; rop2 <= 16; ++rop2) {
    SCOPED_TRACE(names[rop2 - 1]);
    auto s = MakeSurface(4, 1, false);
    for (int i = 0; i < 4; ++i) s->Pixel(i, 0)[0] = (i & 1) ? 0xFF : 0x00;
    for (int pen = 0; pen < 2; ++pen) {
      vq::Brush brush = vq::MakeSolidBrush(pen ? 0xFFFFFF : 0x000000);
      vq::Clip clip = vq::MakeRectClip({pen * 2, 0, pen * 2 + 2, 1});
      ASSERT_TRUE(Paint(*s, clip, brush, nullptr, rop2 | (rop2 << 8)));
    }
    unsigned bits = 0;
    for (int i = 0; i < 4; ++i) bits |= (s->Pixel(i, 0)[0] == 0xFF ? 1u : 0u) << i;
    // Pixel i = pen * 2 + destination, the bit order of the code's table.
    EXPECT_EQ(bits, rop2 - 1);
  }
}

TEST(RenderRop, Rop4TakesItsHalvesByTheMask) {
  // Foreground SRCCOPY where the mask is 1, background DSTINVERT where it is 0, over black.
  auto s = MakeSurface(2, 1, true);
  vq::Surface source = vq::MakeBitmap(2, 1, BMF_24BPP, {{0, 0, 0xFF, 0, 0, 0xFF}}, false);
  vq::Surface mask = vq::MakeBitmap(2, 1, BMF_1BPP, {{0x80}}, false, {0, 0xFFFFFF});
  for (int x = 0; x < 2; ++x) s->RgbBytes(0, 0, 0, s->Pixel(x, 0));
  const RECTL target{0, 0, 2, 1};
  const POINTL from{0, 0};
  vq::Xlate xlate = vq::MakeXlateForBitmap(source);
  ASSERT_TRUE(
      BitBlt(*s, source, mask, nullptr, xlate, &target, &from, &from, nullptr, nullptr, 0x55CC));
  EXPECT_EQ(testing::At(*s, 0, 0), 0xFF0000u);
  EXPECT_EQ(testing::At(*s, 1, 0), 0xFFFFFFu);
}

// A hatch's lines take the mix's foreground half and the pixels between them its background
// half; a solid brush has no background. Over a page green on the left and white on the right,
// a horizontal hatch of blue lines on red (its line is row 4 of every 8).
TEST(RenderRop, MixBackgroundPaintsBetweenTheHatchLines) {
  constexpr std::uint32_t kGreen = 0x00FF00, kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;
  struct Case {
    const char* name;
    MIX mix;
    bool hatch;
    bool fillPath;  // through FillPath rather than Paint
    std::uint32_t lineOnGreen, lineOnWhite, betweenOnGreen, betweenOnWhite;
  };
  const std::vector<Case> cases = {
      {"opaque: R2_COPYPEN paints the background colour", 0x0D0D, true, false, kBlue, kBlue, kRed,
       kRed},
      {"transparent: R2_NOP leaves what lies below", 0x0B0D, true, false, kBlue, kBlue, kGreen,
       kWhite},
      {"transparent in a filled path too", 0x0B0D, true, true, kBlue, kBlue, kGreen, kWhite},
      {"R2_NOT in the background inverts what lies below", 0x060D, true, false, kBlue, kBlue,
       0xFF00FF, 0x000000},
      {"R2_NOP in the foreground keeps only the background", 0x0D0B, true, false, kGreen, kWhite,
       kRed, kRed},
      {"a solid brush paints all with the foreground", 0x0B0D, false, false, kBlue, kBlue, kBlue,
       kBlue},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = MakeSurface(8, 16, true);
    vq::Brush green = vq::MakeSolidBrush(0x00FF00);
    vq::Clip left = vq::MakeRectClip({0, 0, 4, 16});
    ASSERT_TRUE(Paint(*s, left, green, nullptr, 0x0D0D));
    vq::Brush brush = c.hatch ? vq::MakeHatchBrush(HS_HORIZONTAL, 0xFF0000, 0x0000FF)
                              : vq::MakeSolidBrush(0xFF0000);
    if (c.fillPath) {
      ASSERT_TRUE(FillPath(*s, testing::Polygons({{{0, 0}, {8, 0}, {8, 16}, {0, 16}}}), nullptr,
                           brush, nullptr, c.mix, FP_ALTERNATEMODE));
    } else {
      ASSERT_TRUE(Paint(*s, nullptr, brush, nullptr, c.mix));
    }
    for (LONG y : {4, 12}) {
      EXPECT_EQ(testing::At(*s, 1, y), c.lineOnGreen) << y;
      EXPECT_EQ(testing::At(*s, 6, y), c.lineOnWhite) << y;
    }
    for (LONG y : {0, 3, 5, 11, 15}) {
      EXPECT_EQ(testing::At(*s, 1, y), c.betweenOnGreen) << y;
      EXPECT_EQ(testing::At(*s, 6, y), c.betweenOnWhite) << y;
    }
  }
}

}  // namespace
}  // namespace vq::host::render
