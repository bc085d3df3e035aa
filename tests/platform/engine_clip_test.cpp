// Engine clip regions: banding of a union, the four enumeration orders, limits, small buffers,
// the outline path, and regions scan-converted from paths.
#include <algorithm>
#include <cstring>

#include "ddi/builders.h"
#include "engine_fixture.h"

namespace {

using Rects = std::vector<RECTL>;

// Builds clips from rectangles or paths, reads them back through the engine's enumeration and
// compares the result with hand-computed rectangles. Enumerate is the shared reader: it starts an
// enumeration and then drains it. The start has to come first, because the clip itself holds the
// position that CLIPOBJ_bEnum advances. Later tests close the circle by turning a region into its
// outline and scan-converting that outline back into a region.
class ClipTest : public EngineTest {
 protected:
  // The whole enumeration in one order, taken `perCall` rectangles at a time.
  static Rects Enumerate(CLIPOBJ* clip, ULONG direction, ULONG perCall = 1) {
    CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, direction, 0);
    // One word for the count, then four per rectangle: with perCall 3 that is 13 words, or 52
    // bytes.
    std::vector<ULONG> buffer(1 + 4 * perCall);
    Rects rects;
    // The cap ends the loop even if the enumeration never reports its end; the short perCall
    // buffers used here need far fewer calls.
    for (int calls = 0; calls < 1000; ++calls) {
      const BOOL more = CLIPOBJ_bEnum(clip, static_cast<ULONG>(buffer.size() * 4), buffer.data());
      EXPECT_LE(buffer[0], perCall);
      for (ULONG i = 0; i < buffer[0]; ++i) {
        RECTL rect;
        // Rectangle i begins at word 1 + 4 * i, so the second one starts at word 5. Copying the
        // bytes keeps negative coordinates intact although the buffer is unsigned.
        std::memcpy(&rect, &buffer[1 + 4 * i], sizeof rect);
        rects.push_back(rect);
      }
      // FALSE arrives together with the last rectangles, so it may be tested only after they have
      // been stored.
      if (!more) break;
    }
    return rects;
  }
};

// One input region and what it must become: `banded` lists rectangles top to bottom and, within a
// band, left to right, whatever the order of `input`.
struct BandCase {
  const char* name;
  Rects input;
  Rects banded;
  BYTE dComplexity;
  BYTE fComplexity;
  RECTL bounds;
};

TEST_F(ClipTest, UnionIsBandedAsGdiKeepsIt) {
  // Every top or bottom edge can start a new band. In the overlap case the edges 0, 5, 10 and 15
  // give three bands, and in the middle one [0,10) and [5,15) join to [0,15). In the ring case the
  // separate rectangle ending at y = 5 cuts the top bar in two, which makes six rectangles and so
  // FC_COMPLEX, while two or three give FC_RECT4.
  const BandCase cases[] = {
      {"one rectangle", {{0, 0, 10, 10}}, {{0, 0, 10, 10}}, DC_RECT, FC_RECT, {0, 0, 10, 10}},
      {"overlap becomes three bands",
       {{0, 0, 10, 10}, {5, 5, 15, 15}},
       {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}},
       DC_COMPLEX,
       FC_RECT4,
       {0, 0, 15, 15}},
      {"side by side touching merge; stacked identical bands merge",
       {{0, 0, 5, 4}, {5, 0, 10, 4}, {0, 4, 10, 8}},
       {{0, 0, 10, 8}},
       DC_RECT,
       FC_RECT,
       {0, 0, 10, 8}},
      {"gaps keep rectangles apart, sorted left to right; empty ones add nothing",
       {{20, 0, 30, 10}, {0, 0, 10, 10}, {40, 5, 40, 9}, {3, 3, 1, 1}},
       {{0, 0, 10, 10}, {20, 0, 30, 10}},
       DC_COMPLEX,
       FC_RECT4,
       {0, 0, 30, 10}},
      {"a ring of five rectangles",
       {{0, 0, 30, 10}, {0, 10, 10, 20}, {20, 10, 30, 20}, {0, 20, 30, 30}, {40, 0, 50, 5}},
       {{0, 0, 30, 5},
        {40, 0, 50, 5},
        {0, 5, 30, 10},
        {0, 10, 10, 20},
        {20, 10, 30, 20},
        {0, 20, 30, 30}},
       DC_COMPLEX,
       FC_COMPLEX,
       {0, 0, 50, 30}},
      {"nothing", {}, {}, DC_COMPLEX, FC_RECT4, {0, 0, 0, 0}},
  };
  for (const BandCase& c : cases) {
    SCOPED_TRACE(c.name);
    vq::Clip clip = vq::MakeRegionClip(c.input);
    // An empty input must still give a clip object; the checks below dereference it.
    ASSERT_TRUE(clip);
    EXPECT_EQ(vq::RegionRectangles(clip), c.banded);
    EXPECT_EQ(Enumerate(clip, CD_RIGHTDOWN), c.banded);
    EXPECT_EQ(clip->iDComplexity, c.dComplexity);
    EXPECT_EQ(clip->iFComplexity, c.fComplexity);
    // Empty input rectangles must not widen the bounds: the one at x = 40 leaves the right edge at
    // 30.
    EXPECT_EQ(clip->rclBounds, c.bounds);
  }
}

