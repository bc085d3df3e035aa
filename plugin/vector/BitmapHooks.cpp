#include "vector/BitmapHooks.h"

#include "core/HostPassThrough.h"

namespace vq {
namespace {

// GDI calls a transfer hook when either surface is the printer's; a transfer from the page
// into an engine bitmap carries the device object on its source only.
const DEVOBJ* TransferDevice(const SURFOBJ* target, const SURFOBJ* source) {
  const DEVOBJ* devobj = DevobjOf(target);
  return devobj != nullptr ? devobj : DevobjOf(source);
}

}  // namespace

// Until the bitmap transfers are in place every call goes to the host's own implementation.

BOOL CopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
              POINTL* pptlSrc) noexcept {
  return PassToHost<kHookCopyBits, PFN_DrvCopyBits>(TransferDevice(psoDest, psoSrc), FALSE, psoDest,
                                                    psoSrc, pco, pxlo, prclDest, pptlSrc);
}

BOOL BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
            RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
            ROP4 rop4) noexcept {
  return PassToHost<kHookBitBlt, PFN_DrvBitBlt>(TransferDevice(psoTrg, psoSrc), FALSE, psoTrg,
                                                psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc,
                                                pptlMask, pbo, pptlBrush, rop4);
}

BOOL StretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                COLORADJUST* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                POINTL* pptlMask, ULONG iMode) noexcept {
  return PassToHost<kHookStretchBlt, PFN_DrvStretchBlt>(
      TransferDevice(psoDest, psoSrc), FALSE, psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg,
      prclDest, prclSrc, pptlMask, iMode);
}

BOOL StretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUST* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo,
                   DWORD rop4) noexcept {
  return PassToHost<kHookStretchBltROP, PFN_DrvStretchBltROP>(
      TransferDevice(psoDest, psoSrc), FALSE, psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg,
      prclDest, prclSrc, pptlMask, iMode, pbo, rop4);
}

BOOL PlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
            COLORADJUST* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
            ULONG iMode) noexcept {
  return PassToHost<kHookPlgBlt, PFN_DrvPlgBlt>(TransferDevice(psoTrg, psoSrc), FALSE, psoTrg,
                                                psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx,
                                                prcl, pptl, iMode);
}

BOOL TransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                    RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) noexcept {
  return PassToHost<kHookTransparentBlt, PFN_DrvTransparentBlt>(
      TransferDevice(psoDst, psoSrc), FALSE, psoDst, psoSrc, pco, pxlo, prclDst, prclSrc,
      iTransColor, ulReserved);
}

}  // namespace vq
