// Engine palettes: what each mode keeps, the life cycle and bad handles.
#include "ddi/engine.h"

#include <gtest/gtest.h>

#include "win32/errors.h"

namespace {

// Creates palettes through EngCreatePalette, reads them back with vq::LookupPalette and deletes
// them again. The fixture notes the number of live palettes before a test and compares it
// afterwards, so a test that leaves a palette undeleted fails in TearDown. Refused calls are told
// apart by the last error, which is set to 0 beforehand so that an old code cannot pass for a new
// one.
class PaletteTest : public testing::Test {
 protected:
  void SetUp() override { liveAtStart_ = vq::LivePaletteCount(); }
  void TearDown() override { EXPECT_EQ(vq::LivePaletteCount(), liveAtStart_); }

 private:
  size_t liveAtStart_ = 0;
};

TEST_F(PaletteTest, IndexedPaletteOwnsACopyOfItsColours) {
  ULONG colours[3] = {0x000000, 0xFF0000, 0x00FF00};
  HPALETTE palette = EngCreatePalette(PAL_INDEXED, 3, colours, 0, 0, 0);
  ASSERT_NE(palette, nullptr);
  colours[1] = 0x123456;  // the caller's array is its own again

  const vq::PaletteInfo* info = vq::LookupPalette(palette);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->mode, PAL_INDEXED);
  ASSERT_EQ(info->colourCount, 3u);
  EXPECT_EQ(info->colours[0], 0x000000u);
  EXPECT_EQ(info->colours[1], 0xFF0000u);
  EXPECT_EQ(info->colours[2], 0x00FF00u);
  EXPECT_TRUE(EngDeletePalette(palette));

  HPALETTE blank = EngCreatePalette(PAL_INDEXED, 2, nullptr, 0, 0, 0);
  ASSERT_NE(blank, nullptr);
  // Looked up afresh, since info still points at the entry of the palette just deleted.
  info = vq::LookupPalette(blank);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->colourCount, 2u);
  // A count without an array still gives two entries. The OR is 0 only if neither entry has a bit
  // set.
  EXPECT_EQ(info->colours[0] | info->colours[1], 0u);
  EXPECT_TRUE(EngDeletePalette(blank));
}

TEST_F(PaletteTest, BitfieldsKeepTheMasksAndRgbNeedsNothing) {
  HPALETTE fields = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  ASSERT_NE(fields, nullptr);
  ASSERT_NE(rgb, nullptr);
  ASSERT_NE(bgr, nullptr);
  // Both palettes are made from the same empty arguments apart from the mode, yet each must get a
  // handle of its own.
  EXPECT_NE(rgb, bgr);
  const vq::PaletteInfo* info = vq::LookupPalette(fields);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->redMask, 0xF800u);
  EXPECT_EQ(info->greenMask, 0x07E0u);
  EXPECT_EQ(info->blueMask, 0x001Fu);
  EXPECT_EQ(vq::LookupPalette(rgb)->mode, PAL_RGB);
  EXPECT_EQ(vq::LookupPalette(bgr)->mode, PAL_BGR);
  for (HPALETTE palette : {fields, rgb, bgr}) EXPECT_TRUE(EngDeletePalette(palette));
}

TEST_F(PaletteTest, UnknownModeIsRefused) {
  for (ULONG mode : {0u, 3u, 0x10u, 0xFFFFFFFFu}) {
    SetLastError(0);
    EXPECT_EQ(EngCreatePalette(mode, 0, nullptr, 0, 0, 0), nullptr) << mode;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST_F(PaletteTest, DeletedAndForeignHandlesAreRefused) {
  const size_t before = vq::LivePaletteCount();
  HPALETTE palette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(vq::LivePaletteCount(), before + 1);
  EXPECT_TRUE(EngDeletePalette(palette));
  EXPECT_EQ(vq::LivePaletteCount(), before);
  EXPECT_EQ(vq::LookupPalette(palette), nullptr);

  // The address of a local gives a handle that is not null but was never handed out by
  // EngCreatePalette.
  int notAPalette = 0;
  for (HPALETTE bad :
       {palette, static_cast<HPALETTE>(nullptr), static_cast<HPALETTE>(&notAPalette)}) {
    SetLastError(0);
    EXPECT_FALSE(EngDeletePalette(bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }

  // A stale handle never comes to name a newer palette.
  HPALETTE newer = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  EXPECT_NE(newer, palette);
  EXPECT_FALSE(EngDeletePalette(palette));
  EXPECT_TRUE(EngDeletePalette(newer));
}

}  // namespace
