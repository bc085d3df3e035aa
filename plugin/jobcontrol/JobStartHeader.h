// The PJL job-start header (command callback 1).
#pragma once

#include "unidrv/printoem.h"

namespace vq {

void WriteJobStartHeader(PDEVOBJ devobj) noexcept;

}  // namespace vq
