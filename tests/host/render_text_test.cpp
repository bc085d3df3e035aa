// Text on the host's surface: the glyphs the font services give, at their places on the
// baseline, with the opaque and extra rectangles, under the clip.
#include <gtest/gtest.h>

#include <optional>

#include "gdi/textobjects.h"
#include "render/Drawing.h"
#include "render_fixture.h"

namespace vq::host::render {
namespace {

using testing::At;
using testing::MakeSurface;

// Where the string's glyphs put ink, as the font services' bitmaps say: 0xRRGGBB or white.
std::vector<bool> GlyphInk(STROBJ* text, FONTOBJ* font, LONG width, LONG height) {
  // Row-major, one flag per pixel: (px, py) is at py * width + px. Ink outside the surface is
  // dropped below, so a string wholly off the page leaves every flag false.
  std::vector<bool> ink(static_cast<size_t>(width) * height, false);
  // The enumeration position lives in the string object, and TextOut has been given the same
  // object before this runs, so start again from the first glyph.
  STROBJ_vEnumStart(text);
  for (bool more = true; more;) {
    ULONG count = 0;
    GLYPHPOS* glyphs = nullptr;
    more = STROBJ_bEnum(text, &count, &glyphs) != FALSE;
    for (ULONG g = 0; g < count; ++g) {
      PVOID data = nullptr;
      EXPECT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &glyphs[g].hg, &data), 1u);
      const GLYPHBITS* bits = static_cast<GLYPHDATA*>(data)->gdf.pgb;
      // Rows of a glyph bitmap are padded to whole bytes: a glyph 10 pixels wide takes 2 bytes a
      // row.
      const LONG stride = (bits->sizlBitmap.cx + 7) / 8;
      for (LONG y = 0; y < bits->sizlBitmap.cy; ++y) {
        for (LONG x = 0; x < bits->sizlBitmap.cx; ++x) {
          // The leftmost pixel is the high bit: x = 10 is bit 5 of the row's second byte.
          if (((bits->aj[y * stride + x / 8] >> (7 - x % 8)) & 1) == 0) continue;
          const LONG px = glyphs[g].ptl.x + bits->ptlOrigin.x + x;
          const LONG py = glyphs[g].ptl.y + bits->ptlOrigin.y + y;
          if (px >= 0 && px < width && py >= 0 && py < height) ink[py * width + px] = true;
        }
      }
    }
  }
  return ink;
}

// Draws each case with TextOut, then works out every pixel's expected colour from GlyphInk and the
// case's rectangles, and compares the two.
TEST(RenderText, GlyphsRectanglesAndClip) {
  constexpr LONG kWidth = 160, kHeight = 60;
  // An unset opaque or extra rectangle reaches TextOut as a null pointer.
  struct Case {
    const char* name;
    POINTL origin;
    std::optional<RECTL> clip;
    std::optional<RECTL> opaque;  // in grey 0x808080
    std::optional<RECTL> extra;   // an underline in the foreground
  };
  const std::vector<Case> cases = {
      {"plain", {10, 40}, {}, {}, {}},
      {"opaque box and underline", {10, 40}, {}, RECTL{5, 5, 150, 50}, RECTL{10, 44, 120, 46}},
      {"clipped to the left half", {10, 40}, RECTL{0, 0, 40, kHeight}, {}, {}},
      {"partly off the page", {-20, 10}, {}, {}, {}},
      {"far off the page", {2000000000, 40}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vq::TextPlacement placement;
    placement.origin = c.origin;
    auto text = vq::TextObjects::Make(std::string_view("Wig"), {"DejaVu Sans", 36}, placement);
    ASSERT_NE(text, nullptr);
    auto s = MakeSurface(kWidth, kHeight, true);
    vq::Brush black = vq::MakeSolidBrush(0);
    vq::Brush grey = vq::MakeSolidBrush(0x808080);
    vq::Clip clip = c.clip ? vq::MakeRectClip(*c.clip) : vq::Clip();
    // The list of extra rectangles has no count; an empty rectangle ends it.
    RECTL extra[2] = {c.extra.value_or(RECTL{0, 0, 0, 0}), {0, 0, 0, 0}};
    RECTL opaque = c.opaque.value_or(RECTL{});
    ASSERT_TRUE(TextOut(*s, text->strobj(), text->fontobj(), clip.get(), c.extra ? extra : nullptr,
                        c.opaque ? &opaque : nullptr, black,
                        c.opaque ? static_cast<BRUSHOBJ*>(grey) : nullptr, nullptr, 0x0D0D));
    const std::vector<bool> ink = GlyphInk(text->strobj(), text->fontobj(), kWidth, kHeight);
    // Right and bottom edges are exclusive: the underline {10, 44, 120, 46} covers rows 44 and 45.
    // An unset rectangle contains nothing.
    const auto inside = [](const std::optional<RECTL>& r, LONG x, LONG y) {
      return r && x >= r->left && x < r->right && y >= r->top && y < r->bottom;
    };
    // Counted over the page, so a bad case gives one failure rather than thousands.
    int mismatches = 0, inked = 0;
    for (LONG y = 0; y < kHeight; ++y) {
      for (LONG x = 0; x < kWidth; ++x) {
        const bool clipped = c.clip && !inside(c.clip, x, y);
        std::uint32_t want = 0xFFFFFF;
        // Later layers win: white, then the grey box, then ink and underline in black. Outside the
        // clip the pixel stays white.
        if (!clipped && inside(c.opaque, x, y)) want = 0x808080;
        if (!clipped && (ink[y * kWidth + x] || inside(c.extra, x, y))) want = 0;
        mismatches += At(*s, x, y) != want;
        inked += want == 0;
      }
    }
    EXPECT_EQ(mismatches, 0);
    // A blank page would match blank expectations, so text that reaches the page must have ink;
    // the far-off case expects none.
    if (c.origin.x < kWidth) {
      EXPECT_GT(inked, 50);
    }
  }
}

TEST(RenderText, RefusesGlyphsItCannotHave) {
  auto s = MakeSurface(20, 20, false);
  vq::Brush black = vq::MakeSolidBrush(0);
  vq::TextPlacement placement;
  auto text = vq::TextObjects::Make(std::string_view("A"), {"DejaVu Sans", 12}, placement);
  // The string itself must be good, so that the refusals come from the null arguments.
  ASSERT_NE(text, nullptr);
  // A string without its font, or without a brush to paint it with.
  EXPECT_FALSE(TextOut(*s, text->strobj(), nullptr, nullptr, nullptr, nullptr, black, nullptr,
                       nullptr, 0x0D0D));
  EXPECT_FALSE(TextOut(*s, text->strobj(), text->fontobj(), nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, 0x0D0D));
}

}  // namespace
}  // namespace vq::host::render
