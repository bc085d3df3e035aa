// The printer features a device context keeps in its PDEV for the length of the job.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

void ReadFeatureSnapshot(PDEVOBJ devobj) noexcept;

}  // namespace vq
