#include "fonts/Watermarks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "environment.h"
#include "plugin/PluginFixture.h"
#include "settings/RenderDevmode.h"
#include "vector/DocumentHooks.h"

namespace vq::test {
namespace {

using namespace std::string_literals;

constexpr char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The monochrome pattern of shade 1 and the solid pattern that undoes it, at 600 dpi.
const std::string kShadeOne =
    "\x1b*c1G\x1b*c44W\x14\x00\x01\x00\x00\x10\x00\x10\x02\x58\x02\x58"
    "\x06\x06\x00\x00\x00\x00\x60\x60\x60\x60\x40\x00\x00\x00\x06\x06"
    "\x06\x06\x00\x00\x00\x00\x60\x60\x60\x60\x40\x40\x00\x00\x06\x06"s;
const std::string kSolidRestore =
    "\x1b*c1Q\x1b*c1G\x1b*c20W\x14\x00\x01\x00\x00\x08\x00\x08\x02\x58\x02\x58"
    "\xff\xff\xff\xff\xff\xff\xff\xff\x1b*c1G\x1b*v4T"s;

// What every watermark ends with: solid black and the source-copy operation, and the picture
// frame back at the origin after the drawing anchored it at the host's cursor origin.
const std::string kPageDefaults = "\x1b*v0T\x1b*l252O\x1b*p0X\x1b*p0Y\x1b*c0T"s;
const std::string kMonochromeEnd = kSolidRestore + kPageDefaults;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A one-up portrait sheet of 4800 x 6600 pixels whose printable area starts 100 pixels in, at 600
// dpi with watermarks on: "DRAFT" in the machine's "Sans", monochrome.
class WatermarkTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    CurrentEnvironment().system.SetFont("Sans", kSans);
    device_->publicDevmode().dmPrintQuality = 600;
    device_->publicDevmode().dmYResolution = 600;
    device_->publicDevmode().dmDuplex = DMDUP_SIMPLEX;
    PublishAndEnable();
    SetText(u"DRAFT");
    SetDevmodeText16<devmode::kWatermarkFontName, devmode::kTextUnits>(dm(), u"Sans");
    Set<devmode::kWatermarkEnabled>(1);
    Set<devmode::kWatermarkFontSize>(80);
    Set<devmode::kWatermarkShade>(1);
    Set<devmode::kScalePercent>(100);
    Set<devmode::kPagesPerSheetIndex>(1);
    SetDevmodeInt16<devmode::kSavedOrientation>(dm(), 1);
    pdev()->orientation = 1;
    pdev()->jobDatatype = 1;
    Layout(1);
    device_->spool().Clear();
  }

  void* dm() { return device_->privateDevmode().data(); }
  template <size_t offset>
  void Set(std::int32_t value) {
    SetDevmodeInt32<offset>(dm(), value);
  }
  void SetText(std::u16string_view text) {
    SetDevmodeText16<devmode::kWatermarkText, devmode::kTextUnits>(dm(), text);
  }
  std::u16string Text() {
    return DevmodeText16<devmode::kWatermarkText, devmode::kTextUnits>(dm());
  }

  // `pages` logical pages in a row of quarter sheets (one-up: the whole sheet).
  void Layout(int pages) {
    pdev()->sheetWidth = 4800;
    pdev()->sheetHeight = 6600;
    pdev()->layoutWidth = pages == 1 ? 4800 : 2400;
    pdev()->layoutHeight = pages == 1 ? 6600 : 3300;
    pdev()->documentPageCount = pages;
    for (int i = 0; i < pages; ++i) {
      const std::int32_t x = pages == 1 ? 0 : 2400 * (i % 2);
      const std::int32_t y = pages == 1 ? 0 : 3300 * (i / 2);
      pdev()->logicalPageRecords[i] = {
          i + 1, x, y, x + (pages == 1 ? 4800 : 2400), y + (pages == 1 ? 6600 : 3300), 1};
    }
  }

