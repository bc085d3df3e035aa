// Engine paths: the records figures become, their enumeration, and the path's summary fields.
#include <functional>

#include "ddi/builders.h"
#include "engine_fixture.h"

namespace {

using Records = std::vector<vq::PathRecord>;

// Checks how drawn figures become path records and how the engine gives them back. PathBuilder
// collects moves, lines and Beziers, while MakePath takes finished records; both yield a path that
// is then read through PATHOBJ_vEnumStart and PATHOBJ_bEnum. The position is kept with the path,
// so a start rewinds it and each call moves on by one record. Flags on the records mark where a
// figure begins, ends or closes.
class PathTest : public EngineTest {
 protected:
  // Every record of the path through the engine's enumeration, checking the more-follow answer.
  static Records Enumerate(PATHOBJ* path) {
    Records records;
    PATHOBJ_vEnumStart(path);
    BOOL more = TRUE;
    while (more) {
      PATHDATA data{};
      more = PATHOBJ_bEnum(path, &data);
      // The last record also comes with FALSE, so only a result without points and flags means
      // that there was nothing to give.
      if (data.count == 0 && data.flags == 0 && !more) break;
      // The points are copied, as data.pptfx only points at memory this function does not own.
      records.push_back({data.flags, std::vector<POINTFIX>(data.pptfx, data.pptfx + data.count)});
    }
    return records;
  }
};

constexpr FLONG kBegin = PD_BEGINSUBPATH | PD_RESETSTYLE;

// Drawing steps with the records, the path flags and the curve count they must produce.
struct FigureCase {
  const char* name;
  std::function<void(vq::PathBuilder&)> draw;
  Records expected;
  FLONG fl;
  // Each line and each Bezier counts as one; the closing edge does not. One line, two Beziers and
  // another line give 4, a closed triangle drawn with two lines gives 2.
  ULONG curves;
};

TEST_F(PathTest, FiguresBecomeOneRecordPerRun) {
  const auto P = [](double x, double y) { return Fix(x, y); };
  // A record ends where lines change to Beziers or back, and where the figure ends. Only the first
  // record has the begin flags and the start point, and only the last has the end flag. A line
  // drawn after a close therefore opens a new record that repeats the start point, as with (0, 0)
  // and (0, 8).
  const FigureCase cases[] = {
      {"open polyline",
       [&](vq::PathBuilder& b) {
         b.MoveTo(P(0, 0));
         b.LineTo(P(10, 0));
         b.LineTo(P(10, 10));
       },
       {{kBegin | PD_ENDSUBPATH, {P(0, 0), P(10, 0), P(10, 10)}}},
       PO_ALL_INTEGERS,
       2},
      {"closed triangle with a fraction",
       [&](vq::PathBuilder& b) {
         b.MoveTo(P(0, 0));
         b.LineTo(P(10.5, 0));
         b.LineTo(P(5, 8));
         b.CloseFigure();
       },
       {{kBegin | PD_ENDSUBPATH | PD_CLOSEFIGURE, {P(0, 0), P(10.5, 0), P(5, 8)}}},
       0,
       2},
      {"lines then Beziers then lines",
       [&](vq::PathBuilder& b) {
         b.MoveTo(P(0, 0));
         b.LineTo(P(10, 0));
         b.BezierTo(P(15, 0), P(20, 5), P(20, 10));
         b.BezierTo(P(20, 15), P(15, 20), P(10, 20));
         b.LineTo(P(0, 20));
         b.CloseFigure();
       },
       {{kBegin, {P(0, 0), P(10, 0)}},
        {PD_BEZIERS, {P(15, 0), P(20, 5), P(20, 10), P(20, 15), P(15, 20), P(10, 20)}},
        {PD_ENDSUBPATH | PD_CLOSEFIGURE, {P(0, 20)}}},
       PO_BEZIERS | PO_ALL_INTEGERS,
       4},
      {"a figure opening with a Bezier, then a second figure; lone moves leave nothing",
       [&](vq::PathBuilder& b) {
         b.MoveTo(P(1, 1));
         b.MoveTo(P(0, 0));
         b.BezierTo(P(1, 2), P(3, 2), P(4, 0));
         b.MoveTo(P(5, 5));
         b.LineTo(P(6, 6));
         b.MoveTo(P(9, 9));
       },
       {{kBegin | PD_BEZIERS | PD_ENDSUBPATH, {P(0, 0), P(1, 2), P(3, 2), P(4, 0)}},
        {kBegin | PD_ENDSUBPATH, {P(5, 5), P(6, 6)}}},
       PO_BEZIERS | PO_ALL_INTEGERS,
       2},
      {"after a close the next segment starts at the figure's start",
       [&](vq::PathBuilder& b) {
         b.MoveTo(P(0, 0));
         b.LineTo(P(4, 0));
         b.LineTo(P(4, 4));
         b.CloseFigure();
         b.LineTo(P(0, 8));
       },
       {{kBegin | PD_ENDSUBPATH | PD_CLOSEFIGURE, {P(0, 0), P(4, 0), P(4, 4)}},
        {kBegin | PD_ENDSUBPATH, {P(0, 0), P(0, 8)}}},
       PO_ALL_INTEGERS,
       3},
  };
  for (const FigureCase& c : cases) {
    SCOPED_TRACE(c.name);
    vq::PathBuilder builder;
    c.draw(builder);
    vq::Path path = builder.Build();
    ASSERT_TRUE(path);
    const Records got = Enumerate(path);
    // Stops here on a different count, because the loop indexes both lists.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].flags, c.expected[i].flags) << "record " << i;
      EXPECT_EQ(got[i].points, c.expected[i].points) << "record " << i;
    }
    // A single fractional coordinate, such as 10.5 in the triangle, takes PO_ALL_INTEGERS away.
    EXPECT_EQ(path->fl, c.fl);
    EXPECT_EQ(path->cCurves, c.curves);
  }
}

