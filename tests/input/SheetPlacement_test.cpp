// Logical pages on the sheet: where each page of an N-up sheet lands, and the layout the plug-in
// is given for their watermarks.
#include "SheetPlacement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "PdfPrint.h"
#include "jobfile.h"

namespace vq::input {
namespace {

// A Letter job at 600 dpi with the default margins of 100 pixels: the sheet is 5100 x 6600
// pixels, the printable area 4900 x 6400.
host::JobSpec LetterJob(int nUpIndex, bool landscape = false) {
  nlohmann::ordered_json document = {{"format", 1},
                                     {"devmode",
                                      {{"public", {{"dmOrientation", landscape ? 2 : 1}}},
                                       {"private", {{"pagesPerSheetIndex", nUpIndex}}}}}};
  return host::ParseJob(document, "job.json", ".");
}

const PageSize kLetterPage{612, 792, 0, 0};

// Where a page point lands on the printable surface.
struct Point {
  float x, y;
};
Point Map(const PageGeometry& g, float x, float y) {
  float rx = x, ry = y;
  for (int turn = 0; turn < g.quarterTurns; ++turn) {
    const float t = rx;
    rx = ry;
    ry = -t;
  }
  return {rx * g.scale - g.originX, ry * g.scale - g.originY};
}

TEST(SheetPlacementTest, OnePageASheetLandsAsTheDocumentGivesIt) {
  const host::JobSpec job = LetterJob(1);
  const SheetPlacement sheets(job);
  ASSERT_EQ(sheets.pagesPerSheet(), 1);
  const PageGeometry placed = sheets.Place(0, kLetterPage);
  const PageGeometry given = GeometryFor(job, kLetterPage);
  EXPECT_EQ(placed.scale, given.scale);
  EXPECT_EQ(placed.originX, given.originX);
  EXPECT_EQ(placed.originY, given.originY);
  EXPECT_EQ(placed.quarterTurns, 0);

  // A page larger than the sheet is scaled to fit it and centred.
  const PageGeometry big = sheets.Place(0, PageSize{1224, 792, 0, 0});
  EXPECT_FLOAT_EQ(big.scale, 5100.0f / 1224);
  const Point topLeft = Map(big, 0, 0), bottomRight = Map(big, 1224, 792);
  EXPECT_NEAR(topLeft.x, -100, 0.5);
  EXPECT_NEAR(bottomRight.x, 5000, 0.5);
  EXPECT_NEAR(topLeft.y + bottomRight.y, 6400, 0.5);  // centred down the sheet
}

TEST(SheetPlacementTest, TheCellsOfASheetTileItsPrintableArea) {
  struct Case {
    int index, pages;
    bool landscape, turned;
  };
  const Case cases[] = {
      {2, 2, false, true},   {3, 4, false, false},  {4, 6, false, true}, {5, 9, false, false},
      {6, 16, false, false}, {7, 16, false, false}, {2, 2, true, true},  {4, 6, true, true},
      {8, 1, false, false},  {0, 1, false, false},
  };
  for (const Case& c : cases) {
    const host::JobSpec job = LetterJob(c.index, c.landscape);
    const SheetPlacement sheets(job);
    ASSERT_EQ(sheets.pagesPerSheet(), c.pages) << c.index;
    const host::SheetLayout layout = sheets.Layout(5, c.pages, 40);
    const LONG width = c.landscape ? 6400 : 4900, height = c.landscape ? 4900 : 6400;
    EXPECT_EQ(layout.layoutWidth, width);
    EXPECT_EQ(layout.layoutHeight, height);
    EXPECT_EQ(layout.sheetWidth, width + 200);
    EXPECT_EQ(layout.sheetHeight, height + 200);
    EXPECT_EQ(layout.documentPages, 40);
    EXPECT_EQ(layout.turned, c.turned) << c.index;
    ASSERT_EQ(layout.pages.size(), static_cast<size_t>(c.pages));
    long long area = 0;
    for (size_t i = 0; i < layout.pages.size(); ++i) {
      const host::LogicalPagePlace& p = layout.pages[i];
      EXPECT_EQ(p.pageNumber, 5 + static_cast<int>(i));
      EXPECT_EQ(p.orientation, c.landscape ? 2 : 1);
      EXPECT_GE(p.box.left, 0);
      EXPECT_GE(p.box.top, 0);
      EXPECT_LE(p.box.right, width);
      EXPECT_LE(p.box.bottom, height);
      area += static_cast<long long>(p.box.right - p.box.left) * (p.box.bottom - p.box.top);
      for (size_t j = 0; j < i; ++j) {
        const RECTL& q = layout.pages[j].box;
        const bool apart = p.box.right <= q.left || q.right <= p.box.left ||
                           p.box.bottom <= q.top || q.bottom <= p.box.top;
        EXPECT_TRUE(apart) << c.index << ": cells " << i << " and " << j << " overlap";
      }
    }
    EXPECT_NEAR(static_cast<double>(area), static_cast<double>(width) * height,
                4.0 * (width + height))
        << c.index;
  }
}

TEST(SheetPlacementTest, EachPageFitsItsCellCentredAndTurnedAsTheSheetReads) {
  for (const int index : {2, 3, 4, 5, 6}) {
    const host::JobSpec job = LetterJob(index);
    for (const bool halfTurn : {false, true}) {
      const SheetPlacement sheets(job, halfTurn);
      const host::SheetLayout layout = sheets.Layout(1, sheets.pagesPerSheet(), 16);
      for (int slot = 0; slot < sheets.pagesPerSheet(); ++slot) {
        const PageGeometry g = sheets.Place(slot, kLetterPage);
        const RECTL& cell = layout.pages[static_cast<size_t>(slot)].box;
        const Point corners[] = {Map(g, 0, 0), Map(g, 612, 0), Map(g, 0, 792), Map(g, 612, 792)};
        float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
        for (const Point& p : corners) {
          left = std::min(left, p.x);
          top = std::min(top, p.y);
          right = std::max(right, p.x);
          bottom = std::max(bottom, p.y);
        }
        const std::string what =
            std::to_string(index) + (halfTurn ? " reversed" : "") + " slot " + std::to_string(slot);
        // Within the cell, touching two of its opposite sides, centred on the other two.
        EXPECT_GE(left, cell.left - 1.0f) << what;
        EXPECT_GE(top, cell.top - 1.0f) << what;
        EXPECT_LE(right, cell.right + 1.0f) << what;
        EXPECT_LE(bottom, cell.bottom + 1.0f) << what;
        EXPECT_NEAR(left + right, static_cast<float>(cell.left + cell.right), 2.0f) << what;
        EXPECT_NEAR(top + bottom, static_cast<float>(cell.top + cell.bottom), 2.0f) << what;
        const bool fillsAcross = std::abs(right - left - (cell.right - cell.left)) < 2;
        const bool fillsDown = std::abs(bottom - top - (cell.bottom - cell.top)) < 2;
        EXPECT_TRUE(fillsAcross || fillsDown) << what;
        // The page's top reads along the sheet's left (a quarter turn counter-clockwise) for
        // two and six pages a sheet; half a turn more when the sheet is reversed.
        const bool turned = index == 2 || index == 4;
        EXPECT_EQ(g.quarterTurns, (turned ? 1 : 0) + (halfTurn ? 2 : 0)) << what;
        const Point origin = Map(g, 0, 0);
        if (turned && !halfTurn) {
          EXPECT_NEAR(origin.x, left, 1.0f) << what;
          EXPECT_NEAR(origin.y, bottom, 1.0f) << what;
        }
      }
    }
  }
}

TEST(SheetPlacementTest, TwoASheetReadsFromTheLowerHalfToTheUpper) {
  // Read with the sheet turned a quarter clockwise, page 1 is on the left: the sheet's lower
  // half.
  const SheetPlacement sheets(LetterJob(2));
  const host::SheetLayout layout = sheets.Layout(1, 2, 2);
  EXPECT_GT(layout.pages[0].box.top, layout.pages[1].box.top);
  EXPECT_EQ(layout.pages[0].box.top, layout.pages[1].box.bottom);
  // A sheet of fewer pages than it holds names only those.
  EXPECT_EQ(sheets.Layout(3, 1, 3).pages.size(), 1u);
}

}  // namespace
}  // namespace vq::input
