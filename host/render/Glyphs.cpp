// Text glyphs onto the surface: each glyph's bitmap from the font services is a coverage mask
// at its place on the baseline, painted with the foreground brush under the mix.
#include <algorithm>
#include <vector>

#include "gdi/textobjects.h"
#include "render/Drawing.h"
#include "render/Paint.h"
#include "render/Rop.h"

namespace vq::host::render {

bool PaintGlyphs(PageSurface& surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip,
                 BRUSHOBJ* foreground, const POINTL* brushOrigin, MIX mix) {
  if (text == nullptr || font == nullptr) return false;
  BrushPaint paint;
  if (!paint.Set(surface, foreground, brushOrigin) || !paint.present()) return false;
  const MixRop rop = RopsOfMix(mix);
  const RECTL band = surface.BandRect();
  std::vector<BYTE> mask;
  STROBJ_vEnumStart(text);
  for (bool more = true; more;) {
    ULONG count = 0;
    GLYPHPOS* glyphs = nullptr;
    more = STROBJ_bEnum(text, &count, &glyphs) != FALSE;
    if (count > 0 && glyphs == nullptr) return false;
    for (ULONG g = 0; g < count; ++g) {
      HGLYPH handle = glyphs[g].hg;
      PVOID data = nullptr;
      if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, &data) != 1 || data == nullptr)
        return false;
      const GLYPHBITS* bits = static_cast<const GLYPHDATA*>(data)->gdf.pgb;
      if (bits == nullptr) return false;
      const LONG width = bits->sizlBitmap.cx, height = bits->sizlBitmap.cy;
      if (width <= 0 || height <= 0) continue;  // a space has no ink
      // Far glyphs of a far string lie off the page rather than wrap around it.
      const long long left = static_cast<long long>(glyphs[g].ptl.x) + bits->ptlOrigin.x;
      const long long top = static_cast<long long>(glyphs[g].ptl.y) + bits->ptlOrigin.y;
      if (left >= band.right || top >= band.bottom || left + width <= band.left ||
          top + height <= band.top) {
        continue;
      }
      const RECTL cell{static_cast<LONG>(left), static_cast<LONG>(top),
                       static_cast<LONG>(left + width), static_cast<LONG>(top + height)};
      const RECTL box = Intersect(cell, band);
      const LONG boxWidth = box.right - box.left;
      mask.assign(static_cast<size_t>(boxWidth) * (box.bottom - box.top), 0);
      const size_t stride = (static_cast<size_t>(width) + 7) / 8;
      for (LONG y = box.top; y < box.bottom; ++y) {
        const BYTE* source = bits->aj + static_cast<size_t>(y - cell.top) * stride;
        BYTE* out = mask.data() + static_cast<size_t>(y - box.top) * boxWidth;
        for (LONG x = box.left; x < box.right; ++x) {
          const LONG bit = x - cell.left;
          out[x - box.left] = (source[bit >> 3] >> (7 - (bit & 7))) & 1;
        }
      }
      CompositeMask(surface, CoverageMask{box, static_cast<int>(boxWidth), mask.data()},
                    ClipRects(clip, box), rop, paint);
    }
  }
  return true;
}

}  // namespace vq::host::render
