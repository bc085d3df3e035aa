// The host's drawing: fills with both rules, strokes with their pens, clips, brushes, lines,
// bitmaps of every format stretched and clipped, blends, gradients, and geometry off the
// surface; each checked by the colour of chosen pixels.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "render/Drawing.h"
#include "render_fixture.h"

namespace vq::host::render {
namespace {

using testing::At;
using testing::MakeSurface;
using testing::Polygons;

// Two byte orders meet here: probes compare with 0xRRGGBB, while brushes and palettes take
// 0x00BBGGRR. Red is therefore 0xFF0000 in a probe but 0x0000FF in a brush, and swapping the two
// notations turns red into blue without any error.
constexpr std::uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF, kBlack = 0;
constexpr ULONG kRedIndex = 0x0000FF;  // 0x00BBGGRR
constexpr ULONG kBlueIndex = 0xFF0000;

// A pixel and the colour it must have after the drawing, as 0xRRGGBB.
struct Probe {
  LONG x, y;
  std::uint32_t colour;
};
// One drawing on a fresh page. The callback passes on the drawing function's own result, so a
// refused call fails the case before any pixel is compared.
struct DrawCase {
  const char* name;
  std::function<bool(PageSurface&)> draw;
  std::vector<Probe> probes;
};

// Gives each case a white 100 x 100 colour surface of its own, so no case sees what another drew
// and an untouched pixel can be probed as kWhite.
void RunCases(const std::vector<DrawCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto surface = MakeSurface(100, 100, true);
    // ASSERT leaves RunCases, so the cases after a refused drawing do not run; a wrong pixel is an
    // EXPECT below and lets the remaining probes report too.
    ASSERT_TRUE(c.draw(*surface));
    for (const auto& p : c.probes) {
      EXPECT_EQ(At(*surface, p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }
  }
}

// Two squares one inside the other, both turning the same way: the rules differ in the middle.
vq::Path NestedSquares() {
  // A ray from the centre crosses two edges, an even count, so the alternate rule leaves it empty;
  // both squares turn the same way, so the winding count there is 2 and the winding rule fills it.
  // Reversing one square would bring the count to 0 and make the rules agree.
  return Polygons(
      {{{10, 10}, {90, 10}, {90, 90}, {10, 90}}, {{30, 30}, {70, 30}, {70, 70}, {30, 70}}});
}

// The default miter limit of 10 is far above the 1.41 that a right angle needs, so corners stay
// pointed unless a case passes a smaller limit.
vq::LineAttributes Geometric(float width, ULONG join, ULONG cap, float miter = 10) {
  return vq::MakeGeometricLine(width, join, cap, miter);
}

TEST(RenderDraw, PathsAndStrokes) {
  RunCases({
      {"alternate leaves the inner square empty",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kRedIndex);
         // The probes also fix the edges: a square from 10 to 90 covers pixels 10 to 89, so
         // (89,89) is red while (9,50) and (90,90) stay white.
         return FillPath(s, NestedSquares(), nullptr, b, nullptr, 0x0D0D, FP_ALTERNATEMODE);
       },
       {{20, 20, kRed}, {50, 50, kWhite}, {9, 50, kWhite}, {89, 89, kRed}, {90, 90, kWhite}}},
      {"winding fills it",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kRedIndex);
         return FillPath(s, NestedSquares(), nullptr, b, nullptr, 0x0D0D, FP_WINDINGMODE);
       },
       {{20, 20, kRed}, {50, 50, kRed}}},
      {"a cosmetic line lights the row its points name",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kBlueIndex);
         auto line = vq::MakeCosmeticLine(1);
         // A one-pixel line centred on y = 20 would straddle rows 19 and 20. The probes demand row
         // 20 alone, with both neighbours white.
         return StrokePath(s, Polygons({{{10, 20}, {80, 20}}}, false), nullptr, nullptr, b, nullptr,
                           line.get(), 0x0D0D);
       },
       {{10, 20, kBlue}, {50, 20, kBlue}, {50, 19, kWhite}, {50, 21, kWhite}}},
      {"butt caps end at the end point",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kBlueIndex);
         auto line = Geometric(10, JOIN_MITER, ENDCAP_BUTT);
         // Width 10 around y = 50 covers 45 to 55, so rows 46 and 54 are blue and 57 is white.
         // With butt caps the ink stops at x = 20 and x = 80, which leaves 16 and 84 white. Caps
         // appear only at the ends of an open figure.
         return StrokePath(s, Polygons({{{20, 50}, {80, 50}}}, false), nullptr, nullptr, b, nullptr,
                           line.get(), 0x0D0D);
       },
       {{50, 46, kBlue}, {50, 54, kBlue}, {50, 57, kWhite}, {84, 50, kWhite}, {16, 50, kWhite}}},
      {"square caps reach half the width beyond",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kBlueIndex);
         auto line = Geometric(10, JOIN_MITER, ENDCAP_SQUARE);
         // Half of width 10 is 5, so the ink runs from x = 15 to x = 85: pixels 16 and 84, white
         // with butt caps, are now blue, and 87 is still outside.
         return StrokePath(s, Polygons({{{20, 50}, {80, 50}}}, false), nullptr, nullptr, b, nullptr,
                           line.get(), 0x0D0D);
       },
       {{84, 50, kBlue}, {16, 50, kBlue}, {87, 50, kWhite}}},
      {"a miter join reaches the corner's tip",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kBlueIndex);
         auto line = Geometric(10, JOIN_MITER, ENDCAP_BUTT);
         // The outer edges of the two strokes meet at (15,15), five pixels out from the corner at
         // (20,20) on both axes, so pixel (16,16) lies inside the tip.
         return StrokePath(s, Polygons({{{20, 80}, {20, 20}, {80, 20}}}, false), nullptr, nullptr,
                           b, nullptr, line.get(), 0x0D0D);
       },
       {{16, 16, kBlue}}},
      {"a bevel join cuts it off",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kBlueIndex);
         auto line = Geometric(10, JOIN_BEVEL, ENDCAP_BUTT);
         // The bevel runs from (15,20) to (20,15), the line x + y = 35. The centre of pixel
         // (16,16) sums to 33 and is cut off; that of (18,18) sums to 37 and stays inked.
         return StrokePath(s, Polygons({{{20, 80}, {20, 20}, {80, 20}}}, false), nullptr, nullptr,
                           b, nullptr, line.get(), 0x0D0D);
       },
       {{16, 16, kWhite}, {18, 18, kBlue}}},
      {"a miter beyond the limit is beveled",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kBlueIndex);
         // A right angle has a miter length of about 1.41 times the line width. That exceeds the
         // limit of 1.0, so the join falls back to the bevel and (16,16) stays white.
         auto line = Geometric(10, JOIN_MITER, ENDCAP_BUTT, 1.0f);
         return StrokePath(s, Polygons({{{20, 80}, {20, 20}, {80, 20}}}, false), nullptr, nullptr,
                           b, nullptr, line.get(), 0x0D0D);
       },
       {{16, 16, kWhite}}},
      {"a dash pattern leaves its gaps",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kBlueIndex);
         auto line = Geometric(2, JOIN_MITER, ENDCAP_BUTT);
         // Dash and gap lengths are floats because the line is geometric. From x = 0 the pattern
         // gives a dash to 10, a gap to 20, a dash to 30 and a gap to 40; the probes sit in the
         // middle of these stretches.
         line.style = {{10.0f}, {10.0f}};
         line.attrs.fl |= LA_STYLED;
         return StrokePath(s, Polygons({{{0, 50}, {100, 50}}}, false), nullptr, nullptr, b, nullptr,
                           line.get(), 0x0D0D);
       },
       {{5, 50, kBlue}, {15, 50, kWhite}, {25, 50, kBlue}, {35, 50, kWhite}}},
      {"a start gap shifts the dashes by one step",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kBlueIndex);
         auto line = Geometric(2, JOIN_MITER, ENDCAP_BUTT);
         line.style = {{10.0f}, {10.0f}};
         // LA_STARTGAP makes the first length a gap, so the same two lengths give the opposite
         // colours: x = 5 is white and x = 15 is blue.
         line.attrs.fl |= LA_STYLED | LA_STARTGAP;
         return StrokePath(s, Polygons({{{0, 50}, {100, 50}}}, false), nullptr, nullptr, b, nullptr,
                           line.get(), 0x0D0D);
       },
       {{5, 50, kWhite}, {15, 50, kBlue}}},
      {"a transform stretches the geometric pen",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kBlueIndex);
         auto line = Geometric(4, JOIN_MITER, ENDCAP_BUTT);
         // The matrix scales y by 5 and applies to the pen, not to the path, whose points are
         // already in device space. A pen of 4 becomes 20 high and covers rows 40 to 60 around y =
         // 50; scaling the path too would move it to y = 250, off the page.
         vq::Transform t = vq::MakeTransform({1, 0, 0, 5, 0, 0});
         return StrokePath(s, Polygons({{{10, 50}, {90, 50}}}, false), nullptr, t, b, nullptr,
                           line.get(), 0x0D0D);
       },
       {{50, 41, kBlue}, {50, 59, kBlue}, {50, 62, kWhite}}},
      {"stroke over fill",
       [](PageSurface& s) {
         vq::Brush fill = vq::MakeSolidBrush(kRedIndex);
         vq::Brush stroke = vq::MakeSolidBrush(kBlueIndex);
         auto line = Geometric(6, JOIN_MITER, ENDCAP_BUTT);
         // The stroke brush comes before the fill brush in the arguments, yet the fill must be
         // painted first. The stroke covers x from 17 to 23, so pixel (21,50), which the fill also
         // covers, has to end up blue.
         return StrokeAndFillPath(s, Polygons({{{20, 20}, {80, 20}, {80, 80}, {20, 80}}}), nullptr,
                                  nullptr, stroke, line.get(), fill, nullptr, 0x0D0D,
                                  FP_ALTERNATEMODE);
       },
       {{50, 50, kRed}, {21, 50, kBlue}, {50, 80, kBlue}, {10, 10, kWhite}}},
      {"a path of Béziers fills its curve",
       [](PageSurface& s) {
         vq::PathBuilder p;
         p.MoveTo({vq::ToFix(10), vq::ToFix(90)});
         // The curve's top is at y = (90 + 0 + 0 + 90) / 8 = 22.5 for x = 50, so (50,40) is inside
         // and (50,20) above it. Both white probes lie inside the polygon of the control points,
         // so joining those points with straight lines would fail here.
         p.BezierTo({vq::ToFix(10), vq::ToFix(0)}, {vq::ToFix(90), vq::ToFix(0)},
                    {vq::ToFix(90), vq::ToFix(90)});
         p.CloseFigure();
         vq::Brush b = vq::MakeSolidBrush(kRedIndex);
         return FillPath(s, p.Build(), nullptr, b, nullptr, 0x0D0D, FP_ALTERNATEMODE);
       },
       {{50, 40, kRed}, {50, 20, kWhite}, {12, 30, kWhite}}},
  });
}

