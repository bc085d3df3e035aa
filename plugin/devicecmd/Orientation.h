// The page orientation command (command callback 2).
#pragma once

#include "unidrv/printoem.h"

namespace vq {

void WriteOrientation(PDEVOBJ devobj) noexcept;

}  // namespace vq
