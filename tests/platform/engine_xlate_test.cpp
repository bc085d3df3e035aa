// Engine colour translation and transforms: tables and pixel formats to the device palette,
// matrices and their application, and the reference table an escape record resolves through.
#include "ddi/builders.h"
#include "engine_fixture.h"

namespace {

// The tests make translation and transform objects through the vq factories, query them with the
// engine's own calls, and compare the answers with hand-worked values. A translation runs from a
// source pixel format to the device palette, so the palette is set before MakeXlate is called. The
// factories return owners that convert to the raw object pointers the engine takes. The case
// tables hold only those raw pointers, so the owners have to stay alive until the loops are done.
class XlateTest : public EngineTest {};

TEST_F(XlateTest, SourcesTranslateToTheDevicePalette) {
  vq::Xlate indexed = vq::MakeXlate(BMF_4BPP, {0x000000, 0x0000FF, 0xFFFFFF});
  ASSERT_TRUE(indexed);
  EXPECT_EQ(indexed->flXlate, XO_TABLE);
  EXPECT_EQ(indexed->iSrcType, PAL_INDEXED);
  EXPECT_EQ(indexed->iDstType, PAL_RGB);
  ASSERT_EQ(indexed->cEntries, 3u);
  EXPECT_EQ(XLATEOBJ_piVector(indexed), indexed->pulXlate);
  EXPECT_EQ(indexed->pulXlate[1], 0x0000FFu);

  vq::Xlate mono = vq::MakeXlate(BMF_1BPP, {});  // no palette: black and white
  vq::Xlate rgb16 = vq::MakeXlate(BMF_16BPP, {});
  vq::Xlate bgr24 = vq::MakeXlate(BMF_24BPP, {});
  vq::Xlate bgr32 = vq::MakeXlate(BMF_32BPP, {});
  vq::Xlate identity = vq::MakeIdentityXlate();
  EXPECT_EQ(XLATEOBJ_piVector(bgr24), nullptr);
  EXPECT_EQ(bgr24->cEntries, 0u);
  EXPECT_EQ(identity->flXlate, XO_TRIVIAL);
  EXPECT_FALSE(vq::MakeXlate(7, {}));

  // PAL_RGB keeps red in the low byte, so the 5-bit red field 0x7C00 becomes 0x0000FF. In 0x4210
  // each field is 16, and refilling the low bits from the top ones gives 16*8 + 16/4 = 132, or
  // 0x84; a plain shift would stop at 0x80.
  const struct {
    XLATEOBJ* xlate;
    ULONG in;
    ULONG out;
  } cases[] = {
      {indexed, 2, 0xFFFFFF},
      {indexed, 3, 0},  // beyond the table
      {mono, 0, 0},
      {mono, 1, 0xFFFFFF},
      {rgb16, 0x7C00, 0x0000FF},
      {rgb16, 0x03E0, 0x00FF00},
      {rgb16, 0x001F, 0xFF0000},
      {rgb16, 0x4210, 0x848484},
      // A 24- or 32-bit DIB to PAL_RGB swaps red and blue, as the raster code probes it.
      {bgr24, 0xFF, 0xFF0000},
      {bgr24, 0xFF00, 0xFF00},
      {bgr24, 0xFF0000, 0xFF},
      {bgr24, 0xFF000000, 0},
      {bgr32, 0x12345678, 0x785634},
      {identity, 0x12345678, 0x12345678},
      {nullptr, 0xABCDEF, 0xABCDEF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XLATEOBJ_iXlate(c.xlate, c.in), c.out) << std::hex << c.in;
  }
}

TEST_F(XlateTest, OtherDevicePalettesGetTheirOwnForm) {
  ULONG greys[3] = {0x000000, 0x808080, 0xFFFFFF};
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 3, greys, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  HPALETTE fields = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  // An indexed device gets the index of the nearest entry: 0x7F is 1 away from 0x80, hence entry
  // 1, and 0xF0 is 15 from 0xFF but 112 from 0x80, hence entry 2. With bit fields, full red fills
  // the mask 0xF800.
  const struct {
    HPALETTE device;
    ULONG pixel;  // a 24-bit pixel, blue in the low byte
    ULONG out;
  } cases[] = {
      {bgr, 0x112233, 0x112233},  {indexed, 0x7F7F7F, 1},     {indexed, 0xF0F0F0, 2},
      {fields, 0xFF0000, 0xF800}, {fields, 0x0000FF, 0x001F},
  };
  for (const auto& c : cases) {
    vq::SetDevicePalette(c.device);
    vq::Xlate xlate = vq::MakeXlate(BMF_24BPP, {});
    EXPECT_EQ(XLATEOBJ_iXlate(xlate, c.pixel), c.out) << std::hex << c.pixel;
  }
  // The palette is detached first, so that the device is not left naming a handle that the next
  // line deletes.
  vq::SetDevicePalette(nullptr);
  for (HPALETTE palette : {indexed, bgr, fields}) EngDeletePalette(palette);
}

TEST_F(XlateTest, TransformsApplyInEveryMode) {
  vq::Transform scale = vq::MakeTransform({2, 0, 0, 3, 10, 20});
  vq::Transform rotate = vq::MakeTransform({0, 1, -1, 0, 0, 0});
  vq::Transform singular = vq::MakeTransform({1, 2, 2, 4, 0, 0});
  vq::Transform offset = vq::MakeTransform({1, 0, 0, 1, 5, 0});
  vq::Transform identity = vq::MakeTransform({1, 0, 0, 1, 0, 0});

  XFORML m{};
  EXPECT_EQ(XFORMOBJ_iGetXform(scale, &m), GX_SCALE);
  EXPECT_EQ(m.eM22, 3.0f);
  EXPECT_EQ(m.eDy, 20.0f);
  EXPECT_EQ(XFORMOBJ_iGetXform(rotate, nullptr), GX_GENERAL);
  EXPECT_EQ(XFORMOBJ_iGetXform(offset, nullptr), GX_OFFSET);
  EXPECT_EQ(XFORMOBJ_iGetXform(identity, nullptr), GX_IDENTITY);
  // Zeroed by hand instead of made by MakeTransform, so there is no matrix behind it and the calls
  // must answer with an error.
  XFORMOBJ foreign{};
  EXPECT_EQ(XFORMOBJ_iGetXform(&foreign, &m), DDI_ERROR);
  EXPECT_EQ(XFORMOBJ_iGetXform(nullptr, &m), DDI_ERROR);

  // Scale sends (1, 1) to 2*1 + 10 = 12 and 3*1 + 20 = 23; the FX modes count in sixteenths, so
  // these become 192 and 368. The singular matrix has determinant 1*4 - 2*2 = 0 and therefore no
  // inverse.
  const struct {
    XFORMOBJ* transform;
    ULONG mode;
    POINTL in;
    BOOL ok;
    POINTL out;
  } cases[] = {
      {scale, XF_LTOL, {1, 1}, TRUE, {12, 23}},
      {scale, XF_LTOFX, {1, 1}, TRUE, {192, 368}},
      {scale, XF_INV_LTOL, {12, 23}, TRUE, {1, 1}},
      {scale, XF_INV_FXTOL, {192, 368}, TRUE, {1, 1}},
      {rotate, XF_LTOL, {3, 4}, TRUE, {-4, 3}},  // x' = m11 x + m21 y, y' = m12 x + m22 y
      {singular, XF_INV_LTOL, {1, 1}, FALSE, {}},
      {scale, XF_LTOL, {0x7FFFFFFF, 0}, FALSE, {}},  // beyond 32 bits
      {scale, 4, {1, 1}, FALSE, {}},
      {&foreign, XF_LTOL, {1, 1}, FALSE, {}},
  };
  for (const auto& c : cases) {
    POINTL points[2] = {c.in, {0, 0}};
    POINTL out[2]{};
    EXPECT_EQ(XFORMOBJ_bApplyXform(c.transform, c.mode, 2, points, out), c.ok) << c.mode;
    if (c.ok) {
      EXPECT_EQ(out[0].x, c.out.x);
      EXPECT_EQ(out[0].y, c.out.y);
    }
  }
}

TEST_F(XlateTest, TransformReferencesResolveOnlyWhileTheTransformLives) {
  vq::Transform first = vq::MakeTransform({1, 0, 0, 1, 0, 0});
  vq::Transform second = vq::MakeTransform({2, 0, 0, 2, 0, 0});
  const ULONG a = vq::TransformReference(first), b = vq::TransformReference(second);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(vq::ResolveTransformReference(a), first.get());
  EXPECT_EQ(vq::ResolveTransformReference(b), second.get());
  for (ULONG unknown : {0u, b + 1000, 0xFFFFFFFFu}) {
    EXPECT_EQ(vq::ResolveTransformReference(unknown), nullptr) << unknown;
  }
  // The number in a outlives the transform it named, so the lookup has to notice the loss and give
  // null, not a dangling pointer.
  first.reset();
  EXPECT_EQ(vq::ResolveTransformReference(a), nullptr);
  vq::Transform third = vq::MakeTransform({1, 0, 0, 1, 0, 0});
  EXPECT_NE(vq::TransformReference(third), a);  // never reused
}

}  // namespace
