// The user and job names the printer files a job under (command callback 5).
#pragma once

#include "unidrv/printoem.h"

namespace vq {

void WriteUserAndJobNames(PDEVOBJ devobj) noexcept;

}  // namespace vq
