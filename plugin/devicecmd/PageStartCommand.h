// The driver-configuration command sent at the start of every page of a simplex job on
// printers with the speed mechanism.
#pragma once

#include "core/RenderPdev.h"

namespace vq {

// True when the command was written.
bool SendPageStartCommand(RenderPdev* pdev, PDEVOBJ devobj) noexcept;

}  // namespace vq