  // The label's own commands, after the font download.
  std::string LabelPart() {
    const std::string spool = Spool();
    const size_t at = spool.find("\x1b%1BIR0");
    return at == std::string::npos ? "" : spool.substr(at);
  }
};

// ---------------------------------------------------------------------------------------------
// The label.

TEST_F(WatermarkTest, AOneUpLabelRunsAlongTheSheetDiagonalThroughThePagesCentre) {
  DrawLabelWatermark(devobj(), pdev(), dm(), 0);
  EXPECT_EQ(LabelPart(), "\x1b%1BIR0,100,100,0;SC0,1.693333,0,-1.693333,2;IW;\x1b%0A" + kShadeOne +
                             "\x1b*p2450x3350Y"
                             "\x1b%1BDT;TD 1;LO5;DI0.588172,0.808736;"
                             "SD1,21,2,1,4,80.000000,5,0,6,0;FI16385;SS;TR1;MC1,168;SP1;"
                             "FT22,1;CF2;LBDRAFT\x03;FT1;MC0;IW;\x1b%0A" +
                             kMonochromeEnd);
  const std::string spool = Spool();
  // PCL, the host's cursor origin of (100, 100) halved, then the font header.
  EXPECT_EQ(spool.rfind("\x1b%0A\x1b*p50X\x1b*p50Y\x1b*c0T\x1b*c16385D\x1b)s", 0), 0u);
  // Each character of the text goes down once per occurrence: D, R, A, F, T.
  EXPECT_EQ(Count(spool, "\x1b*c16385D"), 6u);
  EXPECT_EQ(pdev()->watermarkSent, 1);
  EXPECT_EQ(LiveGdiObjectCount(), 0u);
}

TEST_F(WatermarkTest, TheSecondPageNamesTheFontItAlreadySent) {
  DrawLabelWatermark(devobj(), pdev(), dm(), 0);
  const std::string first = LabelPart();
  device_->spool().Clear();
  DrawLabelWatermark(devobj(), pdev(), dm(), 0);
  EXPECT_EQ(Spool(), "\x1b%0A\x1b*p50X\x1b*p50Y\x1b*c0T" + first);
}

TEST_F(WatermarkTest, FourUpLabelsAreSizedForTheQuarterAndWindowedToTheirPage) {
  Set<devmode::kPagesPerSheetIndex>(3);
  Set<devmode::kColorMode>(kColorModeColour);
  Layout(4);
  DrawLabelWatermark(devobj(), pdev(), dm(), 3);
  const std::string label = LabelPart();
  // 80 x (fx + fy) / 2 with fx = fy = (2400 / 2 + 2400) / 4800 - 0.04.
  EXPECT_NE(label.find("SD1,21,2,1,4,56.799999,"), std::string::npos) << label;
  EXPECT_NE(
      label.find("TR1;MC1,168;SP1;PU;PA3600, 4950;IW2400, 3300, 4800,6600;FT22,1;CF2;LBDRAFT"),
      std::string::npos);
  const std::string beforeText = label.substr(0, label.find("LB"));
  EXPECT_FALSE(std::regex_search(beforeText, std::regex("\x1b\\*p[0-9]+[xXyY]")))
      << "colour N-up leaves the cursor alone";
}

TEST_F(WatermarkTest, HalfScaleCentresTheLabelInTheHalvedPage) {
  Set<devmode::kScalePercent>(50);
  DrawLabelWatermark(devobj(), pdev(), dm(), 0);
  const std::string label = LabelPart();
  EXPECT_NE(label.find("\x1b*p1200x1650Y"), std::string::npos);
  EXPECT_NE(label.find("SD1,21,2,1,4,40.000000,"), std::string::npos);
  EXPECT_NE(label.find("SP1;PU;PA1200, 1650;IW0.000000, 0.000000, 2400.000000,3300.000000;FT22"),
            std::string::npos);
}

