// Watermarked jobs played through the host and the plug-in, printed by the reference PCL
// interpreter: what lands on the sheets is checked, page by page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/PclInterpreter.h"
#include "jobfile.h"
#include "player.h"
#include "settings/RenderDevmode.h"
#include "vector/DocumentHooks.h"

namespace vq::test {
namespace {

using ::vq::testing::Box;
using ::vq::testing::Interpret;
using ::vq::testing::Rgb;
using ::vq::testing::Sheet;
using Json = nlohmann::ordered_json;

constexpr int kDpi = 100;
// The print-processor mode of the driver's own print processor, which sends the layouts.
constexpr int kOwnPrintProcessor = 3;
// The default printer description: 600 dpi Letter, a printable area of 4900 x 6400 device
// pixels on a sheet of 5100 x 6600.
constexpr int kPrintableWidth = 4900;
constexpr int kPrintableHeight = 6400;
constexpr int kSheetWidth = 5100;
constexpr int kSheetHeight = 6600;
// One sheet pixel at kDpi is this many device pixels.
constexpr int kDeviceScale = 600 / kDpi;
// Device pixels print from the printable origin, the description's margin in from the sheet's
// corner: a device coordinate's sheet pixel at kDpi.
constexpr int kMarginPixels = 100;
constexpr int ToSheet(int device) { return (device + kMarginPixels) / kDeviceScale; }

const std::string kFixtures = std::string(VQ_TEST_SOURCE_DIR) + "/plugin/fonts/fixtures/";
const std::string kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// The blue triangle each page draws as its reference mark, in device pixels.
const Json kReferenceFill = {
    {"call", "FillPath"}, {"path", "M100 100 L900 100 L900 500 Z"}, {"brush", "#0000ff"}};

bool Red(const Rgb& p) { return p.r >= 160 && p.g < 160 && p.b < 160; }
bool Blue(const Rgb& p) { return p.b >= 160 && p.r < 100 && p.g < 100; }
// A mark of the watermark in any colour: ink that is not the blue reference mark.
bool NotBlue(const Rgb& p) { return p.Inked() && !Blue(p); }

template <typename Predicate>
Box Bounds(const Sheet& sheet, const Box& area, Predicate&& predicate) {
  Box b{area.right, area.bottom, area.left, area.top};
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, sheet.height); ++y) {
    for (int x = std::max(area.left, 0); x < std::min(area.right, sheet.width); ++x) {
      if (!predicate(sheet.At(x, y))) continue;
      b.left = std::min(b.left, x);
      b.top = std::min(b.top, y);
      b.right = std::max(b.right, x + 1);
      b.bottom = std::max(b.bottom, y + 1);
    }
  }
  return b.Empty() ? Box{} : b;
}
template <typename Predicate>
Box Bounds(const Sheet& sheet, Predicate&& predicate) {
  return Bounds(sheet, sheet.All(), predicate);
}

// What a watermark job asks for; each field goes into the private devmode by its offset.
struct Watermark {
  std::string text = "DRAFT";
  std::string face = "DejaVu Sans";
  int size = 60;
  int shade = 7;
  int colour = 1;  // red
  int pagesPerSheetIndex = 1;
  int scalePercent = 100;
  bool selectedPagesOnly = false;
  bool monochrome = false;
  bool enabled = true;
};

