// The engine's own drawing broken into the driver's simpler hooks. A printer's page cannot be
// read back, so every call is composed over white: what a call keeps (a mask's pixels, the
// pixels that are not the transparent colour, what a blend or shading covers) becomes a clip
// region intersected with the call's clip, and what it draws becomes a temporary 24-bit bitmap
// of device colours, sent through DrvCopyBits or DrvBitBlt under that region.
#pragma once

#include "ddi/objects.h"

namespace vq::engine {

BOOL DecomposeBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                     XLATEOBJ* xlate, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
                     BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4);
// A stretch through DrvCopyBits, or through DrvBitBlt with the brush and ROP when `withRop`.
BOOL DecomposeStretch(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* xlate, RECTL* destRect, RECTL* sourceRect, POINTL* maskPoint,
                      bool withRop, BRUSHOBJ* brush, ROP4 rop4);
BOOL DecomposePlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                     XLATEOBJ* xlate, POINTFIX* corners, RECTL* sourceRect, POINTL* maskPoint);
BOOL DecomposeTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                             RECTL* destRect, RECTL* sourceRect, ULONG transparentColour);
BOOL DecomposeAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                         RECTL* destRect, RECTL* sourceRect, BLENDOBJ* blend);
BOOL DecomposeGradientFill(SURFOBJ* target, CLIPOBJ* clip, TRIVERTEX* vertices, ULONG vertexCount,
                           PVOID mesh, ULONG meshCount, RECTL* extents, ULONG mode);

}  // namespace vq::engine
