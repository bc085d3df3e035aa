// Paper, media and duplex commands: custom paper and registration (command callback 9), the
// media type by name (11) and duplex (20).
#pragma once

#include "unidrv/printoem.h"

namespace vq {

void WriteCustomPaper(PDEVOBJ devobj) noexcept;
void WriteMediaName(PDEVOBJ devobj) noexcept;
void WriteDuplex(PDEVOBJ devobj) noexcept;

}  // namespace vq
