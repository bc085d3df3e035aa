/*
 * Checks how palettes and foreground colours reach the spool as escape sequences, and how pixel
 * rows are converted into the bytes sent. The fixture enables a device, takes one colour state
 * from it and clears the spool, so the expected strings hold only what a test itself caused. Tests
 * that load a palette call Describe first, because it prepares the state and the bit depth
 * LoadRasterPalette is given. The row conversion test needs no device and works on plain byte
 * buffers.
 */
#include "raster/RasterColourTranslation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddi/builders.h"
#include "plugin/PluginFixture.h"
#include "spool.h"
#include "vector/ImageSender.h"

namespace vq::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class RasterColourTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    state_ = ResetRasterColours(devobj());
    ASSERT_NE(state_, nullptr);
    device_->spool().Clear();
  }
  void Describe(ULONG format) {
    ASSERT_TRUE(DescribeRasterFormat(format, state_, &bits_, nullptr));
  }

  RasterColourState* state_ = nullptr;
  std::int32_t bits_ = 0;
};

TEST_F(RasterColourTest, OneBitImageWithoutTableIsWhiteAndTheBrush) {
  Describe(BMF_1BPP);
  Brush red = MakeSolidBrush(0x0000FF);
  EXPECT_TRUE(LoadRasterPalette(devobj(), nullptr, state_, bits_, red));
  // Entry 0 is white and entry 1 the brush. The brush colour keeps red in its low byte, so
  // 0x0000FF is sent as 255, 0, 0.
  EXPECT_EQ(Spool(), "\x1b*v255a255b255c0I\x1b*v255a0b0c1I");
  EXPECT_EQ(state_->paletteCount, 2u);
}

// A table programs as many entries as it has, never more than the depth can index.
TEST_F(RasterColourTest, TablesProgramWhatTheDepthIndexes) {
  struct Case {
    ULONG format;
    size_t tableSize;
    size_t programmed;
  };
  // All entries share one colour, so counting its sequence gives the number programmed: 0x00102030
  // is 48, 32, 16 from the low byte up. 200 entries fit 8 bits, while 256 are cut to 2 and 16.
  for (const Case c : {Case{BMF_8BPP, 200, 200}, Case{BMF_1BPP, 256, 2}, Case{BMF_4BPP, 256, 16}}) {
    device_->spool().Clear();
    Describe(c.format);
    Xlate xlate = MakeXlate(BMF_8BPP, std::vector<ULONG>(c.tableSize, 0x00102030));
    xlate->cEntries = static_cast<ULONG>(c.tableSize);
    EXPECT_TRUE(LoadRasterPalette(devobj(), xlate, state_, bits_, nullptr));
    EXPECT_EQ(Count(Spool(), "\x1b*v48a32b16c"), c.programmed) << c.tableSize;
    EXPECT_EQ(state_->paletteCount, c.programmed);
  }
  Describe(BMF_24BPP);
  EXPECT_FALSE(LoadRasterPalette(devobj(), nullptr, state_, 24, nullptr));
  EXPECT_FALSE(LoadRasterPalette(devobj(), nullptr, nullptr, 8, nullptr));
}

TEST_F(RasterColourTest, ForegroundIsSentOnlyWhenItChanges) {
  Describe(BMF_24BPP);
  SetRasterForeground(devobj(), state_, 0x0000FF);
  // Red goes into entry 1, that entry is selected, and black is then written back to it.
  EXPECT_EQ(Spool(), "\x1b*v255a255b255c0I\x1b*v0a0b0c1I\x1b*v255a0b0c1I\x1b*v0t1S\x1b*v0a0b0c1I");
  device_->spool().Clear();
  SetRasterForeground(devobj(), state_, 0x0000FF);
  EXPECT_EQ(Spool(), "");
}

TEST_F(RasterColourTest, TextAsBlackTurnsEveryColourButWhiteBlack) {
  job_.description.features["TextAsBlack"] = "true";
  Describe(BMF_24BPP);
  Brush green = MakeSolidBrush(0x00FF00);
  Brush white = MakeSolidBrush(0xFFFFFF);
  EXPECT_TRUE(SetBrushForeground(devobj(), green, nullptr));
  EXPECT_EQ(pdev()->currentColourSetting, 0);
  EXPECT_TRUE(SetBrushForeground(devobj(), white, nullptr));
  EXPECT_EQ(pdev()->currentColourSetting, 0xFFFFFF);
}

TEST(ConvertRowColoursTest, RowsBecomeRedGreenBlue) {
  Bytes wide(300 * 3);
  // Only the first channel carries the position, wrapping after 255.
  for (int x = 0; x < 300; ++x) wide[3 * x] = static_cast<std::uint8_t>(x);
  Bytes out(100 * 3, 0xEE);
  ConvertRowColours(wide.data(), out.data(), nullptr, kTranslationNone, 24, 24, 300, 300, 100);
  // 300 pixels shrink to 100, so pixel k comes from source pixel 3k: pixel 99 reads 297, stored as
  // 41.
  for (int k = 0; k < 100; ++k) EXPECT_EQ(out[3 * k], static_cast<std::uint8_t>(3 * k)) << k;

  Xlate swap = MakeXlate(BMF_24BPP, {});
  const Bytes pixel32 = {1, 2, 3, 4};
  Bytes rgb(3);
  ConvertRowColours(pixel32.data(), rgb.data(), swap, ClassifyTranslation(swap, 32), 32, 24, 1, 1,
                    1);
  EXPECT_EQ(rgb, (Bytes{3, 2, 1}));
  // 5-5-5 without a translation: full fields stay full.
  const Bytes pixel16 = {0x1F, 0x7C};  // low field 31, high field 31, middle 0
  ConvertRowColours(pixel16.data(), rgb.data(), nullptr, kTranslationNone, 16, 24, 1, 1, 1);
  EXPECT_EQ(rgb, (Bytes{255, 0, 255}));
  Bytes grey(1);
  const Bytes white = {255, 255, 255};
  ConvertRowColours(white.data(), grey.data(), nullptr, kTranslationNone, 24, 8, 1, 1, 1);
  // Full white must come out as 255 exactly, with no unit lost to rounding in the grey sum.
  EXPECT_EQ(grey[0], 255);
}

}  // namespace
}  // namespace vq::test
