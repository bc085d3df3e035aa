// The page geometry of a device context: printable area and margins, with margin emulation
// and symmetric duplex margins applied to the host's GDIINFO.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Records the host's printable area and margins in the PDEV, then applies margin emulation
// (the printable-area offset of the XML configuration file, centred on the paper) or the
// symmetric margins of duplex scaling. Needs the PDEV and both devmodes; without them it does
// nothing.
void AdjustPageGeometry(PDEVOBJ devobj, GDIINFO* gdiInfo) noexcept;

}  // namespace vq