TEST_F(PathTest, EnumerationReportsMoreUntilTheLastRecordAndRestarts) {
  vq::Path path = vq::MakePath({{kBegin, {Fix(0, 0), Fix(1, 0)}},
                                {0, {}},  // an empty record is kept as it is
                                {PD_ENDSUBPATH, {Fix(1, 1)}}},
                               PO_ELLIPSE);
  ASSERT_TRUE(path);
  // PO_ELLIPSE is passed in, while PO_ALL_INTEGERS is worked out from the points.
  EXPECT_EQ(path->fl, PO_ELLIPSE | PO_ALL_INTEGERS);
  // The second pass shows that a start after the end begins again with the first record.
  for (int pass = 0; pass < 2; ++pass) {
    PATHOBJ_vEnumStart(path);
    PATHDATA data{};
    EXPECT_TRUE(PATHOBJ_bEnum(path, &data));
    EXPECT_EQ(data.count, 2u);
    // TRUE with a count of 0: an empty record in the middle is not the end, so callers must go by
    // the answer.
    EXPECT_TRUE(PATHOBJ_bEnum(path, &data));
    EXPECT_EQ(data.count, 0u);
    EXPECT_EQ(data.pptfx, nullptr);
    EXPECT_FALSE(PATHOBJ_bEnum(path, &data));
    EXPECT_EQ(data.flags, PD_ENDSUBPATH);
    ASSERT_EQ(data.count, 1u);
    EXPECT_EQ(data.pptfx[0], Fix(1, 1));
    // Past the end: nothing, and no stale points.
    EXPECT_FALSE(PATHOBJ_bEnum(path, &data));
    EXPECT_EQ(data.count, 0u);
    EXPECT_EQ(data.pptfx, nullptr);
  }
}

TEST_F(PathTest, EmptyForeignAndMissingPathsEnumerateNothing) {
  vq::Path empty = vq::MakePath({});
  PATHOBJ foreign{};
  for (PATHOBJ* path : {empty.get(), &foreign, static_cast<PATHOBJ*>(nullptr)}) {
    PATHOBJ_vEnumStart(path);
    // Filled with 7s to show that the count is cleared even when there is no path at all.
    PATHDATA data{7, 7, nullptr};
    EXPECT_FALSE(PATHOBJ_bEnum(path, &data));
    EXPECT_EQ(data.count, 0u);
  }
  EXPECT_FALSE(PATHOBJ_bEnum(empty, nullptr));
  EngDeletePath(&foreign);  // not the engine's: left alone
}

TEST_F(PathTest, FixRoundsToTheNearestSixteenthAndSaturates) {
  EXPECT_EQ(vq::ToFix(1.0), 16);
  // 0.03 * 16 = 0.48 rounds down to 0, while 0.04 * 16 = 0.64 rounds up to 1.
  EXPECT_EQ(vq::ToFix(0.03), 0);
  EXPECT_EQ(vq::ToFix(0.04), 1);
  EXPECT_EQ(vq::ToFix(-2.5), -40);
  // Sixteen times this value does not fit in 32 bits, so the result stops at the largest FIX, or
  // at the smallest for the negative one.
  EXPECT_EQ(vq::ToFix(1e12), 0x7FFFFFFF);
  EXPECT_EQ(vq::ToFix(-1e12), static_cast<FIX>(0x80000000));
}

}  // namespace
