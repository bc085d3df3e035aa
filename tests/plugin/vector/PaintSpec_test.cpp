/*
 * Checks how colours, brushes and line attributes become pens, fill types and line types, and that
 * state already in force is not sent twice. A Make call prepares a PaintSpec and may send
 * definitions such as PC; FillPolygon or EdgePolygon then selects that paint and draws the current
 * polygon. What is sent depends on caches in the device, which StartPage resets, so the order of
 * calls within a test matters.
 */
#include "vector/PaintSpec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plugin/vector/VectorDrawingFixture.h"
#include "vector/LineAttributes.h"
#include "vector/VectorState.h"

namespace vq::test {
namespace {

using PaintSpecTest = VectorDrawingTest;

TEST_F(PaintSpecTest, PenColourCachesKeepTheMostUsedColours) {
  PenColourCache& cache = pdev()->vectorStateCaches.strokePenCache;
  std::string text = Written([&] {
    // Five colours fill pens 2 to 6, leaving pen 7 to the fills.
    for (std::uint32_t colour : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu, 0xFF00FFu}) {
      EXPECT_GE(PenForColour(devobj(), cache, colour), 2);
    }
  });
  EXPECT_EQ(text, "PC2,255,0,0;PC3,0,255,0;PC4,0,0,255;PC5,255,255,0;PC6,255,0,255;");
  // The same colour again is selected, not defined; the sixth colour takes the least-used pen,
  // the first of equal ones.
  EXPECT_EQ(Written([&] { EXPECT_EQ(PenForColour(devobj(), cache, 0x0000FF), 2); }), "");
  // The low byte is red: 0x56, 0x34 and 0x12 are sent as 86, 52 and 18. Pen 2 has been used twice
  // by now, so pen 3 is the first of the least used.
  EXPECT_EQ(Written([&] { EXPECT_EQ(PenForColour(devobj(), cache, 0x123456), 3); }),
            "PC3,86,52,18;");
}

TEST_F(PaintSpecTest, TheSameFillColourTwiceIsDefinedOnce) {
  Brush red = MakeSolidBrush(0x0000FF);
  PaintSpec spec;
  EXPECT_EQ(Written([&] {
              for (int i = 0; i < 2; ++i) {
                // The definition is sent here, on the first pass only; selecting the pen and
                // filling are repeated on both.
                ASSERT_TRUE(MakeFillPaint(devobj(), &spec, nullptr, red, FP_WINDINGMODE));
                FillPolygon(devobj(), &spec);
              }
            }),
            "PC7,255,0,0;SP7;FP1;SP7;FP1;");
}

TEST_F(PaintSpecTest, LineAttributesBecomeLineState) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  LineAttributes cosmeticDash = MakeCosmeticLine(0);
  // Each cosmetic unit becomes 24 pixels, so 3 and 1 give 72 and 24. Their sum, 96 pixels at 600
  // dpi, is the 4.064 mm in LT.
  cosmeticDash.style = {{.l = 3}, {.l = 1}};
  LineAttributes alternate = MakeCosmeticLine(0);
  alternate.attrs.fl |= LA_ALTERNATE | LA_STARTGAP;
  // Has no effect: an alternate line is sent as equal parts, here after the zero-length dash that
  // makes it start with a gap.
  alternate.style = {{.l = 5}};
  LineAttributes geometricGap = MakeGeometricLine(6.0f, JOIN_BEVEL, ENDCAP_SQUARE, 10.0f);
  geometricGap.attrs.fl |= LA_STARTGAP;
  // Lengths are cut to whole pixels, 4 and 2. Their sum of 6 is 0.254 mm, the same as the pen
  // width of 6.
  geometricGap.style = {{.e = 4.0f}, {.e = 2.9f}};
  LineAttributes wild = MakeGeometricLine(kNaN, JOIN_MITER, ENDCAP_BUTT, 0.0f);
  wild.style = {{.e = kInf}, {.e = -3.0e38f}, {.e = kNaN}};
  LineAttributes hugeCosmetic = MakeCosmeticLine(0);
  // Times 24 this would overflow 32 bits, so it is held at 2147483647; the sum is then too long
  // and LT is left out.
  hugeCosmetic.style = {{.l = std::numeric_limits<LONG>::max()}, {.l = 1}};
  struct Case {
    const char* name;
    LineAttributes* line;
    bool ok;
    std::string expected;
  };
  Case cases[] = {
      {"cosmetic dash at 600 dpi", &cosmeticDash, true, "UL8,72,24;LT8,4.064,1;"},
      {"alternate with start gap", &alternate, true, "UL8,0,1,1;LT8,2.032,1;"},
      {"bevel and square, widths through the transform", &geometricGap, true,
       "LA2,5;LA1,2;WU0;PW0.254;LA3,10;UL8,0,4,2;LT8,0.254,1;"},
      // Not a number is no width; the infinite entries are held to the largest length, and
      // their sum, which no line type can carry, is not sent.
      {"infinite and not-a-number lengths", &wild, false, "UL8,2147483647,2147483647,0;"},
      {"cosmetic entries beyond 32 bits", &hugeCosmetic, false, "UL8,2147483647,24;"},
  };
  for (Case& c : cases) {
    StartPage();
    EXPECT_EQ(
        Written([&] { EXPECT_EQ(ApplyLineAttributes(devobj(), c.line->get(), nullptr), c.ok); }),
        c.expected)
        << c.name;
  }
  // A cosmetic line leaves the geometric line's join and cap, and a solid one ends the dash.
  StartPage();
  ApplyLineAttributes(devobj(), geometricGap.get(), nullptr);
  // Only the width and line type change; no LA is sent, so the cap stays at the 2 set by the
  // square-ended line.
  EXPECT_EQ(Written([&] {
              LineAttributes solid = MakeCosmeticLine(0);
              ApplyLineAttributes(devobj(), solid.get(), nullptr);
            }),
            "WU0;PW0;LT;");
  EXPECT_EQ(pdev()->vectorStateCaches.currentLineCap, 2);
}

