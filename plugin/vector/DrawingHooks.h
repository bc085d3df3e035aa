// The drawing hooks for paths, fills, blends and gradients.
#pragma once

#include "ddi/driverfns.h"

namespace vq {

// Colour jobs are blended by the engine; other jobs, and devices lacking either record, go to the
// host.
BOOL AlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                RECTL* prclSrc, BLENDOBJ* pBlendObj) noexcept;
// Goes to the engine for colour jobs in the VQ-GL/2 graphics mode, otherwise to the host.
BOOL GradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                  PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                  ULONG ulMode) noexcept;
// The three path hooks return FALSE when a vector step fails, without falling back to the host.
BOOL StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) noexcept;
BOOL FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
              MIX mix, FLONG flOptions) noexcept;
BOOL StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                       LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                       FLONG flOptions) noexcept;
// Paint and LineTo leave vector mode on colour vector pages, then return the host's answer.
BOOL Paint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) noexcept;
BOOL LineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
            RECTL* prclBounds, MIX mix) noexcept;

}  // namespace vq
