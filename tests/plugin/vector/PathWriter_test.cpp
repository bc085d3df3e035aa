/*
 * Checks how DrawPath turns path records into pen moves, curves and polygons. With a fill, the
 * outline is recorded in polygon mode and then filled and edged; with a stroke alone, it is drawn
 * directly. Under a complex clip the path is read again for each clip rectangle, through a
 * PathRecordSource that switches to its own copy of the records on the fifth pass. Coordinates
 * arrive in sixteenths of a pixel and are rounded on the way out.
 */
#include "vector/PathWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plugin/vector/VectorDrawingFixture.h"
#include "vector/VectorState.h"

namespace vq::test {
namespace {

// Filling in the spec by hand avoids a pen definition, so the expected texts start at the pen
// selection or the polygon.
PaintSpec Solid(std::int32_t pen) {
  PaintSpec spec;
  spec.kind = kPaintSolid;
  spec.value = pen;
  return spec;
}

using PathWriterTest = VectorDrawingTest;

TEST_F(PathWriterTest, RoundsHalvesUp) {
  // Inputs are sixteenths, so 8 is half a pixel. Halves go towards positive infinity: 8 gives 1,
  // but -8 gives 0, and only -9 reaches -1.
  for (const auto& [fix, pixel] : {std::pair{8, 1}, {7, 0}, {-8, 0}, {-9, -1}, {24, 2}, {0, 0}}) {
    EXPECT_EQ(RoundFix(fix), pixel) << fix;
  }
}

TEST_F(PathWriterTest, PathsBecomeMovesRunsAndPolygons) {
  // The empty spec has no kind, which DrawPath must treat like a missing paint.
  const PaintSpec stroke = Solid(2), fill = Solid(7), none{};
  PathBuilder twoFigures;  // an open figure, then a closed one
  twoFigures.MoveTo(Fix(10, 10));
  twoFigures.LineTo(Fix(20, 10));
  twoFigures.MoveTo(Fix(30, 30));
  twoFigures.LineTo(Fix(40, 30));
  twoFigures.LineTo(Fix(40, 40));
  twoFigures.CloseFigure();
  PathBuilder threeSquares;
  for (int i = 0; i < 3; ++i) {
    threeSquares.MoveTo(Fix(i * 10, 5));
    threeSquares.LineTo(Fix(i * 10 + 5, 5));
    threeSquares.LineTo(Fix(i * 10 + 5, 9));
    threeSquares.CloseFigure();
  }
  PathBuilder curve;
  curve.MoveTo(Fix(0, 5));
  curve.BezierTo(Fix(0, 0), Fix(10, 0), Fix(10, 5));
  struct Case {
    const char* name;
    Path path;
    const PaintSpec* stroke;
    const PaintSpec* fill;
    std::string expected;
  };
  // A stroked figure is closed by an extra PD from its last point to its start, unless the two are
  // already equal; a polygon needs none, since PM1 and PM2 close it. Strokes write a zero in PU
  // and PD as 1, so (0,0) becomes PU1,1. In polygon mode PU keeps its zero and only PD changes it,
  // and BZ parameters keep theirs in any case.
  Case cases[] = {
      {"closed triangle filled and edged", Figure({{0, 0}, {100, 0}, {100, 100}}, true), &stroke,
       &fill, "PA;PU0,0;PM0;PD100,1,100,100;PM2;SP7;FP0;SP2;EP;"},
      {"closed triangle stroked", Figure({{0, 0}, {100, 0}, {100, 100}}, true), &stroke, nullptr,
       "SP2;PU1,1;PD100,1,100,100;PD100,100,1,1;"},
      {"open polyline", Figure({{5, 6}, {7, 8}, {9, 10}}, false), &stroke, nullptr,
       "SP2;PU5,6;PD7,8,9,10;"},
      {"closed on its first point", Figure({{5, 6}, {7, 8}, {5, 6}}, true), &stroke, nullptr,
       "SP2;PU5,6;PD7,8,5,6;"},
      {"second figure closes to its own start", twoFigures.Build(), &stroke, nullptr,
       "SP2;PU10,10;PD20,10;PU30,30;PD40,30,40,40;PD40,40,30,30;"},
      {"three figures in polygon mode", threeSquares.Build(), nullptr, &fill,
       "PA;PU0,5;PM0;PD5,5,5,9;PM1;PU10,5;PD15,5,15,9;PM1;PU20,5;PD25,5,25,9;PM2;SP7;FP0;"},
      {"zero kept in curves", curve.Build(), &stroke, nullptr, "SP2;PU1,5;PD;BZ0,0,10,0,10,5;"},
      // A stray fourth point would leave "BZ" open to swallow the next command's parameters.
      {"only whole curves",
       MakePath({{PD_BEGINSUBPATH, {Fix(0, 5)}},
                 {PD_BEZIERS | PD_ENDSUBPATH, {Fix(0, 0), Fix(10, 0), Fix(10, 5), Fix(20, 5)}}}),
       &stroke, nullptr, "SP2;PU1,5;PD;BZ0,0,10,0,10,5;"},
      {"no stroke and no fill", Figure({{0, 0}, {9, 9}}, false), &none, nullptr, ""},
      {"fill of kind none without stroke", Figure({{0, 0}, {9, 9}}, true), nullptr, &none, ""},
  };
  for (Case& c : cases) {
    // Having nothing to paint counts as success: the last two cases write no text and still return
    // true.
    EXPECT_EQ(Written([&] { EXPECT_TRUE(DrawPath(devobj(), c.path, c.stroke, c.fill)); }),
              c.expected)
        << c.name;
  }
}

// Reads the pen positions of "PU x,y;" and "PDx,y,...;" back, as the printer moves its pen.
std::vector<PathPoint> DecodePen(const std::string& text) {
  std::vector<PathPoint> points;
  size_t i = 0;
  // Commands are taken one at a time up to their semicolon; those other than PU and PD are skipped
  // without being checked.
  while (i + 2 <= text.size()) {
    const std::string mnemonic = text.substr(i, 2);
    const size_t end = text.find(';', i);
    if (end == std::string::npos) break;
    if (mnemonic == "PU" || mnemonic == "PD") {
      const char* p = text.c_str() + i + 2;
      // Coordinates must come in pairs. After the last one, next stands on the semicolon, so next
      // + 1 lies past end and the loop stops; an empty "PD;" yields no point.
      while (p < text.c_str() + end) {
        char* next = nullptr;
        const long x = std::strtol(p, &next, 10);
        const long y = std::strtol(next + 1, &next, 10);
        points.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        p = next + 1;
      }
    }
    i = end + 1;
  }
  return points;
}

TEST_F(PathWriterTest, ALongStrokeReadsBackAsItsPoints) {
  PathBuilder builder;
  std::vector<PathPoint> drawn;
  for (int i = 0; i < 5000; ++i) {
    // The fractions test rounding both ways, .5 up and .25 down. They also keep every rounded
    // coordinate at 1 or more, so the replacement of zeros by 1 cannot disturb the comparison.
    const double x = (i * 37) % 4961 + 0.5, y = (i * 91) % 7016 + 3.25;
    const POINTFIX p = Fix(x, y);
    if (i == 0) {
      builder.MoveTo(p);
    } else {
      builder.LineTo(p);
    }
    drawn.push_back({RoundFix(p.x), RoundFix(p.y)});
  }
  Path path = builder.Build();
  const PaintSpec stroke = Solid(2);
  const std::string text = Written([&] { DrawPath(devobj(), path, &stroke, nullptr); });
  ASSERT_EQ(text.substr(0, 4), "SP2;");
  // An open figure ends with a pen-down back to nothing: the run is the whole picture.
  EXPECT_EQ(DecodePen(text.substr(4)), drawn);
}

// A complex clip makes the path be drawn once per rectangle; from the fifth on from a copy.
TEST_F(PathWriterTest, EveryClipRectangleGetsTheSamePath) {
  std::vector<RECTL> rects;
  // Six rectangles, so that the last two passes read from the copy.
  for (LONG i = 0; i < 6; ++i) rects.push_back({i * 100, 0, i * 100 + 50, 50});
  Clip clip = MakeRegionClip(rects);
  Path path = Figure({{1, 2}, {300, 2}, {300, 40}}, true);
  // A path whose second record has no points: every pass stops there, the copy is never made.
  Path broken = MakePath({{PD_BEGINSUBPATH, {Fix(3, 4), Fix(5, 6)}}, {0, {}}});
  const PaintSpec stroke = Solid(2);
  struct Case {
    const char* name;
    PATHOBJ* path;
    std::string each;
  };
  const Case cases[] = {
      {"whole path", path, "SP2;PU1,2;PD300,2,300,40;PD300,40,1,2;"},
      {"record copy impossible", broken, "SP2;PU3,4;PD5,6;"},
  };
  for (const Case& c : cases) {
    // Set for each case, so that neither depends on what the previous drawing left in the field.
    pdev()->vectorStateCaches.complexClip = clip;
    std::string expected;  // right to left, as CD_LEFTDOWN gives them
    for (auto r = rects.rbegin(); r != rects.rend(); ++r) {
      // The window is one unit larger on each side: the rectangle from 500 to 550 gives
      // IW499,51,551,-1. The pen selection is repeated after every window as part of the path
      // text.
      expected += "IW" + std::to_string(r->left - 1) + ",51," + std::to_string(r->right + 1) +
                  ",-1;" + c.each;
    }
    EXPECT_EQ(Written([&] { EXPECT_TRUE(DrawPath(devobj(), c.path, &stroke, nullptr)); }), expected)
        << c.name;
  }
}

TEST_F(PathWriterTest, TheRecordSourceCopiesFromTheFifthPass) {
  Path path = Figure({{1, 2}, {3, 4}}, false);
  PathRecordSource source(path);
  for (int pass = 1; pass <= 6; ++pass) {
    source.StartPass();
    EXPECT_EQ(source.copyMade(), pass >= 5) << pass;
    PATHDATA record{};
    // False means that no record follows, not that the read failed; the record has been filled in
    // all the same, from the path or from the copy.
    EXPECT_FALSE(source.Next(&record));
    // Has to stop the test on failure, because the next check reads the second point.
    ASSERT_EQ(record.count, 2u);
    EXPECT_EQ(record.pptfx[1].x, ToFix(3));
  }
  // Drops the copy and sets the pass count back to zero.
  source.Finish();
  EXPECT_FALSE(source.copyMade());
  EXPECT_EQ(source.passes(), 0);
}

TEST_F(PathWriterTest, RectanglesAreMovesAndRelativeRectangles) {
  // Leaves a different join current, so that the rectangle has to write LA2,1 before it is drawn.
  SetLineJoin(devobj(), 5, false);
  EXPECT_EQ(Written([&] {
              EXPECT_TRUE(DrawRectangle(devobj(), {10, 20, 110, 70}));
            }),
            "LA2,1;PU10,20;RR100,50ER");
  // A width beyond 32 bits is not sent cut.
  EXPECT_EQ(Written([&] {
              EXPECT_FALSE(DrawRectangle(devobj(), {INT32_MIN, 0, INT32_MAX, 1}));
            }),
            "");
}

}  // namespace
}  // namespace vq::test
