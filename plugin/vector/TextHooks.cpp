#include "vector/TextHooks.h"

#include "core/HostPassThrough.h"

namespace vq {

BOOL TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
             RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
             MIX mix) noexcept {
  return PassToHost<kHookTextOut, PFN_DrvTextOut>(DevobjOf(pso), FALSE, pso, pstro, pfo, pco,
                                                  prclExtra, prclOpaque, pboFore, pboOpaque,
                                                  pptlOrg, mix);
}

bool TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                     POINTL*, MIX) noexcept {
  return false;
}

}  // namespace vq
