// Brush realization: the hook GDI calls to turn a brush into the driver's own form.
#pragma once

#include "ddi/driverfns.h"

namespace vq {

BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                  XLATEOBJ* pxlo, ULONG iHatch) noexcept;

}  // namespace vq