// The watermark layout the print processor sends before each sheet: one page filling the
// printable area, or four quarters of it.
std::string LayoutEscape(int sheet, int pagesPerSheet) {
  std::vector<std::uint8_t> record(kWatermarkLayoutSize, 0);
  auto put32 = [&record](size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i) record[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put32(0, kPrintableWidth);
  put32(4, kPrintableHeight);
  put32(8, kSheetWidth);
  put32(12, kSheetHeight);
  put32(20, 99);  // the document's pages
  const int columns = pagesPerSheet == 1 ? 1 : 2;
  const int width = kPrintableWidth / columns;
  const int height = kPrintableHeight / columns;
  for (int i = 0; i < pagesPerSheet; ++i) {
    const size_t at = 52 + 24 * static_cast<size_t>(i);
    const int left = width * (i % columns);
    const int top = height * (i / columns);
    put32(at, sheet * pagesPerSheet + i + 1);
    put32(at + 4, left);
    put32(at + 8, top);
    put32(at + 12, left + width);
    put32(at + 16, top + height);
    record[at + 20] = 1;  // portrait
  }
  std::string hex;
  char byte[4];
  for (std::uint8_t b : record) {
    std::snprintf(byte, sizeof byte, "%02x ", b);
    hex += byte;
  }
  hex.pop_back();
  return hex;
}

struct PrintedJob {
  std::string stream;
  std::string trace;
  ::vq::testing::Interpretation printed;
  const std::vector<Sheet>& sheets() const { return printed.sheets; }
};

// Plays the pages' calls as a job with the watermark and prints the stream.
PrintedJob Print(const Watermark& w, const std::vector<Json>& pageCalls) {
  Json priv = Json::object();
  auto field = [&priv](size_t offset, const Json& value) { priv[std::to_string(offset)] = value; };
  field(devmode::kPrintProcessorMode, kOwnPrintProcessor);
  field(devmode::kWatermarkEnabled, w.enabled ? 1 : 0);
  field(devmode::kWatermarkText, w.text);
  field(devmode::kWatermarkFontName, w.face);
  field(devmode::kWatermarkFontSize, w.size);
  field(devmode::kWatermarkShade, w.shade);
  field(devmode::kWatermarkColour, w.colour);
  field(devmode::kPagesPerSheetIndex, w.pagesPerSheetIndex);
  field(devmode::kScalePercent, w.scalePercent);
  field(devmode::kWatermarkSelectedPagesOnly, w.selectedPagesOnly ? 1 : 0);
  if (w.monochrome) field(devmode::kColorMode, kColorModeMonochrome);
  const int pagesPerSheet = w.pagesPerSheetIndex == 3 ? 4 : 1;
  Json pages = Json::array();
  for (size_t i = 0; i < pageCalls.size(); ++i) {
    Json calls = Json::array();
    calls.push_back({{"call", "Escape"},
                     {"escape", 3883},
                     {"input", LayoutEscape(static_cast<int>(i), pagesPerSheet)}});
    for (const Json& call : pageCalls[i]) calls.push_back(call);
    pages.push_back({{"calls", calls}});
  }
  const Json fonts = {
      {"Composite", kFixtures + "composite.ttf"},  {"Small", kFixtures + "small36.ttf"},
      {"Hundred", kFixtures + "small100.ttf"},     {"Big Glyph", kFixtures + "bigglyph.ttf"},
      {"Big Header", kFixtures + "bigheader.ttf"}, {"Helvetica", kNimbusSans}};
  const Json document = {
      {"format", 1},
      {"system", {{"uuids", {"0f8fad5b-d9cb-469f-a165-70867728950e"}}, {"fonts", fonts}}},
      {"job", {{"submitted", "2007-03-05T09:30:07Z"}}},
      {"devmode", {{"private", priv}}},
      {"pages", pages}};
  PrintedJob job;
  const host::JobOutput output =
      host::PlayJob(host::ParseJob(document, "watermark.json", kFixtures), VQ_PLUGIN_MODULE);
  const auto& bytes = output.stream.bytes();
  job.stream.assign(bytes.begin(), bytes.end());
  job.trace = output.trace.Text();
  job.printed = Interpret(job.stream, kDpi);
  return job;
}

// Two pages, each with the reference mark and nothing else.
std::vector<Json> TwoMarkedPages() { return {{kReferenceFill}, {kReferenceFill}}; }

void ExpectPrintedCleanly(const PrintedJob& job, size_t sheets) {
  EXPECT_TRUE(job.printed.ran);
  EXPECT_EQ(job.printed.exitStatus, 0) << job.printed.messages;
  EXPECT_EQ(job.printed.messages, "");
  EXPECT_EQ(job.sheets().size(), sheets);
}

// The two drawings of a watermark, by its text: a character past ASCII takes glyph bitmaps.
struct Drawing {
  const char* name;
  const char* text;
};
const Drawing kDrawings[] = {{"label", "DRAFT"}, {"glyph bitmaps", "DRAFT \xc3\xa9"}};

// The reference mark's box on the sheet, which says where device pixels print.
Box ReferenceMark(const Sheet& sheet) { return Bounds(sheet, Blue); }

// ---------------------------------------------------------------------------------------------
// Where and how the watermark prints on every page.

TEST(WatermarkPrintTest, ACffFontPrintsItsWatermarkAsGlyphBitmapsAndLosesNoPage) {
  VQ_REQUIRE_INTERPRETER();
  Watermark w;
  w.face = "Helvetica";
  const PrintedJob job = Print(w, TwoMarkedPages());
  ExpectPrintedCleanly(job, 2);
  for (const Sheet& sheet : job.sheets()) {
    EXPECT_GT(sheet.Count(sheet.All(), Red), 2000);
    EXPECT_FALSE(ReferenceMark(sheet).Empty());
  }
  EXPECT_NE(job.trace.find("debug watermark: the font has no TrueType outlines; drawn as glyph "
                           "bitmaps\n"),
            std::string::npos);
  EXPECT_EQ(job.stream.find("OTTO"), std::string::npos) << "no CFF font goes down";
}

TEST(WatermarkPrintTest, EveryPagesDrawingsAndWatermarkLieWhereTheFirstPagesDo) {
  VQ_REQUIRE_INTERPRETER();
  for (const Drawing& c : kDrawings) {
    SCOPED_TRACE(c.name);
    Watermark w;
    w.text = c.text;
    const PrintedJob job = Print(w, {{kReferenceFill}, {kReferenceFill}, {kReferenceFill}});
    ExpectPrintedCleanly(job, 3);
    if (job.sheets().size() != 3) continue;
    const Box mark = ReferenceMark(job.sheets()[0]);
    const Box watermark = Bounds(job.sheets()[0], Red);
    ASSERT_FALSE(mark.Empty());
    ASSERT_FALSE(watermark.Empty());
    for (size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(ReferenceMark(job.sheets()[i]), mark) << "page " << i + 1;
      EXPECT_EQ(Bounds(job.sheets()[i], Red), watermark) << "page " << i + 1;
    }
    // The mark where its device pixels print, and the watermark across the middle of the
    // printable area.
    EXPECT_NEAR(mark.left, ToSheet(100), 1);
    EXPECT_NEAR(mark.top, ToSheet(100), 1);
    EXPECT_NEAR(mark.right, ToSheet(900), 1);
    EXPECT_NEAR(mark.bottom, ToSheet(500), 1);
    const int middleX = ToSheet(kPrintableWidth / 2);
    const int middleY = ToSheet(kPrintableHeight / 2);
    EXPECT_LT(watermark.left, middleX);
    EXPECT_GT(watermark.right, middleX);
    EXPECT_LT(watermark.top, middleY);
    EXPECT_GT(watermark.bottom, middleY);
  }
}

TEST(WatermarkPrintTest, TheColourAndShadeAreTheWatermarksWhateverElseThePageDraws) {
  VQ_REQUIRE_INTERPRETER();
  for (const Drawing& c : kDrawings) {
    SCOPED_TRACE(c.name);
    long inked[2] = {0, 0};  // by shade 0 and 7
    for (int shade : {0, 7}) {
      Watermark w;
      w.text = c.text;
      w.shade = shade;
      // A page without a drawing call, then a page with one.
      const PrintedJob job = Print(w, {{}, {kReferenceFill}});
      ExpectPrintedCleanly(job, 2);
      if (job.sheets().size() != 2) continue;
      const Sheet& bare = job.sheets()[0];
      const Sheet& drawn = job.sheets()[1];
      const long red = bare.Count(bare.All(), Red);
      EXPECT_GT(red, 0) << "shade " << shade;
      EXPECT_EQ(bare.Count(bare.All(), NotBlue), red) << "nothing but red on the bare page";
      // The same marks; the page's own drawing setup may move them by a rounding.
      EXPECT_NEAR(static_cast<double>(drawn.Count(drawn.All(), Red)), static_cast<double>(red),
                  red * 0.05)
          << "shade " << shade;
      // The lightest shade has a dot in few of its pattern's cells (a cell is under three
      // sheet pixels): its outermost dots may fall a cell apart.
      const int slack = shade == 0 ? 3 : 1;
      const Box here = Bounds(drawn, Red);
      const Box there = Bounds(bare, Red);
      EXPECT_NEAR(here.left, there.left, slack) << "shade " << shade;
      EXPECT_NEAR(here.top, there.top, slack) << "shade " << shade;
      EXPECT_NEAR(here.right, there.right, slack) << "shade " << shade;
      EXPECT_NEAR(here.bottom, there.bottom, slack) << "shade " << shade;
      inked[shade == 0 ? 0 : 1] = red;
    }
    EXPECT_GT(inked[1], 2 * inked[0]) << "shade 7 is the darker";
  }
}

TEST(WatermarkPrintTest, EveryLogicalPageOfAScaledFourUpSheetHasItsOwnWatermark) {
  VQ_REQUIRE_INTERPRETER();
  for (const Drawing& c : kDrawings) {
    SCOPED_TRACE(c.name);
    Watermark w;
    w.text = c.text;
    w.pagesPerSheetIndex = 3;
    w.scalePercent = 50;
    const PrintedJob job = Print(w, {{}});
    ExpectPrintedCleanly(job, 1);
    if (job.sheets().empty()) continue;
    const Sheet& sheet = job.sheets()[0];
    const int halfWidth = sheet.width / 2;
    const int halfHeight = sheet.height / 2;
    // The quarters of the printable area, a quarter sheet apart.
    const Box first = Bounds(sheet, {0, 0, halfWidth, halfHeight}, Red);
    ASSERT_FALSE(first.Empty());
    // Across the middle of the first logical page's half-scale document: a quarter of the
    // logical page (half the printable area) in from its corner.
    const int middleX = ToSheet(kPrintableWidth / 2 / 4);
    const int middleY = ToSheet(kPrintableHeight / 2 / 4);
    EXPECT_LT(first.left, middleX);
    EXPECT_GT(first.right, middleX);
    EXPECT_LT(first.top, middleY);
    EXPECT_GT(first.bottom, middleY);
    const int dx = kPrintableWidth / 2 / kDeviceScale;
    const int dy = kPrintableHeight / 2 / kDeviceScale;
    for (int i = 1; i < 4; ++i) {
      const Box quarter{(i % 2) * halfWidth, (i / 2) * halfHeight, (i % 2 + 1) * halfWidth,
                        (i / 2 + 1) * halfHeight};
      const Box found = Bounds(sheet, quarter, Red);
      ASSERT_FALSE(found.Empty()) << "logical page " << i + 1;
      // The same watermark, moved by the quarter (a pixel's rounding either way).
      EXPECT_NEAR(found.left, first.left + (i % 2) * dx, 1) << "logical page " << i + 1;
      EXPECT_NEAR(found.top, first.top + (i / 2) * dy, 1) << "logical page " << i + 1;
      EXPECT_NEAR(found.Width(), first.Width(), 1) << "logical page " << i + 1;
      EXPECT_NEAR(found.Height(), first.Height(), 1) << "logical page " << i + 1;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The label's text and characters.

// The watermark's marks of a one-page job.
struct Printed {
  long ink = 0;
  Box bounds;
  Sheet sheet;
};

Printed PrintText(const std::string& face, const std::string& text) {
  Watermark w;
  w.face = face;
  w.text = text;
  w.colour = 0;  // black
  const PrintedJob job = Print(w, {{}});
  EXPECT_EQ(job.sheets().size(), 1u) << face << " " << text;
  EXPECT_EQ(job.printed.messages, "") << face << " " << text;
  Printed printed;
  if (job.sheets().empty()) return printed;
  const Sheet& sheet = job.sheets()[0];
  printed.ink = sheet.Inked();
  printed.bounds = sheet.InkBounds();
  printed.sheet = sheet;
  return printed;
}

TEST(WatermarkPrintTest, CompositeGlyphsPrintWithTheirComponents) {
  VQ_REQUIRE_INTERPRETER();
  // "H" is the font's "A" with a period beside it, "K" that composite with an "I".
  const Printed a = PrintText("Composite", "AAA");
  const Printed h = PrintText("Composite", "HHH");
  const Printed k = PrintText("Composite", "KKK");
  EXPECT_GT(a.ink, 1000);
  EXPECT_GT(h.ink, a.ink) << "the A and the period";
  EXPECT_GT(k.ink, h.ink) << "components nested two deep";
}

TEST(WatermarkPrintTest, SmallFontsPrintEveryCharacterThroughTheirCharacterMap) {
  VQ_REQUIRE_INTERPRETER();
  struct Case {
    const char* face;  // a subset of DejaVu Sans
    const char* text;
  };
  const Case cases[] = {{"Small", "DRAFT"}, {"Hundred", "Draft xyz"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const Printed small = PrintText(c.face, c.text);
    const Printed whole = PrintText("DejaVu Sans", c.text);
    ASSERT_GT(whole.ink, 1000);
    // The same outlines print the same text; the subsets lack only the hinting.
    EXPECT_NEAR(static_cast<double>(small.ink), static_cast<double>(whole.ink), whole.ink * 0.05);
    EXPECT_NEAR(small.bounds.left, whole.bounds.left, 2);
    EXPECT_NEAR(small.bounds.top, whole.bounds.top, 2);
    EXPECT_NEAR(small.bounds.right, whole.bounds.right, 2);
    EXPECT_NEAR(small.bounds.bottom, whole.bounds.bottom, 2);
  }
}

// A character no segment of the font's map covers prints as the font's missing-character
// glyph (a hollow box), not as whichever glyph has the index of a space.
TEST(WatermarkPrintTest, ACharacterTheFontLacksPrintsAsItsMissingGlyph) {
  VQ_REQUIRE_INTERPRETER();
  // The font has no brackets; its glyph 32 is the "A".
  const Printed missing = PrintText("Hundred", "[");
  const Printed other = PrintText("Hundred", "}");
  const Printed a = PrintText("Hundred", "A");
  ASSERT_GT(missing.ink, 100);
  EXPECT_TRUE(missing.sheet.pixels == other.sheet.pixels) << "both the missing glyph";
  EXPECT_FALSE(missing.sheet.pixels == a.sheet.pixels);
  const Box& box = missing.bounds;
  EXPECT_FALSE(missing.sheet.At((box.left + box.right) / 2, (box.top + box.bottom) / 2).Inked())
      << "the box is hollow";
}

TEST(WatermarkPrintTest, ControlCharactersNeitherEndTheLabelNorPrint) {
  VQ_REQUIRE_INTERPRETER();
  const Printed plain = PrintText("DejaVu Sans", "DRFT");
  ASSERT_GT(plain.ink, 1000);
  const char* const texts[] = {
      "DR\x03"
      "FT",
      "DR\x1b"
      "FT",
      "D\tR\r\nFT",
      "DR\x7f"
      "FT",
      "\x01"
      "DRFT"
      "\x1f"};
  for (const char* text : texts) {
    const Printed printed = PrintText("DejaVu Sans", text);
    EXPECT_EQ(printed.bounds, plain.bounds) << ::testing::PrintToString(std::string(text));
    EXPECT_TRUE(printed.sheet.pixels == plain.sheet.pixels)
        << ::testing::PrintToString(std::string(text));
  }
}

// ---------------------------------------------------------------------------------------------
// What the next page finds, and what the trace says.

TEST(WatermarkPrintTest, APageAfterAWatermarkedOnePrintsAsWithoutTheWatermark) {
  VQ_REQUIRE_INTERPRETER();
  const Json text = {{"call", "TextOut"},
                     {"text", "Hello"},
                     {"font", {{"face", "DejaVu Sans"}, {"height", 200}}},
                     {"origin", {300, 1000}}};
  const Json picture = {{"call", "StretchBlt"},
                        {"target", {300, 1200, 900, 1800}},
                        {"source",
                         {{"width", 2},
                          {"height", 2},
                          {"format", "1bpp"},
                          {"palette", {"#000000", "#ffffff"}},
                          {"rows", {"40", "80"}}}}};
  const std::vector<Json> pages = {{kReferenceFill}, {kReferenceFill, text, picture}};
  struct Case {
    const char* name;
    std::string text;
    bool monochrome;
  };
  const Case cases[] = {{"label", "DRAFT", false},
                        {"glyph bitmaps", "DRAFT \xc3\xa9", false},
                        {"monochrome label", "DRAFT", true},
                        {"monochrome glyph bitmaps", "DRAFT \xc3\xa9", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watermark w;
    w.text = c.text;
    w.monochrome = c.monochrome;
    w.selectedPagesOnly = true;  // the first page only
    Watermark none = w;
    none.enabled = false;
    const PrintedJob job = Print(w, pages);
    const PrintedJob plain = Print(none, pages);
    ExpectPrintedCleanly(job, 2);
    ASSERT_EQ(plain.sheets().size(), 2u);
    if (job.sheets().size() != 2) continue;
    EXPECT_GT(job.sheets()[0].Count(job.sheets()[0].All(), NotBlue), 1000) << "the watermark";
    EXPECT_GT(plain.sheets()[1].Inked(), 5000);
    EXPECT_TRUE(job.sheets()[1].pixels == plain.sheets()[1].pixels);
    // The first page ends in the state a page starts with: solid black, the source copied,
    // the picture frame at the origin.
    const size_t end = job.stream.find("\x1b*v0T\x1b*l252O\x1b*p0X\x1b*p0Y\x1b*c0T\f");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(job.stream.find("\x1b*l168O", end), job.stream.npos) << "one watermark";
  }
}

TEST(WatermarkPrintTest, AWatermarkNotPrintedAsSetSaysSoInTheTrace) {
  VQ_REQUIRE_INTERPRETER();
  struct Case {
    const char* name;
    std::string face;
    int size;
    std::string text;
    const char* line;
    bool printed;
  };
  const Case cases[] = {
      {"no face name", "", 60, "DRAFT", "debug watermark: not printed: no font name is set", false},
      {"size zero", "DejaVu Sans", 0, "DRAFT", "debug watermark: not printed: a size of 0 points",
       false},
      {"size below zero", "DejaVu Sans", -5, "DRAFT",
       "debug watermark: not printed: a size of -5 points", false},
      {"a header too large", "Big Header", 60, "DRAFT",
       "debug watermark: the font's header would exceed 65535 bytes; drawn as glyph bitmaps", true},
      {"a glyph too large", "Big Glyph", 60, "BAB",
       "debug watermark: 1 character(s) of the text not downloaded: no glyph data, or too large "
       "for one command; they print as nothing",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watermark w;
    w.face = c.face;
    w.size = c.size;
    w.text = c.text;
    const PrintedJob job = Print(w, {{kReferenceFill}});
    ExpectPrintedCleanly(job, 1);
    EXPECT_NE(job.trace.find(std::string(c.line) + "\n"), std::string::npos) << job.trace;
    if (job.sheets().empty()) continue;
    const long red = job.sheets()[0].Count(job.sheets()[0].All(), Red);
    if (c.printed) {
      EXPECT_GT(red, 500);
    } else {
      EXPECT_EQ(red, 0);
    }
  }
}

// The glyph too large for one command is skipped alone: both B's print, the A does not.
TEST(WatermarkPrintTest, AGlyphTooLargeToSendIsSkippedAlone) {
  VQ_REQUIRE_INTERPRETER();
  const Printed bab = PrintText("Big Glyph", "BAB");
  const Printed b = PrintText("Big Glyph", "B");
  ASSERT_GT(b.ink, 200);
  EXPECT_NEAR(static_cast<double>(bab.ink), 2.0 * static_cast<double>(b.ink), b.ink * 0.2);
  EXPECT_GT(bab.bounds.Width(), b.bounds.Width() + 20) << "the B's are apart";
}

}  // namespace
}  // namespace vq::test
