// Single PJL settings of the job: manual duplex (callback 8), content orientation (13),
// multiple pages (14) and the media-width sensor (16).
#pragma once

#include "unidrv/printoem.h"

namespace vq {

void WriteManualDuplex(PDEVOBJ devobj) noexcept;
void WriteContentOrientation(PDEVOBJ devobj) noexcept;
void WriteMultiPage(PDEVOBJ devobj) noexcept;
void WriteMediaWidthSensor(PDEVOBJ devobj) noexcept;

}  // namespace vq