TEST_F(WatermarkTest, BoldItalicAsksForABoldItalicFontAndLabel) {
  Set<devmode::kWatermarkStyle>(3);
  LOGFONTW font{};
  ASSERT_TRUE(WatermarkLogFont(dm(), &device_->publicDevmode(), 80.0f, 0, &font));
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfHeight, -666);
  DrawLabelWatermark(devobj(), pdev(), dm(), 0);
  EXPECT_NE(LabelPart().find("SD1,21,2,1,4,80.000000,5,1,6,3;FI16385;SS;"), std::string::npos);
}

// A size whose height in pixels is no 16-bit value has no font: nothing is drawn.
TEST_F(WatermarkTest, ASizeBeyondAnyFontHeightDrawsNothing) {
  LOGFONTW font{};
  EXPECT_FALSE(WatermarkLogFont(dm(), &device_->publicDevmode(), 5000.0f, 0, &font));
  Set<devmode::kWatermarkFontSize>(5000);
  DrawLabelWatermark(devobj(), pdev(), dm(), 0);
  DrawBitmapWatermark(devobj(), pdev(), dm(), 0);
  EXPECT_EQ(Spool(), "");
  EXPECT_EQ(LiveGdiObjectCount(), 0u);
}

// An empty text cannot be converted: the label is still closed and VQ-GL/2 left, so that the
// printer does not read the rest of the job as label text.
TEST_F(WatermarkTest, ALabelWhoseTextCannotBeConvertedIsClosedAllTheSame) {
  SetText(u"");
  DrawLabelWatermark(devobj(), pdev(), dm(), 0);
  const std::string label = LabelPart();
  EXPECT_NE(label.find("LB\x03;FT1;MC0;IW;\x1b%0A" + kMonochromeEnd), std::string::npos);
}

// A download that does not reach the printer leaves the label font unsent: the page gets its
// watermark as bitmaps, and the next page downloads the font.
TEST_F(WatermarkTest, AFailedDownloadDrawsBitmapsAndTriesAgainOnTheNextPage) {
  CurrentEnvironment().heapFailAt = 2;  // the font image is read; the download's plan fails
  DrawLabelWatermark(devobj(), pdev(), dm(), 0);
  EXPECT_NE(Spool().find("\x1b)s68W"), std::string::npos) << "a bitmap font header";
  EXPECT_EQ(LabelPart(), "");
  EXPECT_EQ(pdev()->watermarkSent, 0);
  device_->spool().Clear();
  DrawLabelWatermark(devobj(), pdev(), dm(), 0);
  EXPECT_NE(Spool().find("\x1b*c16385D\x1b)s"), std::string::npos);
  EXPECT_NE(LabelPart(), "");
  EXPECT_EQ(pdev()->watermarkSent, 1);
}

// ---------------------------------------------------------------------------------------------
// Shading.

