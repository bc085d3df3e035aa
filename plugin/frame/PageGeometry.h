// The page geometry of a device context: printable area and margins, with margin emulation
// and symmetric duplex margins applied to the host's GDIINFO.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

void AdjustPageGeometry(PDEVOBJ devobj, GDIINFO* gdiInfo) noexcept;

}  // namespace vq