TEST(RenderDraw, ClipsBrushesAndLines) {
  RunCases({
      {"a rectangle clip keeps its inside",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kRedIndex);
         vq::Clip c = vq::MakeRectClip({40, 40, 60, 60});
         // The clip lies wholly within the inner square, so the winding rule is needed to have any
         // ink in it. Right and bottom edges are exclusive: pixel 60 stays white, as does 39 on
         // the left.
         return FillPath(s, NestedSquares(), c, b, nullptr, 0x0D0D, FP_WINDINGMODE);
       },
       {{50, 50, kRed}, {39, 50, kWhite}, {60, 50, kWhite}, {20, 20, kWhite}}},
      {"a region clip keeps each of its rectangles",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kRedIndex);
         vq::Clip c = vq::MakeRegionClip({{0, 0, 10, 10}, {50, 50, 60, 60}, {80, 0, 90, 5}});
         // Paint fills the whole clip, so the result is the region itself. Pixel (85,7) is within
         // the third rectangle's columns but below its bottom edge at 5; painting the region's
         // bounding box would colour it.
         return Paint(s, c, b, nullptr, 0x0D0D);
       },
       {{5, 5, kRed}, {55, 55, kRed}, {85, 2, kRed}, {85, 7, kWhite}, {30, 30, kWhite}}},
      {"a hatch brush paints its lines and its background",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeHatchBrush(HS_HORIZONTAL, kBlueIndex, 0xFFFFFF);
         // The line falls on row 4 of the 8-row tile and again on row 12; rows 3 and 5 beside it
         // show the background colour.
         return Paint(s, nullptr, b, nullptr, 0x0D0D);
       },
       // HS_HORIZONTAL is one line in each 8 rows.
       {{3, 4, kBlue}, {3, 12, kBlue}, {3, 5, kWhite}, {3, 3, kWhite}}},
      {"a pattern brush is aligned to its origin",
       [](PageSurface& s) {
         // 2 x 1: red then blue.
         vq::Brush b = vq::MakePatternBrush(
             vq::MakeBitmap(2, 1, BMF_24BPP, {{0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}}, false));
         // The origin puts pattern column 0 at x = 1, so odd columns are red and even ones blue.
         // Pixel (0,7) lies left of the origin: its offset of -1 has to wrap to column 1, since a
         // plain C++ remainder would give -1.
         const POINTL origin{1, 0};
         return Paint(s, nullptr, b, &origin, 0x0D0D);
       },
       {{1, 0, kRed}, {2, 0, kBlue}, {0, 7, kBlue}}},
      {"R2_NOT inverts what lies below",
       [](PageSurface& s) {
         vq::Brush red = vq::MakeSolidBrush(kRedIndex);
         vq::Clip left = vq::MakeRectClip({0, 0, 50, 100});
         Paint(s, left, red, nullptr, 0x0D0D);
         // R2_NOT depends on the destination alone, so no brush is needed. The red left half
         // becomes 0x00FFFF, and the white remainder becomes black.
         return Paint(s, nullptr, nullptr, nullptr, 0x0606);
       },
       {{10, 10, 0x00FFFF}, {60, 10, kBlack}}},
      {"LineTo leaves out its last pixel",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(0);
         // The line drops half a pixel per column: x = 12 gives y = 11, and x = 19 gives 14.5,
         // which the probe expects rounded to 15. The end point (20,15) is left out.
         return LineTo(s, nullptr, b, 10, 10, 20, 15, nullptr, 0x0D0D);
       },
       {{10, 10, kBlack}, {12, 11, kBlack}, {19, 15, kBlack}, {20, 15, kWhite}}},
      {"a line far beyond the surface draws its part inside",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(0);
         // The ends are 4,000,000,000 apart, more than a 32-bit LONG can hold, so the difference
         // has to be taken in a wider type.
         return LineTo(s, nullptr, b, -2000000000, 30, 2000000000, 30, nullptr, 0x0D0D);
       },
       {{0, 30, kBlack}, {99, 30, kBlack}, {50, 31, kWhite}}},
      {"a fill with points far beyond cairo's reach keeps its part inside",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kRedIndex);
         // 100,000,000 pixels still fit the 28.4 fixed point of a path (up to about 134 million)
         // but not cairo's 24.8 coordinates (about 8.4 million). The shape must be cut down before
         // cairo receives it, without moving its edges at y = 50 and y = 60.
         return FillPath(
             s, Polygons({{{-100000000, 50}, {100000000, 50}, {100000000, 60}, {-100000000, 60}}}),
             nullptr, b, nullptr, 0x0D0D, FP_ALTERNATEMODE);
       },
       {{0, 55, kRed}, {99, 55, kRed}, {50, 49, kWhite}, {50, 60, kWhite}}},
      {"a fill wholly off the surface draws nothing",
       [](PageSurface& s) {
         vq::Brush b = vq::MakeSolidBrush(kRedIndex);
         // Nothing to draw still counts as success: RunCases requires true here, with the page
         // left white.
         return FillPath(s, Polygons({{{200, 200}, {300, 200}, {300, 300}}}), nullptr, b, nullptr,
                         0x0D0D, FP_ALTERNATEMODE);
       },
       {{99, 99, kWhite}}},
  });
}