TEST_F(ClipTest, EveryDirectionWalksBandsAndRectanglesInItsOrder) {
  // Two bands of two rectangles each.
  vq::Clip clip =
      vq::MakeRegionClip({{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 10, 5, 20}, {25, 10, 30, 20}});
  // a and b form the upper band, c and d the lower. Their x ranges differ, so the bands stay
  // separate. An upward order reverses the bands, a leftward one the rectangles inside each band;
  // LEFTDOWN therefore gives b, a, d, c.
  const RECTL a{0, 0, 10, 10}, b{20, 0, 30, 10}, c{0, 10, 5, 20}, d{25, 10, 30, 20};
  const struct {
    ULONG direction;
    Rects order;
  } cases[] = {
      {CD_RIGHTDOWN, {a, b, c, d}}, {CD_LEFTDOWN, {b, a, d, c}}, {CD_RIGHTUP, {c, d, a, b}},
      {CD_LEFTUP, {d, c, b, a}},    {CD_ANY, {a, b, c, d}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.direction);
    EXPECT_EQ(Enumerate(clip, k.direction), k.order);
    EXPECT_EQ(Enumerate(clip, k.direction, 3), k.order);  // a buffer across bands
  }
}

TEST_F(ClipTest, LimitShapesOnlyTheCount) {
  std::vector<RECTL> many;
  // Rectangle i covers [2i, 2i + 1), and the one-pixel gaps keep all 300 from merging.
  for (LONG i = 0; i < 300; ++i) many.push_back({i * 2, 0, i * 2 + 1, 1});
  vq::Clip clip = vq::MakeRegionClip(many);
  const struct {
    ULONG limit;
    ULONG answer;
  } cases[] = {
      {0, 300}, {300, 300}, {301, 300}, {256, CLIPOBJ_ENUM_LIMIT}, {1, CLIPOBJ_ENUM_LIMIT}};
  for (const auto& k : cases) {
    // The count is returned while it does not exceed the limit, so 300 against 300 still passes
    // and 256 does not. A limit of 0 means no limit.
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, k.limit), k.answer)
        << k.limit;
  }
  // Over the limit the enumeration still gives every rectangle.
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 256);
  // ENUMRECTS has room for the count and a single rectangle, so the loop below makes one call per
  // rectangle.
  ENUMRECTS one{};
  size_t seen = 0;
  BOOL more = TRUE;
  while (more) {
    more = CLIPOBJ_bEnum(clip, sizeof one, reinterpret_cast<ULONG*>(&one));
    seen += one.c;
  }
  EXPECT_EQ(seen, 300u);
}

TEST_F(ClipTest, BuffersTooSmallForARectangleEndTheEnumeration) {
  vq::Clip clip = vq::MakeRegionClip({{0, 0, 1, 1}, {2, 0, 3, 1}});
  CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  ULONG buffer[5] = {99, 99, 99, 99, 99};
  // A rectangle needs 4 bytes of count plus 16 of coordinates. At 19 bytes only the count fits,
  // and it is set to 0.
  EXPECT_FALSE(CLIPOBJ_bEnum(clip, 19, buffer));
  EXPECT_EQ(buffer[0], 0u);
  EXPECT_EQ(buffer[1], 99u);  // nothing written beyond the count
  // Three bytes cannot hold even the count.
  EXPECT_FALSE(CLIPOBJ_bEnum(clip, 3, buffer));
  EXPECT_FALSE(CLIPOBJ_bEnum(clip, 20, nullptr));
  // The enumeration itself is where it was.
  EXPECT_TRUE(CLIPOBJ_bEnum(clip, 20, buffer));
  // The answer was TRUE because the second rectangle is still to come; the refused calls used up
  // nothing.
  EXPECT_EQ(buffer[0], 1u);
}

