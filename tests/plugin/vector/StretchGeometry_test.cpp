/*
 * Checks the geometry helpers that cut a stretched image to its clip. A table runs ClipStretch and
 * compares the source and destination parts it keeps, and separate tests cover a mirrored
 * destination in StretchGeometry and the rule by which two rectangles meet. No device is needed:
 * plain rectangles and zeroed surfaces are enough.
 */
#include "vector/StretchGeometry.h"

#include "vector/Clipping.h"

#include <gtest/gtest.h>

#include <climits>

namespace vq::test {
namespace {

bool operator==(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(StretchGeometryTest, ClipStretch) {
  struct Case {
    const char* name;
    RECTL clip, source, dest;
    bool kept;
    // Compared only when kept is true, so refused rows leave both empty.
    RECTL clippedSource, clippedDest;
  };
  // In the widened row the clip's left edge 3 falls on source pixel 1.5 of a doubling. The source
  // starts at 1, and the destination at 2, left of the clip, so that the scale holds.
  const Case cases[] = {
      {"left half of a doubling",
       {0, 0, 10, 20},
       {0, 0, 10, 10},
       {0, 0, 20, 20},
       true,
       {0, 0, 5, 10},
       {0, 0, 10, 20}},
      {"widened to whole source pixels",
       {3, 0, 20, 20},
       {0, 0, 10, 10},
       {0, 0, 20, 20},
       true,
       {1, 0, 10, 10},
       {2, 0, 20, 20}},
      {"mirrored destination is normalised",
       {0, 0, 10, 20},
       {0, 0, 10, 10},
       {20, 20, 0, 0},
       true,
       {0, 0, 5, 10},
       {0, 0, 10, 20}},
      {"empty destination keeps nothing",
       {0, 0, 10, 10},
       {0, 0, 10, 10},
       {5, 5, 5, 9},
       false,
       {},
       {}},
      {"empty source keeps nothing", {0, 0, 10, 10}, {3, 0, 3, 10}, {0, 0, 10, 10}, false, {}, {}},
      {"clip outside keeps nothing",
       {50, 50, 60, 60},
       {0, 0, 10, 10},
       {0, 0, 20, 20},
       false,
       {},
       {}},
      {"large sizes do not overflow",
       {0, 0, 100000, 100000},
       {0, 0, 100000, 100000},
       {0, 0, 200000, 200000},
       true,
       {0, 0, 50000, 50000},
       {0, 0, 100000, 100000}},
  };
  for (const Case& c : cases) {
    // No expected edge is -7, so a result left unwritten cannot pass.
    RECTL s{-7, -7, -7, -7}, d{-7, -7, -7, -7};
    EXPECT_EQ(ClipStretch(c.clip, c.source, c.dest, &s, &d), c.kept) << c.name;
    if (!c.kept) continue;
    EXPECT_TRUE(s == c.clippedSource)
        << c.name << ": " << s.left << "," << s.top << "," << s.right << "," << s.bottom;
    EXPECT_TRUE(d == c.clippedDest)
        << c.name << ": " << d.left << "," << d.top << "," << d.right << "," << d.bottom;
  }
}

TEST(StretchGeometryTest, MirroredDestinationIsNormalised) {
  const SURFOBJ surface{};
  const RECTL dest{30, 40, 10, 20}, source{1, 2, 5, 6};
  ImageGeometry g{};
  ASSERT_TRUE(StretchGeometry(&surface, &surface, &dest, &source, &g));
  EXPECT_EQ(g.destinationOrigin.x, 10);
  EXPECT_EQ(g.destinationOrigin.y, 20);
  EXPECT_EQ(g.destinationSize.cx, 20);
  EXPECT_EQ(g.destinationSize.cy, 20);
  EXPECT_EQ(g.sourceSize.cx, 4);
  EXPECT_FALSE(StretchGeometry(&surface, nullptr, &dest, &source, &g));
}

// Rectangles that only touch still meet: the images clipped to them keep their edge.
TEST(StretchGeometryTest, TouchingRectanglesIntersect) {
  RECTL r{};
  EXPECT_TRUE(IntersectRectangles({0, 0, 10, 10}, {10, 0, 20, 10}, &r));
  // The left edge is max(0, 10) and the right edge min(10, 20), both 10: a width of zero still
  // counts. Starting at 11 puts left past right.
  EXPECT_TRUE(r == (RECTL{10, 0, 10, 10}));
  EXPECT_FALSE(IntersectRectangles({0, 0, 10, 10}, {11, 0, 20, 10}, &r));
}

}  // namespace
}  // namespace vq::test
