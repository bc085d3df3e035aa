#include "vector/DocumentHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ddi/escapes.h"
#include "plugin/PluginFixture.h"
#include "settings/SettingsSnapshot.h"
#include "spool.h"

namespace vq::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

host::CommandItem Literal(std::string bytes) {
  host::CommandItem item;
  item.bytes = std::move(bytes);
  return item;
}

// Writes the value low byte first, so 2400 (0x0960) is stored as 60 09 00 00. The offset is not
// checked: offset + 4 must lie within the buffer.
void Put32(Bytes& bytes, size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The reverse of Put32: it starts at the highest byte and shifts each lower one in behind it.
std::uint32_t Get32(const Bytes& bytes, size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[offset + i];
  return value;
}

// A 436-byte watermark layout: sheet and layout sizes, the page count, and `pages` logical
// pages numbered from 1, each a quarter of the sheet.
Bytes WatermarkLayout(int pages, std::int32_t documentPages = 4) {
  // Page records of 24 bytes start at offset 52, so 52 + 16 * 24 = 436 leaves room for 16 and
  // `pages` must not exceed that. The buffer starts as zeros, so a record that is not filled keeps
  // page number 0, which marks an empty place.
  Bytes layout(kWatermarkLayoutSize, 0);
  Put32(layout, 0, 2400);
  Put32(layout, 4, 3300);
  Put32(layout, 8, 4800);
  Put32(layout, 12, 6600);
  Put32(layout, 20, static_cast<std::uint32_t>(documentPages));
  Put32(layout, 36, 1);
  Put32(layout, 44, 1);
  for (int i = 0; i < pages; ++i) {
    const size_t at = 52 + 24 * static_cast<size_t>(i);
    Put32(layout, at, static_cast<std::uint32_t>(i + 1));
    // Each record is shifted by 100 across and 200 down from the one before, so a mixed-up record
    // shows. The fourth has left 300, top 600, right 2700 and bottom 3900.
    Put32(layout, at + 4, 100 * i);
    Put32(layout, at + 8, 200 * i);
    Put32(layout, at + 12, 100 * i + 2400);
    Put32(layout, at + 16, 200 * i + 3300);
    // This value is a single byte at offset 20 of the record, not a 32-bit word like the others.
    layout[at + 20] = 1;
  }
  return layout;
}

// A device context whose host ends each page with "<end>", on a vector page of a job that the
// driver's own print processor spools.
class DocumentHooksTest : public PluginTest {
 protected:
  // The page commands are replaced before the device is enabled: with no page start and "<end>" as
  // page end, a test can state the exact spool contents. Print processor mode 3 and datatype 1 are
  // a combination under which page ends draw watermarks. Spool and trace are cleared last, so
  // nothing written by enabling remains.
  void SetUp() override {
    PluginTest::SetUp();
    job_.description.commands.pageStart.clear();
    job_.description.commands.pageEnd = {Literal("<end>")};
    device_->publicDevmode().dmDuplex = DMDUP_SIMPLEX;
    PublishAndEnable();
    SetVectorPage(true);
    Set<devmode::kPrintProcessorMode>(3);
    pdev()->jobDatatype = 1;
    device_->spool().Clear();
    trace_.Clear();
  }

  // Writes to the private devmode of the already enabled device. The hooks pick up the new value
  // on their next call, so a test can change settings between calls.
  template <size_t offset>
  void Set(std::int32_t value) {
    SetDevmodeInt32<offset>(device_->privateDevmode().data(), value);
  }
  // The devmode's colour mode and the device's vector flag are changed together so that they
  // cannot contradict each other.
  void SetVectorPage(bool vector) {
    Set<devmode::kColorMode>(vector ? kColorModeColour : kColorModeMonochrome);
    pdev()->vectorEnabled = vector ? 1 : 0;
  }
  void SetApplication(const std::string& name) {
    SetDevmodeText8<devmode::kApplicationName, devmode::kApplicationNameBytes>(
        device_->privateDevmode().data(), name);
  }

  // The vector's size is the buffer length the hook sees, so a test sets a buffer's length by
  // sizing the vector. A null vector becomes a null pointer with length 0.
  ULONG Esc(ULONG escape, Bytes* input, Bytes* output = nullptr) {
    return Escape(device_->surface(), escape, input ? static_cast<ULONG>(input->size()) : 0,
                  input ? input->data() : nullptr, output ? static_cast<ULONG>(output->size()) : 0,
                  output ? output->data() : nullptr);
  }
  // Looks through everything traced since the last clear, so a loop that asks this for each case
  // has to clear the trace first.
  bool HostEscaped() const {
    for (const auto& line : trace_.lines()) {
      if (line == "host DrvEscape") return true;
    }
    return false;
  }
  // Watermarks on, for every page, and the layout of a four-up sheet.
  void ArmFourUpWatermarks() {
    // Index 3 means four pages per sheet. It is set before the escape because the escape stores
    // only as many records as the sheet has pages. A failed assertion here ends just this helper,
    // not the calling test.
    Set<devmode::kWatermarkEnabled>(1);
    Set<devmode::kPagesPerSheetIndex>(3);
    Bytes layout = WatermarkLayout(4);
    ASSERT_EQ(Esc(kEscapeWatermarkLayout, &layout), 1u);
  }
};

// ---------------------------------------------------------------------------------------------
// Page and band ends.

TEST_F(DocumentHooksTest, EveryPageEndsWithAFormFeedAfterTheHostsPageEnd) {
  struct Case {
    const char* name;
    bool vector;
    std::int32_t inVectorMode;
    std::int32_t printProcessorMode;
    const char* expected;
  };
  // Leaving vector mode ("\x1b%0A") has to come before the host's page end, and only when the
  // printer is in that mode. The last case expects the same bytes as the first: how a page ends
  // does not depend on the print processor.
  const Case cases[] = {
      {"vector page in VQ-GL/2", true, 1, 3, "\x1b%0A<end>\x0c"},
      {"vector page in PCL", true, 0, 3, "<end>\x0c"},
      {"monochrome", false, 0, 3, "<end>\x0c"},
      {"foreign print processor", true, 1, 2, "\x1b%0A<end>\x0c"},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    SetVectorPage(c.vector);
    Set<devmode::kPrintProcessorMode>(c.printProcessorMode);
    pdev()->inVectorMode = c.inVectorMode;
    EXPECT_EQ(SendPage(device_->surface()), TRUE) << c.name;
    EXPECT_EQ(Spool(), c.expected) << c.name;
    EXPECT_EQ(pdev()->inVectorMode, 0) << c.name;
  }
}

TEST_F(DocumentHooksTest, APageEndForgetsThePrintersColourStateAndArmsTheNextPagesSetup) {
  pdev()->colourSetupFlags = 0x0010;
  pdev()->pageStartFlags = 0;
  pdev()->currentRop = 0xCC;
  pdev()->currentRenderMode = 1;
  pdev()->currentColourSetting = 3;
  pdev()->currentColourContext = 1;
  pdev()->currentSourceTransparency = 0;
  pdev()->currentPatternTransparency = 0;
  SendPage(device_->surface());
  EXPECT_EQ(pdev()->colourSetupFlags, 0x001F);
  EXPECT_EQ(pdev()->pageStartFlags, 0x0002);
  EXPECT_EQ(pdev()->currentRop, -1);
  EXPECT_EQ(pdev()->currentRenderMode, -1);
  EXPECT_EQ(pdev()->currentColourSetting, -1);
  EXPECT_EQ(pdev()->currentColourContext, 255);
  EXPECT_EQ(pdev()->currentSourceTransparency, -1);
  EXPECT_EQ(pdev()->currentPatternTransparency, -1);

  // The next page start turns the armed bit into a page setup.
  StartPage(device_->surface());
  EXPECT_EQ(pdev()->pageStartFlags, 0x0000);
}

// The sheet's watermark layout is used up (and cleared) by a page end that draws watermarks
// and kept by one that does not.
TEST_F(DocumentHooksTest, WatermarksAreDrawnOnlyForTheDriversOwnPrintProcessorOnNonRawJobs) {
  struct Case {
    const char* name;
    std::int32_t printProcessorMode;
    std::int32_t jobDatatype;
    bool drawn;
  };
  // Datatype 0 counts as not RAW, so watermarks are drawn before the datatype is known.
  const Case cases[] = {
      {"own print processor", 3, 1, true},
      {"datatype not yet known", 3, 0, true},
      {"foreign print processor", 2, 1, false},
      {"RAW job", 3, 2, false},
  };
  for (const Case& c : cases) {
    ArmFourUpWatermarks();
    Set<devmode::kPrintProcessorMode>(c.printProcessorMode);
    pdev()->jobDatatype = c.jobDatatype;
    device_->spool().Clear();
    SendPage(device_->surface());
    // The spool is the same whether or not watermarks are drawn, so the two outcomes are told
    // apart by the layout fields being cleared or kept.
    EXPECT_EQ(Spool(), "<end>\x0c") << c.name;
    EXPECT_EQ(pdev()->documentPageCount, c.drawn ? 0 : 4) << c.name;
    EXPECT_EQ(pdev()->logicalPageRecords[3].pageOrientation, c.drawn ? 0 : 1) << c.name;
  }
}

// The driver's own print processor spools the job here. A vector device context leaves the
// page's end to SendPage, so its bands write no form feed; otherwise the last band ends the page.
TEST_F(DocumentHooksTest, ABandLoopEndsThePageOnlyAfterItsLastBand) {
  device_->bandsPerPage = 3;
  for (bool vector : {true, false}) {
    SetVectorPage(vector);
    // The last band of the non-vector page uses the layout up, so each round stores it again.
    ArmFourUpWatermarks();
    device_->spool().Clear();
    POINTL origin{};
    ASSERT_EQ(StartBanding(device_->surface(), &origin), TRUE);
    for (int band = 1; band <= 3; ++band) {
      // Set again for each band because the band end switches back to PCL, which is why the vector
      // output holds that sequence three times.
      pdev()->inVectorMode = vector ? 1 : 0;
      ASSERT_EQ(NextBand(device_->surface(), &origin), TRUE);
      const bool last = band == 3;
      // An origin of (-1, -1) tells the caller that no band is left.
      EXPECT_EQ(origin.x == -1 && origin.y == -1, last);
      EXPECT_EQ(Spool().find('\x0c') != std::string::npos, last && !vector)
          << "band " << band << (vector ? " (vector)" : "");
    }
    // The host's page end is written after the last band in both rounds; only the form feed is
    // missing for the vector page.
    EXPECT_EQ(Spool(), vector ? "\x1b%0A\x1b%0A\x1b%0A<end>" : "<end>\x0c");
    if (vector) {
      EXPECT_NE(pdev()->documentPageCount, 0) << "no watermarks from the bands of a vector page";
    } else {
      EXPECT_EQ(pdev()->documentPageCount, 0) << "the last band draws the sheet's watermarks";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The watermarks of a sheet.

std::vector<std::pair<char, int>>& Drawn() {
  // The recorders below are plain functions without state of their own, so they share this log. It
  // outlives a single test and must be cleared before each drawing.
  static std::vector<std::pair<char, int>> drawn;
  return drawn;
}
// Each recorder notes its kind and the index it is given, the place on the sheet counted from 0.
// The other arguments are ignored, so nothing is really drawn.
void RecordLabel(PDEVOBJ, RenderPdev*, const void*, int i) { Drawn().push_back({'L', i}); }
void RecordBitmap(PDEVOBJ, RenderPdev*, const void*, int i) { Drawn().push_back({'B', i}); }
constexpr WatermarkDrawings kRecorder{RecordLabel, RecordBitmap};

TEST_F(DocumentHooksTest, EveryLogicalPageOfTheSheetGetsItsWatermark) {
  using Drawing = std::vector<std::pair<char, int>>;
  struct Case {
    const char* name;
    std::u16string text;
    std::int32_t selectedPagesOnly;
    Drawing expected;
  };
  const Case cases[] = {
      {"label on all pages", u"Draft", 0, {{'L', 0}, {'L', 1}, {'L', 2}, {'L', 3}}},
      {"text beyond ASCII as bitmaps",
       u"Entw\u00fcrf",
       0,
       {{'B', 0}, {'B', 1}, {'B', 2}, {'B', 3}}},
      {"first page only", u"Draft", 1, {{'L', 0}}},
  };
  for (const Case& c : cases) {
    // Drawing clears the layout, so it is stored again for each case; otherwise the later ones
    // would find no pages.
    ArmFourUpWatermarks();
    SetDevmodeText16<devmode::kWatermarkText, devmode::kTextUnits>(device_->privateDevmode().data(),
                                                                   c.text);
    Set<devmode::kWatermarkSelectedPagesOnly>(c.selectedPagesOnly);
    Drawn().clear();
    DrawSheetWatermarks(devobj(), 4, kRecorder);
    EXPECT_EQ(Drawn(), c.expected) << c.name;
    EXPECT_EQ(pdev()->layoutWidth, 0) << c.name;
    EXPECT_EQ(pdev()->logicalPageRecords[0].pageNumber, 0) << c.name;
  }
}

TEST_F(DocumentHooksTest, PagesWithoutAPlaceOnTheSheetOrBeyondTheDocumentGetNone) {
  Set<devmode::kWatermarkEnabled>(1);
  Set<devmode::kPagesPerSheetIndex>(3);
  Bytes layout = WatermarkLayout(3, 2);  // slot 3 empty, page 3 beyond a 2-page document
  ASSERT_EQ(Esc(kEscapeWatermarkLayout, &layout), 1u);
  Drawn().clear();
  DrawSheetWatermarks(devobj(), 4, kRecorder);
  // Of the four places, 0 and 1 hold pages 1 and 2. Place 2 holds page 3, more than the document's
  // 2 pages, and place 3 has page number 0, so neither is drawn.
  EXPECT_EQ(Drawn(), (std::vector<std::pair<char, int>>{{'L', 0}, {'L', 1}}));
}

TEST_F(DocumentHooksTest, WithWatermarksOffNothingIsDrawnAndTheLayoutStays) {
  ArmFourUpWatermarks();
  // Switched off only after storing the layout, since the helper switches watermarks on. The
  // stored page count must survive a drawing call that draws nothing.
  Set<devmode::kWatermarkEnabled>(0);
  Drawn().clear();
  DrawSheetWatermarks(devobj(), 4, kRecorder);
  EXPECT_TRUE(Drawn().empty());
  EXPECT_EQ(pdev()->documentPageCount, 4);
}

TEST_F(DocumentHooksTest, ASinglePageLayoutOfASimplexJobHasOneLogicalPage) {
  struct Case {
    const char* name;
    std::int32_t singlePage;
    SHORT duplex;
    std::int32_t manualSetting;
    std::int32_t manualActive;
    int expected;
  };
  // The answer is one page only if the single-page flag is set, the job is simplex and neither
  // manual duplex value is set. Each of the last three cases breaks one of these conditions and
  // gets the four pages of index 3 again.
  const Case cases[] = {
      {"four-up", 0, DMDUP_SIMPLEX, 0, 0, 4},
      {"single page, simplex", 1, DMDUP_SIMPLEX, 0, 0, 1},
      {"single page, duplex", 1, DMDUP_VERTICAL, 0, 0, 4},
      {"single page, manual duplex setting", 1, DMDUP_SIMPLEX, 1, 0, 4},
      {"single page, manual duplex in effect", 1, DMDUP_SIMPLEX, 0, 1, 4},
  };
  Set<devmode::kPagesPerSheetIndex>(3);
  for (const Case& c : cases) {
    Set<devmode::kSinglePageLayout>(c.singlePage);
    Set<devmode::kManualDuplexSetting>(c.manualSetting);
    pdev()->manualDuplexActive = c.manualActive;
    device_->publicDevmode().dmDuplex = c.duplex;
    EXPECT_EQ(
        EffectivePagesPerSheet(pdev(), device_->privateDevmode().data(), &device_->publicDevmode()),
        c.expected)
        << c.name;
  }
  // The index is a code, not a page count: 3 means 4 pages and 5 means 9. Codes 6 and 7 both give
  // 16, and 0 and 8 give 1.
  const std::pair<std::int32_t, int> codes[] = {{0, 1}, {1, 1},  {2, 2},  {3, 4}, {4, 6},
                                                {5, 9}, {6, 16}, {7, 16}, {8, 1}};
  // The cases above leave the single-page flag set; it is cleared so that the index alone decides.
  Set<devmode::kSinglePageLayout>(0);
  for (const auto& [code, pages] : codes) {
    Set<devmode::kPagesPerSheetIndex>(code);
    EXPECT_EQ(
        EffectivePagesPerSheet(pdev(), device_->privateDevmode().data(), &device_->publicDevmode()),
        pages)
        << "code " << code;
  }
}

// ---------------------------------------------------------------------------------------------
// Escapes.

TEST_F(DocumentHooksTest, QueryEscapeSupport) {
  struct Case {
    const char* name;
    std::string application;
    std::vector<std::uint8_t> input;  // empty: no input at all
    ULONG expected;
    bool toHost;
  };
  // The input holds the number of the escape asked about, low byte first: {0x28, 0x0F} is 0x0F28.
  // Two bytes are too few for a number and are answered 0 without asking the host. The spreadsheet
  // is recognised in any letter case and also within a longer name.
  const Case cases[] = {
      {"no input", "", {}, 1, false},
      {"pass-through", "", {19, 0, 0, 0}, 1, false},
      {"technology", "", {20, 0, 0, 0}, 1, false},
      {"pattern rectangle for the spreadsheet", "EXCEL.EXE", {25, 0, 0, 0}, 0, false},
      {"pattern rectangle, any case", "MsExcel", {25, 0, 0, 0}, 0, false},
      {"pattern rectangle for others", "WINWORD.EXE", {25, 0, 0, 0}, 0, true},
      {"another escape", "", {0x28, 0x0F, 0, 0}, 0, true},
      {"too short to name one", "", {19, 0}, 0, false},
  };
  for (const Case& c : cases) {
    trace_.Clear();
    SetApplication(c.application);
    Bytes input = c.input;
    EXPECT_EQ(Esc(QUERYESCSUPPORT, c.input.empty() ? nullptr : &input), c.expected) << c.name;
    // An answer of 0 can come from the driver or from the host, so the trace is needed to tell
    // which one gave it.
    EXPECT_EQ(HostEscaped(), c.toHost) << c.name;
  }
}

TEST_F(DocumentHooksTest, PassThroughFramesTheCallersBytes) {
  // The first two bytes are the count, low byte first: 5 covers "hello", and the trailing X must
  // not reach the printer.
  Bytes input = {5, 0, 'h', 'e', 'l', 'l', 'o', 'X'};  // the count excludes the last byte
  pdev()->inVectorMode = 1;
  EXPECT_EQ(Esc(PASSTHROUGH, &input), 1u);
  // Vector mode is left first, then the data is enclosed by two sequences that differ only in
  // their last byte, 0 before and 1 after. The s suffix is needed because the text contains zero
  // bytes, which would end an ordinary C string early.
  EXPECT_EQ(Spool(), "\x1b%0A\x1b*o4W\x0a\x06\x00\x00hello\x1b*o4W\x0a\x06\x00\x01"s);
  for (const auto& chunk : device_->spool().chunks()) {
    EXPECT_EQ(chunk.route, host::SpoolRoute::ProcsWrite);
  }
}

// A count beyond the input, or an input too short to hold one, is refused with the error
// answer and nothing reaches the job.
TEST_F(DocumentHooksTest, PassThroughRefusesACountBeyondItsInput) {
  // The first input claims 6 bytes but holds 5, the second claims 65535 and holds none, and the
  // third is too short for the two-byte count. The spool must stay empty, so the framing may not
  // be written before the count is checked.
  const Bytes inputs[] = {{6, 0, 'h', 'e', 'l', 'l', 'o'}, {0xFF, 0xFF}, {5}};
  for (Bytes input : inputs) {
    EXPECT_EQ(Esc(PASSTHROUGH, &input), kEscapeError);
    EXPECT_EQ(Spool(), "");
  }
}

// Record escapes with too little room answer the error and leave the caller's bytes alone.
TEST_F(DocumentHooksTest, RecordEscapesRefuseBuffersTooSmallForTheirRecords) {
  struct Case {
    ULONG escape;
    size_t outputSize;
  };
  const Case cases[] = {{kEscapeSettingsSnapshot, kSettingsSnapshotSize - 1},
                        {kEscapeSettingsSnapshot, 1},
                        {kEscapeGeometry, kGeometryRecordSize - 1},
                        {kEscapeJobStorage, 1159}};
  for (const Case& c : cases) {
    // The 0xAA filling reveals a write of even part of a record before the size was refused.
    Bytes output(c.outputSize, 0xAA);
    EXPECT_EQ(Esc(c.escape, nullptr, &output), kEscapeError) << c.escape;
    EXPECT_EQ(output, Bytes(c.outputSize, 0xAA)) << c.escape;
  }
  EXPECT_FALSE(HostEscaped());
}

// Without an output buffer the record escapes write nothing and still answer 1.
TEST_F(DocumentHooksTest, RecordEscapesWithoutAnOutputBufferAnswerOne) {
  for (ULONG escape : {kEscapeSettingsSnapshot, kEscapeGeometry, kEscapeJobStorage}) {
    EXPECT_EQ(Esc(escape, nullptr, nullptr), 1u) << escape;
    BYTE untouched = 0xAA;
    // Here the pointer is valid but the length is 0. The length decides: the byte must stay as it
    // was and the answer is still 1.
    EXPECT_EQ(Escape(device_->surface(), escape, 0, nullptr, 0, &untouched), 1u) << escape;
    EXPECT_EQ(untouched, 0xAA) << escape;
  }
  EXPECT_EQ(Spool(), "");
  EXPECT_FALSE(HostEscaped());
}

TEST_F(DocumentHooksTest, RecordEscapesFillTheirRecords) {
  pdev()->printableWidth = 4900;
  pdev()->bitmapWatermarkUsed = 1;
  // The buffer is longer than the record. The word at 28 must keep its filling, which shows that
  // the hook stops at the end of the record instead of filling the space it is offered.
  Bytes geometry(kGeometryRecordSize + 4, 0xAA);
  EXPECT_EQ(Esc(kEscapeGeometry, nullptr, &geometry), 1u);
  EXPECT_EQ(Get32(geometry, 0), 4900u);
  EXPECT_EQ(Get32(geometry, 24), 1u);
  EXPECT_EQ(Get32(geometry, 28), 0xAAAAAAAAu);

  Set<devmode::kPdlType>(3);
  Bytes snapshot(kSettingsSnapshotSize, 0xAA);
  EXPECT_EQ(Esc(kEscapeSettingsSnapshot, nullptr, &snapshot), 1u);
  EXPECT_EQ(Get32(snapshot, 0), 3u);
  // This word keeps the caller's bytes although the escape answers 1, so a caller cannot count on
  // the whole snapshot being written.
  EXPECT_EQ(Get32(snapshot, 52), 0xAAAAAAAAu);
}

TEST_F(DocumentHooksTest, TheManualDuplexRequestNeedsTheWordsItKeeps) {
  // The request keeps the words at offsets 40 and 44, so it needs at least 48 bytes; 44 bytes hold
  // only the first of them. The 7 shows that a refused request stores neither.
  Bytes shortInput(44, 0);
  pdev()->multiPageSetting = 7;
  EXPECT_EQ(Esc(kEscapeManualDuplex, &shortInput), kEscapeError);
  EXPECT_EQ(pdev()->multiPageSetting, 7);

  Bytes input(48, 0);
  Put32(input, 40, 1);
  Put32(input, 44, 1);
  EXPECT_EQ(Esc(kEscapeManualDuplex, &input), 1u);
  EXPECT_EQ(pdev()->multiPageSetting, 1);
  EXPECT_EQ(pdev()->simplexNoManualDuplex, 1);
}

TEST_F(DocumentHooksTest, TheWatermarkLayoutFillsOneRecordPerLogicalPage) {
  Set<devmode::kPagesPerSheetIndex>(3);
  // All 16 records are filled, but index 3 means four pages, so the fifth must not be stored.
  Bytes layout = WatermarkLayout(16);
  EXPECT_EQ(Esc(kEscapeWatermarkLayout, &layout), 1u);
  EXPECT_EQ(pdev()->layoutWidth, 2400);
  EXPECT_EQ(pdev()->layoutHeight, 3300);
  EXPECT_EQ(pdev()->sheetWidth, 4800);
  EXPECT_EQ(pdev()->sheetHeight, 6600);
  EXPECT_EQ(pdev()->documentPageCount, 4);
  EXPECT_EQ(pdev()->layoutTurned, 1);
  EXPECT_EQ(pdev()->pageModeFlag, 1);
  const LogicalPageRecord& fourth = pdev()->logicalPageRecords[3];
  EXPECT_EQ(fourth.pageNumber, 4);
  EXPECT_EQ(fourth.left, 300);
  EXPECT_EQ(fourth.top, 600);
  EXPECT_EQ(fourth.right, 2700);
  EXPECT_EQ(fourth.bottom, 3900);
  EXPECT_EQ(fourth.pageOrientation, 1);
  EXPECT_EQ(pdev()->logicalPageRecords[4].pageNumber, 0) << "a four-up sheet has four pages";

  // A single-page layout of a simplex job puts one page on the sheet.
  Set<devmode::kSinglePageLayout>(1);
  layout = WatermarkLayout(16);
  // Offset 52 + 24 is the page number of the second record. With one page on the sheet that record
  // is not read, so the device keeps the 2 from the earlier layout instead of taking 99.
  Put32(layout, 52 + 24, 99);
  EXPECT_EQ(Esc(kEscapeWatermarkLayout, &layout), 1u);
  EXPECT_EQ(pdev()->logicalPageRecords[1].pageNumber, 2) << "the earlier sheet's page stays";

  // One byte short is refused, and the width stored before must survive.
  Bytes wrongSize(kWatermarkLayoutSize - 1, 0);
  EXPECT_EQ(Esc(kEscapeWatermarkLayout, &wrongSize), kEscapeError);
  EXPECT_EQ(pdev()->layoutWidth, 2400);
}

TEST_F(DocumentHooksTest, PatternRectanglesAreAnsweredOnVectorPagesOnly) {
  // On a vector page the call answers 1 without the host for each of these input lengths,
  // including none at all and the odd 7.
  for (size_t size : {size_t{0}, size_t{12}, size_t{20}, size_t{24}, size_t{7}}) {
    trace_.Clear();
    Bytes input(size, 0);
    EXPECT_EQ(Esc(DRAWPATTERNRECT, size == 0 ? nullptr : &input), 1u) << size;
    EXPECT_FALSE(HostEscaped()) << size;
  }
  // On a monochrome page the same call goes to the host, whose answer 0 is passed back.
  SetVectorPage(false);
  Bytes input(20, 0);
  EXPECT_EQ(Esc(DRAWPATTERNRECT, &input), 0u);
  EXPECT_TRUE(HostEscaped());
}

// ---------------------------------------------------------------------------------------------
// Document start.

TEST_F(DocumentHooksTest, StartDocLearnsTheJobAndArmsTheDocumentSetup) {
  struct Case {
    const char* datatype;
    std::int32_t expected;
  };
  // The datatype is compared as a whole and without regard to case: "raw" counts as RAW (2), while
  // "RAWX" does not (1).
  const Case cases[] = {{"RAW", 2}, {"raw", 2}, {"NT EMF 1.008", 1}, {"RAWX", 1}};
  for (const Case& c : cases) {
    CurrentEnvironment().job.id = 42;
    CurrentEnvironment().job.datatype = c.datatype;
    // The stored datatype is reset to 0 for each case, because StartDoc asks the spooler only
    // while it is unknown.
    pdev()->jobDatatype = 0;
    pdev()->pageStartFlags = 0;
    pdev()->colourSetupFlags = 0;
    pdev()->glyphBitmapActive = 1;
    // 300 characters are more than the device keeps: the stored name is cut to 255 and still ends
    // properly.
    std::u16string name(300, u'd');
    EXPECT_EQ(StartDoc(device_->surface(), name.data(), 42), TRUE);
    EXPECT_EQ(pdev()->jobDatatype, c.expected) << c.datatype;
    EXPECT_EQ(pdev()->jobId, 42);
    EXPECT_EQ(std::u16string(pdev()->documentName), std::u16string(255, u'd'));
    // A document start arms two bits here, 0x0003, where a page end arms only 0x0002. The four
    // colour bits are the same ones a page end sets.
    EXPECT_EQ(pdev()->pageStartFlags, 0x0003);
    EXPECT_EQ(pdev()->colourSetupFlags, 0x000F);
    EXPECT_EQ(pdev()->glyphBitmapActive, 0);
  }
  // Once known, the data type is not asked again.
  CurrentEnvironment().job.datatype = "RAW";
  // Asking again would turn the 1 into 2, because the spooler now reports RAW. The null document
  // name must be accepted as well.
  pdev()->jobDatatype = 1;
  StartDoc(device_->surface(), nullptr, 42);
  EXPECT_EQ(pdev()->jobDatatype, 1);
}

TEST_F(DocumentHooksTest, AJobTheSpoolerDoesNotKnowLeavesTheDatatypeToBeLearntLater) {
  // Leaving 0 rather than assuming a type lets a later call still learn it.
  pdev()->jobDatatype = 0;
  StartDoc(device_->surface(), nullptr, 7);  // the spooler holds job 1 only
  EXPECT_EQ(pdev()->jobDatatype, 0);
}

}  // namespace
}  // namespace vq::test