TEST_F(ClipTest, ClipsWithoutRegionEnumerateTheirBounds) {
  vq::Clip rect = vq::MakeRectClip({5, 6, 7, 8});
  vq::Clip trivial = vq::MakeTrivialClip({0, 0, 100, 50});
  EXPECT_EQ(rect->iDComplexity, DC_RECT);
  EXPECT_EQ(trivial->iDComplexity, DC_TRIVIAL);
  // With a single rectangle the direction makes no difference.
  EXPECT_EQ(Enumerate(rect, CD_LEFTUP), (Rects{{5, 6, 7, 8}}));
  EXPECT_EQ(Enumerate(trivial, CD_RIGHTDOWN), (Rects{{0, 0, 100, 50}}));

  // An engine clip the caller fills, as a rectangle fill under a complex clip uses it.
  CLIPOBJ* created = EngCreateClip();
  ASSERT_NE(created, nullptr);
  // A new clip has empty bounds and counts no rectangle; once the caller fills them in, the same
  // call answers 1.
  EXPECT_EQ(CLIPOBJ_cEnumStart(created, TRUE, CT_RECTANGLES, CD_ANY, 0), 0u);
  created->rclBounds = {1, 2, 3, 4};
  created->iDComplexity = DC_RECT;
  created->iFComplexity = FC_RECT;
  EXPECT_EQ(CLIPOBJ_cEnumStart(created, TRUE, CT_RECTANGLES, CD_ANY, 0), 1u);
  EXPECT_EQ(Enumerate(created, CD_ANY), (Rects{{1, 2, 3, 4}}));
  // This clip is a bare pointer and must be deleted by hand, or the object count in TearDown
  // fails.
  EngDeleteClip(created);

  // A CLIPOBJ the engine did not create has no region behind it, so each call must answer with
  // nothing. The count starts at 7 to show that it is really overwritten.
  CLIPOBJ foreign{};
  EXPECT_EQ(CLIPOBJ_cEnumStart(&foreign, TRUE, CT_RECTANGLES, CD_ANY, 0), 0u);
  ENUMRECTS out{7, {}};
  EXPECT_FALSE(CLIPOBJ_bEnum(&foreign, sizeof out, reinterpret_cast<ULONG*>(&out)));
  EXPECT_EQ(out.c, 0u);
  EXPECT_EQ(CLIPOBJ_ppoGetPath(&foreign), nullptr);
}

TEST_F(ClipTest, OutlineFilledWithEitherRuleIsExactlyTheRegion) {
  // An overlap, a ring around the hole {10, 10, 20, 20}, and two separate parts, one with negative
  // coordinates.
  const Rects regions[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}},
      {{0, 0, 30, 10}, {0, 10, 10, 20}, {20, 10, 30, 20}, {0, 20, 30, 30}},
      {{-5, -5, 3, 2}, {10, 0, 11, 1}},
  };
  // Larger than every region above, so the limit cuts nothing off the round trip.
  const RECTL page{-100, -100, 100, 100};
  for (const Rects& input : regions) {
    vq::Clip clip = vq::MakeRegionClip(input);
    vq::Path outline(CLIPOBJ_ppoGetPath(clip));
    ASSERT_TRUE(outline);
    // Both rules agree only if the outline surrounds no area twice and holes turn against their
    // surroundings.
    for (vq::FillRule rule : {vq::FillRule::Alternate, vq::FillRule::Winding}) {
      vq::Clip back = vq::MakePathClip(outline, rule, page);
      ASSERT_TRUE(back);
      EXPECT_EQ(vq::RegionRectangles(back), vq::RegionRectangles(clip));
    }
  }
  vq::Clip rect = vq::MakeRectClip({2, 3, 4, 5});
  vq::Path outline(CLIPOBJ_ppoGetPath(rect));
  vq::Clip back = vq::MakePathClip(outline, vq::FillRule::Winding, page);
  EXPECT_EQ(vq::RegionRectangles(back), (Rects{{2, 3, 4, 5}}));
  EXPECT_EQ(back->iDComplexity, DC_RECT);
}

