/*
 * Checks how hatch and pattern brushes become an indexed pattern with a palette, and how these are
 * then written as fill and pen commands. Most brushes are realized through the engine's request
 * for a realization, as drawing would do it; the refusal tests call RealizeBrush directly to
 * control each argument. Resolution and colour mode are read from the device's devmodes, so a test
 * sets them before the brush is realized.
 */
#include "raster/BrushRealization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/vector/VectorDrawingFixture.h"
#include "vector/PatternFill.h"
#include "vector/VectorState.h"

namespace vq::test {
namespace {

using BrushRealizationTest = VectorDrawingTest;

// The engine has the driver realize the brush if it has no realization yet, and gives null when
// that fails, so callers check the pointer before reading the pattern.
RealizedBrush* Realized(BRUSHOBJ* brush) {
  return static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
}

TEST_F(BrushRealizationTest, HatchesAreDoubledFromSixHundredDpi) {
  for (const int resolution : {300, 600}) {
    device_->publicDevmode().dmYResolution = resolution;
    Brush hatch = MakeHatchBrush(HS_FDIAGONAL, 0x0000FF, 0x00FF00);
    RealizedBrush* realized = Realized(hatch);
    ASSERT_NE(realized, nullptr) << resolution;
    const int scale = resolution / 300;
    EXPECT_EQ(realized->pattern.width, 8 * scale);
    EXPECT_EQ(realized->pattern.height, 8 * scale);
    EXPECT_EQ(realized->pattern.bitsPerPixel, 1);
    ASSERT_EQ(realized->palette.count, 2u);
    const BYTE* e = realized->palette.entries;
    // A COLORREF keeps red in its low byte, so 0x0000FF comes out as 255, 0, 0. The first colour
    // given to the hatch is palette entry 0.
    EXPECT_EQ(std::vector<BYTE>(e, e + 6), (std::vector<BYTE>{255, 0, 0, 0, 255, 0}));
    // Read back, the pattern is the hatch's rows, each pixel a scale x scale block.
    const auto rows = HatchRows(HS_FDIAGONAL);
    for (int y = 0; y < 8 * scale; ++y) {
      for (int x = 0; x < 8 * scale; ++x) {
        // The leftmost pixel is the top bit of the row. At 600 dpi the scale is 2, so x = 5 reads
        // source column 2, which is bit 5.
        const std::uint32_t drawn = (rows[y / scale] >> (7 - x / scale)) & 1;
        ASSERT_EQ(PatternIndexAt(realized->pattern, x, y), drawn) << x << "," << y;
      }
    }
  }
}

// A 17 x 17 colour pattern whose first `colours` pixels differ, the rest repeating the first.
Surface ColourPattern(int colours) {
  std::vector<std::vector<BYTE>> rows(17, std::vector<BYTE>(17 * 3));
  for (int i = 0; i < 17 * 17; ++i) {
    // The 289 pixels leave room for 257 different colours, with the remaining ones repeating
    // colour 0.
    const int c = i < colours ? i : 0;
    BYTE* p = rows[i / 17].data() + (i % 17) * 3;
    p[0] = static_cast<BYTE>(c);  // blue
    // Blue alone can tell only 256 colours apart; the carry into green keeps colour 256 distinct
    // from colour 0.
    p[1] = static_cast<BYTE>(c >> 8);
    p[2] = 7;
  }
  return MakeBitmap(17, 17, BMF_24BPP, rows, false);
}

TEST_F(BrushRealizationTest, ColourPatternsOfAtMost256Colours) {
  for (const int colours : {256, 257}) {
    Brush brush = MakePatternBrush(ColourPattern(colours));
    RealizedBrush* realized = Realized(brush);
    if (colours == 257) {
      // More colours than a palette holds: every pixel reduced to three bits of red, three of
      // green and two of blue, the palette those 256 colours.
      ASSERT_NE(realized, nullptr);
      EXPECT_EQ(realized->pattern.bitsPerPixel, 8);
      ASSERT_EQ(realized->palette.count, 256u);
      // Colour 5 (red 7, blue 5) falls in the darkest cell, whose middle is (16, 16, 32).
      const std::uint32_t index = PatternIndexAt(realized->pattern, 2 * 5, 0);
      EXPECT_EQ(index, 0u);
      const BYTE* e = realized->palette.entries + index * 3;
      EXPECT_EQ(std::vector<BYTE>(e, e + 3), (std::vector<BYTE>{16, 16, 32}));
      // The brightest cell's middle.
      const BYTE* last = realized->palette.entries + 255 * 3;
      // Three bits divide a channel into cells of 32, so the last middle is 7 * 32 + 16 = 240; two
      // bits give cells of 64 and 3 * 64 + 32 = 224.
      EXPECT_EQ(std::vector<BYTE>(last, last + 3), (std::vector<BYTE>{240, 240, 224}));
      continue;
    }
    ASSERT_NE(realized, nullptr);
    EXPECT_EQ(realized->pattern.bitsPerPixel, 8);
    ASSERT_EQ(realized->palette.count, 256u);
    // Colour 5 is the sixth seen, and comes back red first.
    const BYTE* e = realized->palette.entries + 5 * 3;
    EXPECT_EQ(std::vector<BYTE>(e, e + 3), (std::vector<BYTE>{7, 0, 5}));
    EXPECT_EQ(PatternIndexAt(realized->pattern, 2 * 5, 0), 5u);  // doubled at 600 dpi
  }
}

TEST_F(BrushRealizationTest, MonochromeJobsAndMissingArgumentsAreNotRealizedHere) {
  Brush hatch = MakeHatchBrush(HS_CROSS, 0, 0xFFFFFF);
  BrushInfo info{};
  // Fetches the brush's own pattern surface, which a direct call has to pass itself.
  ASSERT_TRUE(LookupBrush(hatch, &info));
  Xlate xlate = MakeIdentityXlate();
  SetLastError(0);
  EXPECT_FALSE(RealizeBrush(hatch, surface(), nullptr, nullptr, xlate, HS_CROSS));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Set only now, so that the missing pattern above is refused in a colour job. In a monochrome
  // job the call goes on to the host's DrvRealizeBrush, which the trace confirms.
  SetDevmodeInt32<devmode::kColorMode>(device_->privateDevmode().data(), kColorModeMonochrome);
  EXPECT_TRUE(RealizeBrush(hatch, surface(), info.pattern, nullptr, xlate, HS_CROSS));
  EXPECT_TRUE(Traced("host DrvRealizeBrush"));
}

// A pattern surface whose fields promise more than its memory holds is not read.
TEST_F(BrushRealizationTest, PatternSurfacesThatDoNotHoldTogetherAreRefused) {
  Brush hatch = MakeHatchBrush(HS_CROSS, 0, 0xFFFFFF);
  BrushInfo info{};
  ASSERT_TRUE(LookupBrush(hatch, &info));
  Xlate xlate = MakeXlate(BMF_1BPP, {0x000000, 0xFFFFFF});
  struct Case {
    const char* name;
    void (*lie)(SURFOBJ&);
    bool realized;
  };
  // The unaltered surface comes first to show that the other cases fail because of their one
  // changed field and not because of the remaining arguments.
  const Case cases[] = {
      {"as it is", [](SURFOBJ&) {}, true},
      {"memory for half the rows", [](SURFOBJ& s) { s.cjBits /= 2; }, false},
      {"taller than the memory", [](SURFOBJ& s) { s.sizlBitmap.cy += 1; }, false},
      {"no scan line", [](SURFOBJ& s) { s.pvScan0 = nullptr; }, false},
      {"no columns", [](SURFOBJ& s) { s.sizlBitmap.cx = 0; }, false},
  };
  for (const Case& c : cases) {
    // Works on a copy, so a changed field reaches neither the next case nor the brush's own
    // surface.
    SURFOBJ pattern = *info.pattern;
    c.lie(pattern);
    EXPECT_EQ(RealizeBrush(hatch, surface(), &pattern, nullptr, xlate, HS_CROSS) != FALSE,
              c.realized)
        << c.name;
  }
}

TEST_F(BrushRealizationTest, PatternDownloads) {
  // Each row takes four bytes but uses only its top two bits: 0x80 gives 1, 0 and 0x40 gives 0, 1.
  // These become the last four numbers of the RF command, after the index, width and height.
  BYTE pixels[8] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};  // 1, 0 / 0, 1
  const BitmapView pattern{pixels, pixels, 8, 2, 2, 4, 1, 1, 0};
  EXPECT_EQ(Written([&] { EXPECT_TRUE(DefineRasterFill(devobj(), &pattern, nullptr, 3)); }),
            "RF3,2,2,1,0,0,1;");
  BYTE entries[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const PatternPalette palette{24, 3, entries};
  EXPECT_EQ(Written([&] { EXPECT_TRUE(DefinePatternPens(devobj(), &palette)); }),
            "PC0,1,2,3;PC1,4,5,6;PC2,7,8,9;");
  // With a pen count of 8 recorded, an NP command precedes the same three pen colours; the call
  // before wrote none.
  pdev()->vectorStateCaches.currentPenCount = 8;
  EXPECT_EQ(Written([&] { DefinePatternPens(devobj(), &palette); }),
            "NP12;PC0,1,2,3;PC1,4,5,6;PC2,7,8,9;");
  // Same entries, but declared as 16 bits each: only the format differs from the palette accepted
  // above, and it is refused.
  const PatternPalette narrow{16, 3, entries};
  EXPECT_FALSE(DefinePatternPens(devobj(), &narrow));
}

}  // namespace
}  // namespace vq::test
