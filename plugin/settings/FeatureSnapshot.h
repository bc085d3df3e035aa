// The printer features a device context keeps in its PDEV for the length of the job: text as
// black, job accounting, the PJL encoding, vector graphics and poster printing.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Needs the private devmode and the PDEV. A feature without option, or whose option is not in
// its table, leaves its field as it was.
void ReadFeatureSnapshot(PDEVOBJ devobj) noexcept;

}  // namespace vq
