#include "vector/DrawingHooks.h"

#include "core/HostPassThrough.h"

namespace vq {

// Until vector drawing is in place every call goes to the host's own implementation.

BOOL AlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                RECTL* prclSrc, BLENDOBJ* pBlendObj) noexcept {
  return PassToHost<kHookAlphaBlend, PFN_DrvAlphaBlend>(DevobjOf(psoDest), FALSE, psoDest, psoSrc,
                                                        pco, pxlo, prclDest, prclSrc, pBlendObj);
}

BOOL GradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                  PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                  ULONG ulMode) noexcept {
  return PassToHost<kHookGradientFill, PFN_DrvGradientFill>(DevobjOf(psoDest), FALSE, psoDest, pco,
                                                            pxlo, pVertex, nVertex, pMesh, nMesh,
                                                            prclExtents, pptlDitherOrg, ulMode);
}

BOOL StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) noexcept {
  return PassToHost<kHookStrokePath, PFN_DrvStrokePath>(DevobjOf(pso), FALSE, pso, ppo, pco, pxo,
                                                        pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
              MIX mix, FLONG flOptions) noexcept {
  return PassToHost<kHookFillPath, PFN_DrvFillPath>(DevobjOf(pso), FALSE, pso, ppo, pco, pbo,
                                                    pptlBrushOrg, mix, flOptions);
}

BOOL StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                       LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                       FLONG flOptions) noexcept {
  return PassToHost<kHookStrokeAndFillPath, PFN_DrvStrokeAndFillPath>(
      DevobjOf(pso), FALSE, pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg,
      mixFill, flOptions);
}

BOOL Paint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) noexcept {
  return PassToHost<kHookPaint, PFN_DrvPaint>(DevobjOf(pso), FALSE, pso, pco, pbo, pptlBrushOrg,
                                              mix);
}

BOOL LineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
            RECTL* prclBounds, MIX mix) noexcept {
  return PassToHost<kHookLineTo, PFN_DrvLineTo>(DevobjOf(pso), FALSE, pso, pco, pbo, x1, y1, x2, y2,
                                                prclBounds, mix);
}

}  // namespace vq