// A 2 x 2 picture in each format: red, blue / black, white (palettes for the indexed ones).
vq::Surface Picture(ULONG format) {
  // Palette order is reading order, so indices 0 to 3 are the four pixels from top left to bottom
  // right. Rows are listed top first in every format.
  const std::vector<ULONG> palette = {kRedIndex, kBlueIndex, 0x000000, 0xFFFFFF};
  switch (format) {
    case BMF_1BPP:  // two colours only: red, white / white, red
      // The highest bit is the leftmost pixel: 0x40 starts with bits 0 1, 0x80 with 1 0.
      return vq::MakeBitmap(2, 2, format, {{0x40}, {0x80}}, false, {kRedIndex, 0xFFFFFF});
    case BMF_4BPP:
      // The high nibble is the left pixel: 0x01 reads as indices 0, 1 and 0x23 as 2, 3.
      return vq::MakeBitmap(2, 2, format, {{0x01}, {0x23}}, false, palette);
    case BMF_8BPP:
      return vq::MakeBitmap(2, 2, format, {{0, 1}, {2, 3}}, false, palette);
    case BMF_16BPP:  // 5-5-5, blue in the low bits
      // Pixels are little-endian words: 00 7C is 0x7C00, full red, 1F 00 is 0x001F, full blue, and
      // FF 7F is 0x7FFF, white.
      return vq::MakeBitmap(2, 2, format, {{0x00, 0x7C, 0x1F, 0x00}, {0, 0, 0xFF, 0x7F}}, false);
    case BMF_24BPP:
      // Bytes run blue, green, red, so 0, 0, 0xFF is a red pixel.
      return vq::MakeBitmap(2, 2, format, {{0, 0, 0xFF, 0xFF, 0, 0}, {0, 0, 0, 0xFF, 0xFF, 0xFF}},
                            true);
    default:
      // The 32 bpp layout is the 24 bpp one with a fourth byte, left at 0 here.
      return vq::MakeBitmap(
          2, 2, format, {{0, 0, 0xFF, 0, 0xFF, 0, 0, 0}, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}}, false);
  }
}

