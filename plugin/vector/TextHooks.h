// The text output hook and the worker that prints text as glyph bitmaps.
#pragma once

#include "ddi/driverfns.h"

namespace vq {

BOOL TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
             RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
             MIX mix) noexcept;

// Behind the TextOutAsBitmap method of the plug-in object; true when the text was drawn.
bool TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                     RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                     MIX mix) noexcept;

}  // namespace vq
