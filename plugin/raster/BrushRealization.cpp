#include "raster/BrushRealization.h"

#include "core/HostPassThrough.h"

namespace vq {

// Until brushes are realized here, the host realizes them.
BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                  XLATEOBJ* pxlo, ULONG iHatch) noexcept {
  return PassToHost<kHookRealizeBrush, PFN_DrvRealizeBrush>(
      DevobjOf(psoTarget), FALSE, pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch);
}

}  // namespace vq
