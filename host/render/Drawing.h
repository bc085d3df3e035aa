// The host's own drawing: each operation renders one drawing call with its engine objects
// onto the page surface, cut to the clip, the surface's band and the bitmaps' bounds, and
// answers whether it could (false for an object the host cannot read or a ROP that needs a
// missing brush or source). Coordinates are page pixels.
#pragma once

#include <functional>

#include "ddi/objects.h"
#include "render/PageSurface.h"

namespace vq::host::render {

bool FillPath(PageSurface& surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
              const POINTL* brushOrigin, MIX mix, FLONG options);
bool StrokePath(PageSurface& surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                BRUSHOBJ* brush, const POINTL* brushOrigin, const LINEATTRS* line, MIX mix);
bool StrokeAndFillPath(PageSurface& surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                       BRUSHOBJ* strokeBrush, const LINEATTRS* line, BRUSHOBJ* fillBrush,
                       const POINTL* brushOrigin, MIX mix, FLONG options);
// The page rectangle a path's fill (without a line) or its stroke can paint, before any clip;
// the largest rectangle when the path or the line cannot be read.
RECTL PathReach(PATHOBJ* path, XFORMOBJ* transform, const LINEATTRS* line);
bool Paint(PageSurface& surface, CLIPOBJ* clip, BRUSHOBJ* brush, const POINTL* brushOrigin,
           MIX mix);
// A one-pixel cosmetic line from (x1, y1) to (x2, y2), its last pixel left out.
bool LineTo(PageSurface& surface, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2,
            LONG y2, const RECTL* bounds, MIX mix);

// ROP4: the low byte is the ROP3 where the mask is 1 (or without a mask), the high byte
// where it is 0.
bool BitBlt(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
            const RECTL* target, const POINTL* sourcePoint, const POINTL* maskPoint,
            BRUSHOBJ* brush, const POINTL* brushOrigin, ROP4 rop4);
bool CopyBits(PageSurface& surface, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
              const RECTL* target, const POINTL* sourcePoint);
// The source rectangle scaled onto the target (an inverted target mirrors): the nearest pixel,
// except that in `mode` HALFTONE a reduction averages the source pixels each target pixel
// covers (a box filter); the mask, in source coordinates from maskPoint, keeps the pixels
// where it is 1.
bool StretchBltROP(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* xlate, const RECTL* target, const RECTL* sourceRect,
                   const POINTL* maskPoint, BRUSHOBJ* brush, const POINTL* brushOrigin, ROP4 rop4,
                   ULONG mode = COLORONCOLOR);
bool StretchBlt(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                XLATEOBJ* xlate, const RECTL* target, const RECTL* sourceRect,
                const POINTL* maskPoint, ULONG mode = COLORONCOLOR);
// The source rectangle onto the parallelogram of its upper-left, upper-right and lower-left
// corners.
bool PlgBlt(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
            const POINTFIX* points, const RECTL* sourceRect, const POINTL* maskPoint);
// Source pixels whose value is transparentColour (in the source's own format) leave the
// target as it is.
bool TransparentBlt(PageSurface& surface, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                    const RECTL* target, const RECTL* sourceRect, ULONG transparentColour);
bool AlphaBlend(PageSurface& surface, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                const RECTL* target, const RECTL* sourceRect, const BLENDOBJ* blend);
// GRADIENT_FILL_RECT_H / _V over GRADIENT_RECT index pairs, GRADIENT_FILL_TRIANGLE over
// GRADIENT_TRIANGLE index triples; an index beyond the vertices fails the call.
bool GradientFill(PageSurface& surface, CLIPOBJ* clip, const TRIVERTEX* vertices, ULONG vertexCount,
                  const void* mesh, ULONG meshCount, ULONG mode);

// Text: the opaque rectangle in the opaque brush, the extra rectangles and the glyphs in the
// foreground brush. The glyphs are drawn through the `GlyphPainter`, PaintGlyphs unless
// another is set (tests set their own; an empty one paints only the rectangles).
using GlyphPainter =
    std::function<bool(PageSurface& surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip,
                       BRUSHOBJ* foreground, const POINTL* brushOrigin, MIX mix)>;
void SetGlyphPainter(GlyphPainter painter);
// The glyph bitmaps the font services give for the string (FO_GLYPHBITS), each at its
// position on the baseline, painted with the foreground brush under the mix. False when a
// glyph cannot be had or the brush cannot be realized.
bool PaintGlyphs(PageSurface& surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip,
                 BRUSHOBJ* foreground, const POINTL* brushOrigin, MIX mix);
bool TextOut(PageSurface& surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip,
             const RECTL* extraRects, const RECTL* opaqueRect, BRUSHOBJ* foreground,
             BRUSHOBJ* opaqueBrush, const POINTL* brushOrigin, MIX mix);

}  // namespace vq::host::render
