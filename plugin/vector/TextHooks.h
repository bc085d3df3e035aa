// The text output hook and the worker that prints text as glyph bitmaps.
#pragma once

#include <cstddef>

#include "ddi/driverfns.h"

namespace vq {

BOOL TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
             RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
             MIX mix) noexcept;

// Behind the TextOutAsBitmap method of the plug-in object; true when the text was drawn.
bool TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                     RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                     MIX mix) noexcept;

// Draws every glyph of the string as a 1-bit bitmap through the plug-in's own BitBlt hook, in
// the foreground brush, white pixels transparent. False for monochrome output and at the first
// glyph that cannot be had; glyphs already drawn stay on the page.
bool DrawGlyphBitmaps(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                      RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                      MIX mix) noexcept;

// The bytes of the face name that are compared with the faces drawn as bitmaps.
inline constexpr std::size_t kFaceNameTestBytes = 15;

// Whether the font's face is one the printer's own text output renders badly ("avant",
// "eurostile"), judged on the first kFaceNameTestBytes bytes of its name in the ANSI code page,
// cut on a character boundary.
bool FaceNameNeedsBitmaps(FONTOBJ* pfo) noexcept;

}  // namespace vq
