// Engine brushes: hatch patterns bit for bit, realization through the driver's hook (asked
// once, cached, memory owned by the brush) and solid brushes that need none.
#include <cstring>

#include "ddi/builders.h"
#include "ddi/driverfns.h"
#include "engine_fixture.h"
#include "unidrv/printoem.h"

namespace {

// A driver whose DrvRealizeBrush records what it was given and keeps one byte of the pattern.
struct FakeDriver {
  int calls = 0;
  // What the hook returns, whether or not it allocated memory before.
  BOOL answer = TRUE;
  bool allocate = true;
  SURFOBJ* target = nullptr;
  SURFOBJ* pattern = nullptr;
  // Starts as a pointer that is not null, so a null mask found later must have come from the
  // engine's call.
  SURFOBJ* mask = reinterpret_cast<SURFOBJ*>(1);
  ULONG hatch = 0;
  // Stays empty when the translation has no colour table.
  std::vector<ULONG> table;
  ULONG translatedPixel = 0;
};
// The hook is a plain function without a context argument, so it finds the current test's record
// through this pointer. It is set only between SetUp and TearDown.
FakeDriver* driver = nullptr;

BOOL FakeRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                      XLATEOBJ* pxlo, ULONG iHatch) {
  ++driver->calls;
  driver->target = psoTarget;
  driver->pattern = psoPattern;
  driver->mask = psoMask;
  driver->hatch = iHatch;
  if (ULONG* table = XLATEOBJ_piVector(pxlo)) driver->table.assign(table, table + pxlo->cEntries);
  // A probe with three different bytes: a translation that swaps red and blue turns it into
  // 0x00332211.
  driver->translatedPixel = XLATEOBJ_iXlate(pxlo, 0x00112233);
  if (driver->allocate) {
    // The memory belongs to the brush, so the hook never frees it.
    auto* block = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, 16));
    if (block == nullptr) return FALSE;
    // Keeps the first byte of the first scan line, which lets a test see that the pattern's bits
    // were readable during the call.
    block[0] = *static_cast<BYTE*>(psoPattern->pvScan0);
  }
  return driver->answer;
}

class BrushTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, and TearDown undoes the steps in reverse order.
    EngineTest::SetUp();
    driver = &fake;
    hooks[0] = {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&FakeRealizeBrush)};
    // The device surface is only an address to recognise: the hook must receive it as its target.
    vq::RegisterDriverHooks(hooks, 1, &device);
  }
  void TearDown() override {
    driver = nullptr;
    EngineTest::TearDown();
  }

  FakeDriver fake;
  DRVFN hooks[1]{};
  SURFOBJ device{};
};

TEST_F(BrushTest, HatchPatternsBitForBit) {
  // A cleared bit is the hatch line and a set bit the background, with the leftmost pixel in the
  // highest bit. 0xF7 is 11110111, so the vertical line is the fifth pixel of each row; the
  // horizontal one is the fifth row, all zero.
  const struct {
    ULONG style;
    std::array<BYTE, 8> rows;
  } cases[] = {
      {HS_HORIZONTAL, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF}},
      {HS_VERTICAL, {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7}},
      {HS_FDIAGONAL, {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE}},
      {HS_BDIAGONAL, {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F}},
      {HS_CROSS, {0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7}},
      {HS_DIAGCROSS, {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(vq::HatchRows(c.style), c.rows);
    vq::Brush brush = vq::MakeHatchBrush(c.style, 0x0000FF, 0xFFFFFF);
    ASSERT_TRUE(brush);
    // All ones marks a brush that has no single solid colour.
    EXPECT_EQ(brush->iSolidColor, 0xFFFFFFFFu);
    EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(brush), 0xFFFFFFFFu);
    vq::BrushInfo info{};
    ASSERT_TRUE(vq::LookupBrush(brush, &info));
    const SURFOBJ* pattern = info.pattern;
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->iBitmapFormat, BMF_1BPP);
    EXPECT_EQ(pattern->sizlBitmap.cx, 8);
    EXPECT_EQ(pattern->sizlBitmap.cy, 8);
    for (int y = 0; y < 8; ++y) {
      // Rows are lDelta bytes apart, not one, because scan lines are padded.
      EXPECT_EQ(static_cast<const BYTE*>(pattern->pvScan0)[y * pattern->lDelta], c.rows[y]) << y;
    }
  }
  // HS_DDI_MAX is the first value past the hatch styles, so no brush is made.
  EXPECT_FALSE(vq::MakeHatchBrush(HS_DDI_MAX, 0, 0));
}

