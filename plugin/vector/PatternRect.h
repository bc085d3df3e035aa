// The pattern-rectangle escape drawn as a VQ-GL/2 rectangle.
#pragma once

#include "ddi/escapes.h"
#include "unidrv/printoem.h"

namespace vq {

// Draws `rect` filled as its style says. With `transformReference` (the 32-bit reference that
// follows the record in its 24-byte form) the corners are transformed first; the reference is
// only a number from the caller's buffer and is resolved through the engine, never used as an
// address. Answers 1, or 0 when the transform cannot be applied.
ULONG DrawPatternRect(PDEVOBJ devobj, const DRAWPATRECT& rect,
                      const ULONG* transformReference) noexcept;

}  // namespace vq