TEST_F(ClipTest, PathRegionsTakeThePixelsWhoseCentresAreInside) {
  const RECTL page{0, 0, 100, 100};
  // y grows downwards, so left-top, right-top, right-bottom is clockwise on the page. The turn
  // sets the sign that the winding rule adds up.
  const auto Square = [](vq::PathBuilder& b, double l, double t, double r, double bt, bool cw) {
    b.MoveTo(Fix(l, t));
    if (cw) {
      b.LineTo(Fix(r, t));
      b.LineTo(Fix(r, bt));
      b.LineTo(Fix(l, bt));
    } else {
      b.LineTo(Fix(l, bt));
      b.LineTo(Fix(r, bt));
      b.LineTo(Fix(r, t));
    }
    b.CloseFigure();
  };
  {
    // Edges through pixel centres: the left and top ones take the pixel, right and bottom not.
    vq::PathBuilder b;
    Square(b, 0.5, 0.5, 10.5, 4.5, true);
    vq::Path path = b.Build();
    vq::Clip clip = vq::MakePathClip(path, vq::FillRule::Winding, page);
    // Pixel x has its centre at x + 0.5. Centre 0.5 lies on the left edge and counts, 10.5 on the
    // right edge does not: columns 0 to 9, and likewise rows 0 to 3.
    EXPECT_EQ(vq::RegionRectangles(clip), (Rects{{0, 0, 10, 4}}));
  }
  {
    // Two overlapping squares turning the same way: winding fills the overlap, alternate not.
    vq::PathBuilder b;
    Square(b, 0, 0, 10, 10, true);
    Square(b, 5, 5, 15, 15, true);
    vq::Path path = b.Build();
    vq::Clip winding = vq::MakePathClip(path, vq::FillRule::Winding, page);
    vq::Clip alternate = vq::MakePathClip(path, vq::FillRule::Alternate, page);
    EXPECT_EQ(vq::RegionRectangles(winding),
              (Rects{{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}));
    // The overlap has winding number 2: not zero, so winding fills it, but even, so alternate
    // leaves [5,10) out of the middle band.
    EXPECT_EQ(vq::RegionRectangles(alternate),
              (Rects{{0, 0, 10, 5}, {0, 5, 5, 10}, {10, 5, 15, 10}, {5, 10, 15, 15}}));
  }
  {
    // A square hole turning the other way is a hole under both rules; an open figure is
    // filled closed; the region stops at the limit.
    vq::PathBuilder b;
    Square(b, -10, 0, 20, 20, true);
    Square(b, 5, 5, 10, 10, false);
    vq::Path path = b.Build();
    // Inside the hole the two turns add up to 0 and the crossings to 2, so both rules leave it
    // empty. The outer square starts at x = -10 and is cut to 0 by the page.
    const Rects expected{{0, 0, 20, 5}, {0, 5, 5, 10}, {10, 5, 20, 10}, {0, 10, 20, 20}};
    for (vq::FillRule rule : {vq::FillRule::Alternate, vq::FillRule::Winding}) {
      vq::Clip clip = vq::MakePathClip(path, rule, page);
      EXPECT_EQ(vq::RegionRectangles(clip), expected);
      EXPECT_EQ(clip->iFComplexity, FC_RECT4);
    }
  }
  {
    // A circle of radius 10 from four Beziers: every row is symmetric and within the radius.
    vq::PathBuilder b;
    // The usual control point distance for a quarter circle, here about 5.52 for radius 10.
    const double k = 10 * 0.5522847498, cx = 50, cy = 50;
    b.MoveTo(Fix(cx + 10, cy));
    b.BezierTo(Fix(cx + 10, cy + k), Fix(cx + k, cy + 10), Fix(cx, cy + 10));
    b.BezierTo(Fix(cx - k, cy + 10), Fix(cx - 10, cy + k), Fix(cx - 10, cy));
    b.BezierTo(Fix(cx - 10, cy - k), Fix(cx - k, cy - 10), Fix(cx, cy - 10));
    b.BezierTo(Fix(cx + k, cy - 10), Fix(cx + 10, cy - k), Fix(cx + 10, cy));
    b.CloseFigure();
    vq::Path path = b.Build();
    vq::Clip clip = vq::MakePathClip(path, vq::FillRule::Alternate, page);
    const Rects rects = vq::RegionRectangles(clip);
    // Without a rectangle the loop below would check nothing and pass.
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(clip->rclBounds, (RECTL{40, 40, 60, 60}));
    for (const RECTL& r : rects) {
      // Mirrored about x = 50, left and right add up to 100, as 43 and 57 do.
      EXPECT_EQ(r.left + r.right, 100) << r;
      // The same about y = 50: a band from 40 to 41 needs a partner from 59 to 60.
      const RECTL mirrored{r.left, 100 - r.bottom, r.right, 100 - r.top};
      EXPECT_NE(std::find(rects.begin(), rects.end(), mirrored), rects.end()) << r;
    }
  }
  PATHOBJ foreign{};
  EXPECT_FALSE(vq::MakePathClip(&foreign, vq::FillRule::Winding, page));
}

}  // namespace
