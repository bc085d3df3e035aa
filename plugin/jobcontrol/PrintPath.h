// Which print processor and port carry the job, recorded in the private devmode.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

void ClassifyPrintPath(PDEVOBJ devobj) noexcept;

}  // namespace vq
