// The paper a document's page is printed on, and where the page lands on it: a form when the
// page is one, custom paper of the page's size within the printer's custom range, and for a
// larger page the smallest form that holds it or else the largest custom paper of its
// proportions, the page scaled to fit with a warning.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PdfPrint.h"

namespace vq::input {
namespace {

TEST(PaperChoice, FormsCustomPaperAndPagesLargerThanTheRange) {
  struct Case {
    const char* name;
    float width, height;  // points
    SHORT paperSize, paperWidth, paperLength;
    bool landscape;
  };
  const Case cases[] = {
      {"Letter", 612, 792, 1, 2159, 2794, false},
      {"A4 landscape", 842, 595, 9, 2100, 2970, true},
      {"within 2 mm of A4", 600, 845, 9, 2100, 2970, false},
      {"no form: its own size", 550, 568, 256, 1940, 2004, false},
      {"no form, landscape", 568, 550, 256, 1940, 2004, true},
      {"as large as the range is Legal", 612, 1008, 5, 2159, 3556, false},
      {"within 2 mm of the range's length: the largest custom length", 600, 1012, 256, 2117, 3556,
       false},
      // No form holds 11 x 17 inches: 8.5 x 13.14 inches, the page at 77 %.
      {"11 x 17 in", 792, 1224, 256, 2159, 3337, false},
      {"11 x 17 in landscape", 1224, 792, 256, 2159, 3337, true},
      {"wider than the range", 700, 800, 256, 2159, 2468, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PaperChoice paper = ChoosePaper(c.width, c.height);
    EXPECT_EQ(paper.paperSize, c.paperSize);
    EXPECT_EQ(paper.width, c.paperWidth);
    EXPECT_EQ(paper.length, c.paperLength);
    EXPECT_EQ(paper.landscape, c.landscape);
  }
}

// With a custom range smaller than the forms, a page beyond it goes on the smallest form that
// holds it; and without a range every page that is no form is custom paper of its size.
TEST(PaperChoice, APageBeyondASmallerRangeGoesOnTheSmallestFormHoldingIt) {
  struct Case {
    const char* name;
    float width, height;  // points
    PaperRange range;
    SHORT paperSize, paperWidth, paperLength;
  };
  const Case cases[] = {
      {"within the range", 560, 800, {2000, 3000}, 256, 1976, 2822},
      {"longer than the range: Legal", 560, 900, {2000, 3000}, 5, 2159, 3556},
      {"wider than the range: Letter", 590, 760, {2000, 3000}, 1, 2159, 2794},
      {"no range", 800, 1300, {0, 0}, 256, 2822, 4586},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PaperChoice paper = ChoosePaper(c.width, c.height, c.range);
    EXPECT_EQ(paper.paperSize, c.paperSize);
    EXPECT_EQ(paper.width, c.paperWidth);
    EXPECT_EQ(paper.length, c.paperLength);
  }
}

TEST(PaperChoice, APageLargerThanItsPaperIsScaledToFitWithAWarning) {
  struct Case {
    const char* name;
    float width, height;  // points
    float scale;          // device pixels per point
    LONG surfaceWidth, surfaceHeight;
    bool warned;
  };
  const Case cases[] = {
      {"Letter", 612, 792, 600.0f / 72, 4900, 6400, false},
      {"550 x 568 pt", 550, 568, 600.0f / 72, 4382, 4533, false},
      {"11 x 17 in", 792, 1224, 600.0f / 72 * 2159 / 2794, 4900, 7682, true},
      {"11 x 17 in landscape", 1224, 792, 600.0f / 72 * 2159 / 2794, 7682, 4900, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PaperChoice paper = ChoosePaper(c.width, c.height);
    const host::JobSpec job = MakeRunJob(nlohmann::ordered_json::object(), "job.json", ".", paper);
    const PageGeometry geometry = GeometryFor(job, PageSize{c.width, c.height, 0, 0});
    EXPECT_NEAR(geometry.scale, c.scale, 0.01);
    EXPECT_EQ(geometry.surfaceWidth, c.surfaceWidth);
    EXPECT_EQ(geometry.surfaceHeight, c.surfaceHeight);
    EXPECT_EQ(geometry.originX, 100);
    EXPECT_EQ(geometry.warning.empty(), !c.warned) << geometry.warning;
  }
}

}  // namespace
}  // namespace vq::input