TEST(RenderDraw, BitmapsOfEveryFormat) {
  for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
    SCOPED_TRACE(format);
    auto s = MakeSurface(20, 20, true);
    vq::Surface picture = Picture(format);
    ASSERT_TRUE(picture);
    vq::Xlate xlate = vq::MakeXlateForBitmap(picture);
    // The target stands away from the page's corner, so a copy that ignored its position would
    // leave (4,4) white.
    const RECTL target{4, 4, 6, 6};
    const POINTL from{0, 0};
    ASSERT_TRUE(CopyBits(*s, picture, nullptr, xlate, &target, &from));
    // The 1 bpp picture has red on its diagonal and white elsewhere, so it needs expectations of
    // its own.
    if (format == BMF_1BPP) {
      EXPECT_EQ(At(*s, 4, 4), kRed);
      EXPECT_EQ(At(*s, 5, 5), kRed);
      EXPECT_EQ(At(*s, 5, 4), kWhite);
      continue;
    }
    EXPECT_EQ(At(*s, 4, 4), kRed);
    EXPECT_EQ(At(*s, 5, 4), kBlue);
    EXPECT_EQ(At(*s, 4, 5), kBlack);
    EXPECT_EQ(At(*s, 5, 5), kWhite);
    EXPECT_EQ(At(*s, 6, 6), kWhite);
  }
}