TEST_F(PaintSpecTest, TransformedLengthsStayDefined) {
  Transform scale = MakeTransform({2.5f, 0, 0, 2.5f, 0, 0});
  // A quarter turn that also scales by 3: a length of 2 along one axis becomes 6 along the other,
  // so the result has to be the length of the turned vector, not one of its coordinates.
  Transform turned = MakeTransform({0, -3.0f, 3.0f, 0, 0, 0});
  const float kMax = std::numeric_limits<float>::max();
  struct Case {
    XFORMOBJ* transform;
    float value;
    std::int32_t expected;
  };
  // Fractions are dropped (2.5 times 3 is 7.5, giving 7) and so is the sign. Whatever is too large
  // is held at the 32-bit maximum, and not-a-number gives 0.
  const Case cases[] = {
      {nullptr, 7.9f, 7},
      {scale, 3.0f, 7},
      {turned, 2.0f, 6},
      {scale, -kMax, std::numeric_limits<std::int32_t>::max()},
      {scale, std::numeric_limits<float>::quiet_NaN(), 0},
      {nullptr, -std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TransformedLength(c.transform, c.value), c.expected) << c.value;
  }
}

// A patterned stroke edges through its screen; a solid stroke after it would still be
// screened by the pattern.
TEST_F(PaintSpecTest, ASolidStrokeAfterAPatternedOneEndsTheScreen) {
  Brush hatch = MakeHatchBrush(HS_CROSS, 0x0000FF, 0xFFFFFF);
  PaintSpec patterned;
  PaintSpec solid;
  POINTL origin{3, 4};
  // Made outside Written, so the pattern and pen definitions stay out of the text compared below.
  ASSERT_TRUE(MakeStrokePaint(devobj(), &patterned, &origin, hatch));
  ASSERT_EQ(patterned.kind, kPaintPattern);
  Brush blue = MakeSolidBrush(0xFF0000);
  ASSERT_TRUE(MakeStrokePaint(devobj(), &solid, nullptr, blue));
  EXPECT_EQ(Written([&] {
              EdgePolygon(devobj(), &patterned);
              EdgePolygon(devobj(), &solid);
              // The second solid edge sends no SV0, since the first has already ended the screen.
              EdgePolygon(devobj(), &solid);
            }),
            "AC3,4;SV2,3;EP;SV0;SP2;EP;SP2;EP;");
  // The setup's "IN;" ends the screen itself.
  EdgePolygon(devobj(), &patterned);
  // The page start must also clear the remembered screen, or the solid stroke below would send a
  // needless SV0.
  StartPage();
  ASSERT_TRUE(MakeStrokePaint(devobj(), &solid, nullptr, blue));
  EXPECT_EQ(Written([&] { EdgePolygon(devobj(), &solid); }), "SP2;EP;");
}

TEST_F(PaintSpecTest, ShadingsAndSolidFillsSelectTheirFillTypes) {
  PaintSpec shading;
  PaintSpec none;
  // Only the low 16 bits carry the shading: 0x10032 is reduced to 0x32, the 50 in FT10,50.
  ASSERT_TRUE(MakeShadingPaint(devobj(), &shading, kBlack, 0x10032));
  EXPECT_EQ(Written([&] {
              FillPolygon(devobj(), &shading);
              // An empty spec fills nothing: the text holds a single FP0, that of the shading.
              FillPolygon(devobj(), &none);
            }),
            "FT10,50;SP7;FP0;FT1;");
  EXPECT_FALSE(FillPolygon(devobj(), nullptr));
}

}  // namespace
}  // namespace vq::test
