// The bitmap transfer hooks.
#pragma once

#include "ddi/driverfns.h"

namespace vq {

// Copies without scaling; a null pptlSrc on a vector page means the source's origin.
BOOL CopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
              POINTL* pptlSrc) noexcept;
// Without a source, a vector page gets prclTrg filled with the brush; with a mask the engine
// draws.
BOOL BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
            RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
            ROP4 rop4) noexcept;
// On a vector page a complex clip is drawn by exclusive-or transfers around a black fill, or by
// the engine.
BOOL StretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                COLORADJUST* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                POINTL* pptlMask, ULONG iMode) noexcept;
// Takes effect in each colour mode but monochrome, where the other hooks need full colour.
BOOL StretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUST* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo,
                   DWORD rop4) noexcept;
// Drawn by the engine on a vector page, ignoring iMode.
BOOL PlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
            COLORADJUST* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
            ULONG iMode) noexcept;
// Drawn by the engine on a vector page, otherwise by the host.
BOOL TransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                    RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) noexcept;

}  // namespace vq