TEST(WatermarkShadeTest, ColourShadesDefineTheWatermarkColourAndWhite) {
  struct Case {
    const char* name;
    std::int32_t colour;
    SHORT dmColor;
    const char* palette;
  };
  const Case cases[] = {
      {"cyan", 4, DMCOLOR_COLOR, "\x1b*v0a255b255c0I\x1b*v255a255b255c1I"},
      {"magenta", 6, DMCOLOR_COLOR, "\x1b*v255a0b255c0I\x1b*v255a255b255c1I"},
      {"out of range", 9, DMCOLOR_COLOR, "\x1b*v0a0b0c0I\x1b*v255a255b255c1I"},
      {"document without colour", 4, DMCOLOR_MONOCHROME, "\x1b*v0a0b0c0I\x1b*v255a255b255c1I"},
  };
  for (const Case& c : cases) {
    host::JobSpec job;
    host::Trace trace;
    ResetEnvironment();
    host::HostDevice device(job, trace);
    device.publicDevmode().dmColor = c.dmColor;
    device.SetPrivateDevmode(PrivateDevmode(kColorModeColour));
    void* dm = device.privateDevmode().data();
    SetDevmodeInt32<devmode::kWatermarkColour>(dm, c.colour);
    SetDevmodeInt32<devmode::kWatermarkShade>(dm, 7);
    RenderPdev pdev{};
    device.devobj()->pdevOEM = &pdev;
    ASSERT_TRUE(SendWatermarkShade(device.devobj(), dm)) << c.name;
    // The page's palette goes on the stack for one of two entries.
    EXPECT_EQ(device.spool().Text(),
              "\x1b*p0P\x1b*v6W\x00\x00\x01\x08\x08\x08"s + c.palette +
                  "\x1b*c1G\x1b*c40W\x01\x00\x01\x00\x00\x10\x00\x10"s
                  "\x60\x60\x00\x00\x00\x00\x06\x06\x04\x06\x00\x00\x00\x00\x60\x60"
                  "\x60\x60\x00\x00\x00\x00\x06\x06\x04\x04\x00\x00\x00\x00\x60\x60")
        << c.name;
    device.devobj()->pdevOEM = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Glyph bitmaps.

// The characters printed: (font ID, code) in order.
std::vector<std::pair<int, int>> PrintedCharacters(const std::string& spool) {
  std::vector<std::pair<int, int>> printed;
  for (size_t at = spool.find("\x1b("); at != std::string::npos; at = spool.find("\x1b(", at + 1)) {
    int id = 0;
    int code = 0;
    if (std::sscanf(spool.c_str() + at, "\x1b(%dX\x1b*c%dE", &id, &code) == 2) {
      printed.emplace_back(id, code);
    }
  }
  return printed;
}

TEST_F(WatermarkTest, EveryPositionOfTheTextIsItsOwnCharacter) {
  struct Case {
    size_t length;
    size_t secondFontFrom;  // position
  };
  for (const Case c : {Case{40, 40}, Case{240, 223}}) {
    for (BitmapFontCacheEntry& entry : pdev()->bitmapFontCache) entry = {};
    device_->spool().Clear();
    Set<devmode::kWatermarkFontSize>(4);  // small enough for the whole text to fit the page
    std::u16string text;
    for (size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char16_t>(u'A' + i % 26));
    SetText(text);
    DrawBitmapWatermark(devobj(), pdev(), dm(), 0);
    const std::string spool = Spool();
    const auto printed = PrintedCharacters(spool);
    ASSERT_EQ(printed.size(), c.length);
    for (size_t j = 0; j < c.length; ++j) {
      const bool first = j < c.secondFontFrom;
      EXPECT_EQ(printed[j].first, first ? 16385 : 16389) << j;
      EXPECT_EQ(printed[j].second, static_cast<int>(first ? j + 33 : j - c.secondFontFrom + 33))
          << j;
    }
    EXPECT_EQ(Count(spool, "\x1b*c16389D\x1b)s68W"), c.length > 223 ? 1u : 0u);
    EXPECT_EQ(spool.substr(spool.size() - kMonochromeEnd.size()), kMonochromeEnd);
  }
}

TEST_F(WatermarkTest, TheSecondPageWithTheSameAngleReusesTheFontsInThePrinter) {
  DrawBitmapWatermark(devobj(), pdev(), dm(), 0);
  EXPECT_EQ(pdev()->bitmapFontCached, 0);
  const size_t printed = PrintedCharacters(Spool()).size();
  device_->spool().Clear();
  DrawBitmapWatermark(devobj(), pdev(), dm(), 0);
  const std::string spool = Spool();
  EXPECT_EQ(pdev()->bitmapFontCached, 1);
  EXPECT_EQ(spool.find("\x1b*c16385D"), std::string::npos);
  EXPECT_EQ(spool.find("\x1b)s68W"), std::string::npos);
  EXPECT_EQ(spool.find("\x1b(s"), std::string::npos);
  EXPECT_EQ(PrintedCharacters(spool).size(), printed);
}

// Four angles fill the cache; a fifth takes the last slot and its fonts, so the combination
// that had that slot is no longer taken for fonts the printer holds.
TEST_F(WatermarkTest, AFifthAngleTakesOverTheSlotItsFontsReplace) {
  Set<devmode::kWatermarkAngleMode>(1);
  for (int angle : {10, 20, 30, 40, 50}) {
    Set<devmode::kWatermarkAngle>(angle);
    DrawBitmapWatermark(devobj(), pdev(), dm(), 0);
    EXPECT_EQ(pdev()->bitmapFontCached, 0) << angle;
  }
  EXPECT_EQ(pdev()->bitmapFontSlot, 3);
  EXPECT_EQ(pdev()->bitmapFontCache[3].angle, 50.0f);
  Set<devmode::kWatermarkAngle>(40);
  device_->spool().Clear();
  DrawBitmapWatermark(devobj(), pdev(), dm(), 0);
  EXPECT_EQ(pdev()->bitmapFontCached, 0);
  EXPECT_NE(Spool().find("\x1b*c16388D\x1b)s68W"), std::string::npos);
  Set<devmode::kWatermarkAngle>(10);
  DrawBitmapWatermark(devobj(), pdev(), dm(), 0);
  EXPECT_EQ(pdev()->bitmapFontCached, 1);
}

// The black-box heights of the bitmap characters sent, in order.
std::vector<int> CharacterHeights(const std::string& spool) {
  std::vector<int> heights;
  for (size_t at = spool.find("\x1b(s"); at != std::string::npos;
       at = spool.find("\x1b(s", at + 1)) {
    int bytes = 0;
    if (std::sscanf(spool.c_str() + at, "\x1b(s%dW", &bytes) != 1) continue;
    const size_t data = spool.find('W', at) + 1;
    if (data + 14 > spool.size() || spool[data] != 4 || spool[data + 1] != 0) continue;
    heights.push_back(static_cast<unsigned char>(spool[data + 12]) * 256 +
                      static_cast<unsigned char>(spool[data + 13]));
  }
  return heights;
}

// A right-to-left interface prints the text reversed on every page, and the devmode keeps the
// user's text: neither a later page at another angle nor one after a drawing that stopped
// reverses it back.
TEST_F(WatermarkTest, AHebrewInterfaceReversesTheTextBeforeTheFirstWatermarkOnly) {
  struct Case {
    const char* name;
    size_t failFirstAt;  // a heap allocation of the first drawing that fails
  };
  for (const Case c :
       {Case{"a later page at another angle", 0}, Case{"after a drawing that stopped", 1}}) {
    CurrentEnvironment().system.uiLanguage = 0x040D;
    for (BitmapFontCacheEntry& entry : pdev()->bitmapFontCache) entry = {};
    pdev()->watermarkSent = 0;
    Set<devmode::kWatermarkAngleMode>(1);
    Set<devmode::kWatermarkAngle>(0);
    SetText(u"-|");
    CurrentEnvironment().heapFailAt = c.failFirstAt;
    DrawBitmapWatermark(devobj(), pdev(), dm(), 0);
    CurrentEnvironment().heapFailAt = 0;
    if (c.failFirstAt == 0) {
      const auto first = CharacterHeights(Spool());
      ASSERT_EQ(first.size(), 2u) << c.name;
      EXPECT_GT(first[0], first[1]) << c.name << ": the bar comes first";
    }
    Set<devmode::kWatermarkAngle>(1);  // fonts of their own: the characters go down again
    device_->spool().Clear();
    DrawBitmapWatermark(devobj(), pdev(), dm(), 0);
    const auto second = CharacterHeights(Spool());
    ASSERT_EQ(second.size(), 2u) << c.name;
    EXPECT_GT(second[0], second[1]) << c.name;
    EXPECT_EQ(Text(), u"-|") << c.name;
    device_->spool().Clear();
  }
}

// A drawing that stops at a glyph it cannot have still takes the shading back, and does not
// count the half-sent font as sent.
TEST_F(WatermarkTest, ABitmapDrawingThatStopsRestoresTheSolidPattern) {
  CurrentEnvironment().heapFailAt = 1;  // the first glyph's buffer
  DrawBitmapWatermark(devobj(), pdev(), dm(), 0);
  const std::string spool = Spool();
  EXPECT_TRUE(PrintedCharacters(spool).size() <= 1);
  EXPECT_EQ(spool.substr(spool.size() - kMonochromeEnd.size()), kMonochromeEnd);
  EXPECT_EQ(pdev()->watermarkSent, 0);
  EXPECT_EQ(pdev()->bitmapFontCache[0].angle, 0.0f);
  EXPECT_EQ(LiveGdiObjectCount(), 0u);
}

TEST_F(WatermarkTest, BitmapAnglesFollowTheLogicalPagesOrientation) {
  struct Case {
    const char* name;
    std::int32_t mode;
    std::int16_t pageOrientation;
    SHORT publicOrientation;
    int pages;
    float expected;
  };
  const float diagonal = 53.97262f;  // atan2(6600, 4800) in degrees
  const Case cases[] = {
      {"diagonal, one-up landscape page keeps its angle", 0, 2, 1, 1, diagonal},
      {"diagonal, four-up portrait page on landscape", 0, 1, 2, 4, -diagonal},
      {"diagonal, two-up landscape on portrait", 0, 2, 1, 2, 360.0f - diagonal},
      {"fixed, all portrait", 1, 1, 1, 1, 52.0f},
      {"fixed, landscape document on portrait sheet", 1, 2, 1, 4, 52.0f + 270.0f},
  };
  Set<devmode::kWatermarkAngle>(52);
  for (const Case& c : cases) {
    Set<devmode::kWatermarkAngleMode>(c.mode);
    SetDevmodeInt16<devmode::kSavedOrientation>(dm(), c.pageOrientation);
    pdev()->logicalPageRecords[0].pageOrientation = c.pageOrientation;
    device_->publicDevmode().dmOrientation = c.publicOrientation;
    EXPECT_NEAR(BitmapWatermarkAngle(devobj(), pdev(), dm(), c.pages, 0), c.expected, 1e-3)
        << c.name;
  }
}

}  // namespace
}  // namespace vq::test