TEST_F(BrushTest, HatchIsRealizedOnceAndCached) {
  vq::Brush brush = vq::MakeHatchBrush(HS_CROSS, 0x0000FF, 0x00FF00);
  ASSERT_EQ(brush->pvRbrush, nullptr);  // realized on demand only
  EXPECT_EQ(fake.calls, 0);
  void* first = BRUSHOBJ_pvGetRbrush(brush);
  ASSERT_NE(first, nullptr);
  // The second request returns the same block without calling the driver, as the count below
  // confirms.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), first);
  EXPECT_EQ(brush->pvRbrush, first);
  EXPECT_EQ(fake.calls, 1);
  EXPECT_EQ(trace, (std::vector<std::string>{"RealizeBrush result 1"}));

  EXPECT_EQ(fake.target, &device);
  EXPECT_EQ(fake.mask, nullptr);
  EXPECT_EQ(fake.hatch, HS_CROSS);
  EXPECT_EQ(fake.table, (std::vector<ULONG>{0x0000FF, 0x00FF00}));  // foreground, background
  EXPECT_EQ(static_cast<BYTE*>(first)[0], 0xF7);                    // the pattern's top row
}

TEST_F(BrushTest, PatternBrushIsRealizedWithItsBitmapsTranslation) {
  // A 2 x 1 24-bit pattern: blue in the low byte of each pixel.
  vq::Surface bitmap =
      vq::MakeBitmap(2, 1, BMF_24BPP, {{0x33, 0x22, 0x11, 0x00, 0x00, 0xFF}}, true);
  ASSERT_TRUE(bitmap);
  // The brush takes over the bitmap, so the pattern is still there when it is realized later.
  vq::Brush brush = vq::MakePatternBrush(std::move(bitmap));
  ASSERT_TRUE(brush);
  EXPECT_EQ(brush->iSolidColor, 0xFFFFFFFFu);
  ASSERT_NE(BRUSHOBJ_pvGetRbrush(brush), nullptr);
  // The value past the hatch styles tells the driver that the pattern is a bitmap and not a hatch.
  EXPECT_EQ(fake.hatch, HS_DDI_MAX);
  ASSERT_NE(fake.pattern, nullptr);
  EXPECT_EQ(fake.pattern->iBitmapFormat, BMF_24BPP);
  EXPECT_TRUE(fake.table.empty());
  EXPECT_EQ(fake.translatedPixel, 0x00332211u);  // red and blue swapped for PAL_RGB
}

TEST_F(BrushTest, RefusedOrImpossibleRealizationsGiveNothing) {
  const struct {
    const char* name;
    BOOL answer;
    bool allocate;
  } cases[] = {{"driver refuses after allocating", FALSE, true},
               {"driver accepts without memory", TRUE, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the contents only; the object stays where it is, so the global pointer still leads
    // to it.
    fake = FakeDriver{};
    fake.answer = c.answer;
    fake.allocate = c.allocate;
    trace.clear();
    vq::Brush brush = vq::MakeHatchBrush(HS_VERTICAL, 0, 0xFFFFFF);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), nullptr);
    // Asked twice on purpose: a failed realization is remembered too, and the driver is not called
    // again.
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), nullptr);
    EXPECT_EQ(fake.calls, 1);  // the driver's answer stands
    EXPECT_EQ(trace, (std::vector<std::string>{"RealizeBrush result " + std::to_string(c.answer)}));
  }

  // A solid brush is never realized; without the hook nothing is.
  fake = FakeDriver{};
  vq::Brush solid = vq::MakeSolidBrush(0x123456);
  EXPECT_EQ(solid->iSolidColor, 0x123456u);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(solid), 0x123456u);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid), nullptr);
  // Removes the hook, so the hatch brush made next has no driver to realize it.
  vq::RegisterDriverHooks(nullptr, 0, nullptr);
  vq::Brush hatch = vq::MakeHatchBrush(HS_VERTICAL, 0, 0xFFFFFF);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(hatch), nullptr);
  EXPECT_EQ(fake.calls, 0);

  // Memory only for the engine's brushes, and within reason.
  BRUSHOBJ foreign{};
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(&foreign, 16), nullptr);
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(hatch, 0), nullptr);
  // The largest ULONG is refused rather than attempted.
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(hatch, 0xFFFFFFFF), nullptr);
  // A modest request succeeds even outside a realization, which shows that the refusals above were
  // about size and brush.
  auto* block = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(hatch, 8));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "\0\0\0\0\0\0\0\0", 8), 0);  // zero-filled
}

}  // namespace