TEST(RenderDraw, StretchedMirroredAndClippedBitmaps) {
  struct Case {
    const char* name;
    RECTL target;
    RECTL clip;
    std::vector<Probe> probes;
  };
  // Doubled, pixel (1,2) halves to source column 0, row 1: black. A target with left beyond right
  // mirrors, so x = 0 shows the right column. Clipping must not shift the picture: x = 2 is still
  // blue. The target starting at -2 shows source pixel (1,1), white, at (0,0); restarting the
  // picture at the page's edge would put red there.
  const std::vector<Case> cases = {
      {"doubled",
       {0, 0, 4, 4},
       {0, 0, 100, 100},
       {{0, 0, kRed}, {1, 1, kRed}, {2, 0, kBlue}, {3, 1, kBlue}, {1, 2, kBlack}, {3, 3, kWhite}}},
      {"mirrored", {4, 0, 0, 4}, {0, 0, 100, 100}, {{0, 0, kBlue}, {3, 0, kRed}}},
      {"clipped", {0, 0, 4, 4}, {2, 0, 4, 4}, {{0, 0, kWhite}, {2, 0, kBlue}}},
      {"off the surface", {-2, -2, 2, 2}, {0, 0, 100, 100}, {{0, 0, kWhite}, {1, 1, kWhite}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = MakeSurface(10, 10, true);
    vq::Surface picture = Picture(BMF_24BPP);
    vq::Xlate xlate = vq::MakeXlateForBitmap(picture);
    vq::Clip clip = vq::MakeRectClip(c.clip);
    const RECTL source{0, 0, 2, 2};
    ASSERT_TRUE(StretchBlt(*s, picture, nullptr, clip, xlate, &c.target, &source, nullptr));
    for (const auto& p : c.probes) EXPECT_EQ(At(*s, p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

// In HALFTONE mode a reduction averages the source pixels each target pixel covers, partly
// covered ones by their share; COLORONCOLOR and enlargements take the nearest pixel.
TEST(RenderDraw, HalftoneReductionAveragesWhatEachPixelCovers) {
  constexpr LONG kLongMin = std::numeric_limits<LONG>::min();
  constexpr LONG kLongMax = std::numeric_limits<LONG>::max();
  // Black and white alternate along each row and each column.
  const vq::Surface checker =
      vq::MakeBitmap(4, 4, BMF_8BPP, {{0, 1, 0, 1}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}},
                     false, {0x000000, 0xFFFFFF});
  // Black, white, white: two target pixels of one and a half each.
  const vq::Surface thirds =
      vq::MakeBitmap(3, 1, BMF_8BPP, {{0, 1, 1}}, false, {0x000000, 0xFFFFFF});
  // The source is a pointer so that cases share the bitmaps above, which must outlive the table.
  // The colour flag chooses between a colour and a grey page.
  struct Case {
    const char* name;
    const vq::Surface* source;
    RECTL target, sourceRect;
    ULONG mode;
    bool colour;
    std::vector<Probe> probes;
  };
  // Halving the checker averages two black and two white pixels: 127.5, rounded up to 0x80. For
  // the thirds, the first target pixel covers one black and half a white one: 255 x 0.5 / 1.5 =
  // 85, or 0x55; the second covers white alone. The enlargement asks for HALFTONE too, yet its
  // pixels 1 and 2 must stay pure black and white.
  const std::vector<Case> cases = {
      {"halved: half black, half white",
       &checker,
       {0, 0, 2, 2},
       {0, 0, 4, 4},
       HALFTONE,
       true,
       {{0, 0, 0x808080}, {1, 1, 0x808080}, {2, 0, kWhite}}},
      {"halved on a grey page",
       &checker,
       {0, 0, 2, 2},
       {0, 0, 4, 4},
       HALFTONE,
       false,
       {{0, 0, 0x808080}, {1, 1, 0x808080}}},
      {"two of three: a third black, then all white",
       &thirds,
       {0, 0, 2, 1},
       {0, 0, 3, 1},
       HALFTONE,
       true,
       {{0, 0, 0x555555}, {1, 0, kWhite}}},
      {"reduced along one axis only",
       &checker,
       {0, 0, 4, 2},
       {0, 0, 4, 4},
       HALFTONE,
       true,
       {{0, 0, 0x808080}, {3, 1, 0x808080}}},
      {"mirrored",
       &thirds,
       {2, 0, 0, 1},
       {0, 0, 3, 1},
       HALFTONE,
       true,
       {{1, 0, 0x555555}, {0, 0, kWhite}}},
      {"COLORONCOLOR keeps the nearest pixel",
       &checker,
       {0, 0, 2, 2},
       {0, 0, 4, 4},
       COLORONCOLOR,
       true,
       {{0, 0, kBlack}, {1, 0, kBlack}}},
      {"an enlargement keeps the nearest pixel",
       &thirds,
       {0, 0, 6, 1},
       {0, 0, 3, 1},
       HALFTONE,
       true,
       {{1, 0, kBlack}, {2, 0, kWhite}}},
      // Both rectangles span the whole LONG range: the source pixel of a target pixel takes
      // more than 64 bits to find, and the picture shows one to one.
      {"as wide as a LONG reaches",
       &checker,
       {kLongMin, 0, kLongMax, 4},
       {kLongMin, 0, kLongMax, 4},
       HALFTONE,
       true,
       {{0, 0, kBlack}, {1, 0, kWhite}, {3, 3, kBlack}, {4, 0, kWhite}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = MakeSurface(10, 10, c.colour);
    vq::Xlate xlate = vq::MakeXlateForBitmap(*c.source);
    // The mode is the last argument and is passed explicitly, since the averaging depends on it as
    // well as on the two rectangles.
    ASSERT_TRUE(StretchBlt(*s, *c.source, nullptr, nullptr, xlate, &c.target, &c.sourceRect,
                           nullptr, c.mode));
    for (const auto& p : c.probes) EXPECT_EQ(At(*s, p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

// An unscaled copy whose target spans the whole LONG range: its width does not fit a LONG, and
// the picture still lands one to one where the source point puts it.
TEST(RenderDraw, CopyAcrossTheWholeLongRange) {
  auto s = MakeSurface(10, 10, true);
  vq::Surface picture = Picture(BMF_24BPP);
  vq::Xlate xlate = vq::MakeXlateForBitmap(picture);
  const RECTL target{std::numeric_limits<LONG>::min(), 0, std::numeric_limits<LONG>::max(), 2};
  // The source column is x - target.left + from.x, which equals x here. The intermediate value for
  // x = 0 is already 2^31, one more than a LONG holds, so the sum needs a wider type.
  const POINTL from{std::numeric_limits<LONG>::min(), 0};
  ASSERT_TRUE(CopyBits(*s, picture, nullptr, xlate, &target, &from));
  EXPECT_EQ(At(*s, 0, 0), kRed);
  EXPECT_EQ(At(*s, 1, 0), kBlue);
  EXPECT_EQ(At(*s, 0, 1), kBlack);
  // The bitmap ends after two columns, although the target goes on; the page shows beyond it.
  EXPECT_EQ(At(*s, 2, 0), kWhite);
}

// A turned copy of an empty source rectangle draws nothing, rather than spreading one pixel
// over the whole parallelogram.
TEST(RenderDraw, ATurnedCopyOfNothingDrawsNothing) {
  auto s = MakeSurface(10, 10, true);
  vq::Surface picture = Picture(BMF_24BPP);
  vq::Xlate xlate = vq::MakeXlateForBitmap(picture);
  // The corners are top left, top right and bottom left in 28.4 fixed point, 16 units to a pixel,
  // so they span a square of 8 x 8 pixels; the fourth corner follows from these three.
  const POINTFIX corners[3] = {{0, 0}, {8 * 16, 0}, {0, 8 * 16}};
  const RECTL empty{0, 0, 0, 0};
  ASSERT_TRUE(PlgBlt(*s, picture, nullptr, nullptr, xlate, corners, &empty, nullptr));
  EXPECT_EQ(At(*s, 4, 4), kWhite);
  const RECTL whole{0, 0, 2, 2};
  // The same corners with a real source rectangle do draw, so the white pixel above is owed to the
  // empty rectangle. Pixel (1,1) falls in the first quarter of the square, which shows red.
  ASSERT_TRUE(PlgBlt(*s, picture, nullptr, nullptr, xlate, corners, &whole, nullptr));
  EXPECT_EQ(At(*s, 1, 1), kRed);
}

TEST(RenderDraw, BlendsGradientsAndMasks) {
  auto s = MakeSurface(20, 20, true);
  vq::Surface picture = Picture(BMF_24BPP);
  vq::Xlate xlate = vq::MakeXlateForBitmap(picture);
  const RECTL source{0, 0, 2, 2};
  // Transparent red: blue, black and white come through.
  const RECTL t1{0, 0, 2, 2};
  // The transparent colour is a pixel value of the source: the bytes 00 00 FF of a red 24 bpp
  // pixel read as 0xFF0000. It is not in the 0x00BBGGRR order of the palettes, where the same
  // number would mean blue.
  ASSERT_TRUE(TransparentBlt(*s, picture, nullptr, xlate, &t1, &source, 0xFF0000));
  EXPECT_EQ(At(*s, 0, 0), kWhite);
  EXPECT_EQ(At(*s, 1, 0), kBlue);
  // Half of black over white.
  const RECTL t2{4, 0, 6, 2};
  // The constant alpha is a share of 255: black at 128 over white leaves 255 - 128 = 127, or 0x7F,
  // in each channel. The source has no alpha of its own.
  BLENDOBJ half{{0, 0, 128, 0}};
  ASSERT_TRUE(AlphaBlend(*s, picture, nullptr, xlate, &t2, &source, &half));
  EXPECT_EQ(At(*s, 4, 1), 0x7F7F7Fu);
  // A mask of 1 0 / 0 1 keeps the source on the diagonal and the target elsewhere.
  vq::Surface mask = vq::MakeBitmap(2, 2, BMF_1BPP, {{0x80}, {0x40}}, false, {0, 0xFFFFFF});
  const RECTL t3{8, 0, 10, 2};
  const POINTL at{0, 0};
  // A mask bit of 1 takes the source and 0 keeps the page: (9,0) stays white although the source
  // pixel there is blue.
  ASSERT_TRUE(StretchBlt(*s, picture, mask, nullptr, xlate, &t3, &source, &at));
  EXPECT_EQ(At(*s, 8, 0), kRed);
  EXPECT_EQ(At(*s, 9, 0), kWhite);
  EXPECT_EQ(At(*s, 9, 1), kWhite);
  // A horizontal gradient from black to white.
  TRIVERTEX v[2] = {{0, 10, 0, 0, 0, 0}, {20, 12, 0xFF00, 0xFF00, 0xFF00, 0}};
  // The indices name the upper left and lower right vertices in v. Colour channels are 16 bits
  // wide, so 0xFF00 is full intensity.
  const ULONG rect[2] = {0, 1};
  ASSERT_TRUE(GradientFill(*s, nullptr, v, 2, rect, 1, GRADIENT_FILL_RECT_H));
  // Bounds instead of exact values leave room for rounding: over 20 columns the grey rises by
  // about 13 a pixel, so the first is near 0 and the last is above 240.
  EXPECT_LT(At(*s, 0, 10) & 0xFF, 0x10u);
  EXPECT_GT(At(*s, 19, 11) & 0xFF, 0xE0u);
  // Index 7 is beyond the two vertices. The call must refuse it, as reading that vertex would run
  // past the array.
  const ULONG bad[2] = {0, 7};
  EXPECT_FALSE(GradientFill(*s, nullptr, v, 2, bad, 1, GRADIENT_FILL_RECT_H));
}

TEST(RenderDraw, RefusesWhatItCannotRead) {
  auto s = MakeSurface(10, 10, true);
  const RECTL target{0, 0, 2, 2};
  const POINTL from{0, 0};
  // SRCCOPY without a source, PATCOPY without a brush, a foreign pattern brush.
  EXPECT_FALSE(BitBlt(*s, nullptr, nullptr, nullptr, nullptr, &target, &from, nullptr, nullptr,
                      nullptr, 0xCCCC));
  EXPECT_FALSE(BitBlt(*s, nullptr, nullptr, nullptr, nullptr, &target, &from, nullptr, nullptr,
                      nullptr, 0xF0F0));
  // A solid colour of 0xFFFFFFFF marks a brush that is not solid, and its realization pointer is
  // null, so there is no pattern to paint with.
  BRUSHOBJ foreign{0xFFFFFFFF, nullptr, 0};
  EXPECT_FALSE(Paint(*s, nullptr, &foreign, nullptr, 0x0D0D));
  EXPECT_FALSE(FillPath(*s, nullptr, nullptr, nullptr, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  // A source point that puts the copy beside the bitmap copies nothing.
  vq::Surface picture = Picture(BMF_24BPP);
  // Target pixel (0,0) would read source pixel (5,5), outside the 2 x 2 bitmap. Unlike the
  // refusals above this is a valid call with nothing to copy, so it returns true.
  const POINTL beside{5, 5};
  EXPECT_TRUE(CopyBits(*s, picture, nullptr, nullptr, &target, &beside));
  EXPECT_EQ(At(*s, 0, 0), kWhite);
}

}  // namespace
}  // namespace vq::host::render