namespace vq::test {
namespace {

// ---------------------------------------------------------------------------------------------
// The page end.

// Copies a real font with its last glyph location moved far past the glyph data.
void WriteFontWithDamagedLoca(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::vector<char> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(font.size(), 12u);
  const auto u8 = [&](size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(font.at(at)));
  };
  const auto u16 = [&](size_t at) { return u8(at) << 8 | u8(at + 1); };
  const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  size_t head = 0, loca = 0, locaLength = 0;
  for (std::uint32_t i = 0; i < u16(4); ++i) {
    const size_t entry = 12 + 16 * static_cast<size_t>(i);
    const std::string tag(font.data() + entry, 4);
    if (tag == "head") head = u32(entry + 8);
    if (tag == "loca") loca = u32(entry + 8), locaLength = u32(entry + 12);
  }
  ASSERT_NE(head, 0u);
  ASSERT_NE(loca, 0u);
  const bool longOffsets = u16(head + 50) == 1;
  const size_t entryBytes = longOffsets ? 4 : 2;
  const size_t last = loca + locaLength - entryBytes;
  for (size_t k = 0; k < entryBytes; ++k) font.at(last + k) = '\xff';
  std::ofstream out(to, std::ios::binary);
  out.write(font.data(), static_cast<std::streamsize>(font.size()));
  ASSERT_TRUE(out.good());
}

// A four-up colour sheet of a job the driver's own print processor spools: SendPage draws the
// watermark of every logical page, in the drawing the text asks for, before the form feed.
TEST_F(WatermarkTest, ThePageEndDrawsEveryLogicalPagesWatermarkBeforeTheFormFeed) {
  struct Case {
    const char* name;
    std::u16string text;
    const char* perPage;  // what each logical page's watermark holds once
    size_t fontHeaders;   // "\x1b)s": TrueType header or bitmap font header
  };
  const Case cases[] = {
      {"label", u"DRAFT", "LBDRAFT\x03;", 1},
      {"glyph bitmaps", u"\u00c9T\u00c9", "\x1b(16385X\x1b*c33E", 1},
  };
  for (const Case& c : cases) {
    pdev()->watermarkSent = 0;
    for (BitmapFontCacheEntry& entry : pdev()->bitmapFontCache) entry = {};
    Set<devmode::kColorMode>(kColorModeColour);
    Set<devmode::kPrintProcessorMode>(3);
    Set<devmode::kPagesPerSheetIndex>(3);
    pdev()->vectorEnabled = 1;
    SetText(c.text);
    Layout(4);
    // The layout is the printable part of the sheet, which the logical pages share.
    pdev()->layoutWidth = 4700;
    pdev()->layoutHeight = 6500;
    device_->spool().Clear();
    EXPECT_EQ(SendPage(device_->surface()), TRUE) << c.name;
    const std::string spool = Spool();
    EXPECT_EQ(Count(spool, c.perPage), 4u) << c.name;
    EXPECT_EQ(Count(spool, "\x1b)s"), c.fontHeaders) << c.name;
    ASSERT_FALSE(spool.empty());
    EXPECT_EQ(spool.back(), '\x0c') << c.name;
    EXPECT_LT(spool.rfind(c.perPage), spool.size() - 1) << c.name;
    EXPECT_EQ(pdev()->documentPageCount, 0) << c.name << ": the sheet's layout is used up";
  }
}

// A font that the font services open but whose glyph locations run past its glyph data cannot
// be downloaded: its watermark is drawn as glyph bitmaps, on every page, and no label ever names
// a font the printer does not hold.
TEST_F(WatermarkTest, ADamagedFontIsDrawnAsGlyphBitmapsOnEveryPage) {
  const std::string path = ::testing::TempDir() + "damaged-loca.ttf";
  WriteFontWithDamagedLoca(kSans, path);
  CurrentEnvironment().system.SetFont("Damaged", path);
  SetDevmodeText16<devmode::kWatermarkFontName, devmode::kTextUnits>(dm(), u"Damaged");
  for (int page = 1; page <= 2; ++page) {
    device_->spool().Clear();
    DrawLabelWatermark(devobj(), pdev(), dm(), 0);
    const std::string spool = Spool();
    EXPECT_EQ(LabelPart(), "") << "page " << page;
    EXPECT_EQ(PrintedCharacters(spool).size(), 5u) << "page " << page;
    EXPECT_EQ(Count(spool, "\x1b)s68W"), page == 1 ? 1u : 0u) << "page " << page;
    EXPECT_EQ(pdev()->bitmapWatermarkUsed, 1);
  }
  EXPECT_EQ(LiveGdiObjectCount(), 0u);
}

// The print processor's layout may name a page reaching across nearly all 32-bit coordinates:
// its centre is still reckoned exactly, by both drawings.
TEST_F(WatermarkTest, APageSpanningTheCoordinateRangeIsCentredWithoutOverflow) {
  struct Case {
    const char* name;
    void (*draw)(PDEVOBJ, RenderPdev*, const void*, int);
  };
  const Case cases[] = {{"label", DrawLabelWatermark}, {"glyph bitmaps", DrawBitmapWatermark}};
  for (const Case& c : cases) {
    pdev()->logicalPageRecords[0] = {1, -2000000000, -2000000000, 2000000000, 2000000000, 1};
    device_->spool().Clear();
    c.draw(devobj(), pdev(), dm(), 0);
    // The host's cursor origin of (100, 100) moves the page's left and top edges in by 100.
    EXPECT_EQ(Count(Spool(), "\x1b*p50x50Y"), 1u) << c.name;
  }
}

// A layout whose sheet and logical-page sizes lie far apart still shares the size out by
// their real difference: 80 points times (-2e9 / 2 + 4e9) / 2e9 less 0.04.
TEST_F(WatermarkTest, FarApartLayoutAndSheetSizesShareTheSizeByTheirRealDifference) {
  pdev()->layoutWidth = pdev()->layoutHeight = -2000000000;
  pdev()->sheetWidth = pdev()->sheetHeight = 2000000000;
  EXPECT_NEAR(WatermarkFontSize(pdev(), dm(), 4), 80.0f * 1.46f, 0.01f);
}

}  // namespace
}  // namespace vq::test
