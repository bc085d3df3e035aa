// Page orientation (command callback 2) and the decision to turn the page by 180 degrees, which
// also places custom paper.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Whether the current job's pages must come out turned by 180 degrees: stapled landscape jobs
// of two or six pages per sheet, the back sides of manual duplex, and the user's own
// 180-degree rotation, which turns whatever the others decided. False for an orientation other
// than portrait or landscape, and without the PDEV or either devmode.
bool ReverseOrientationNeeded(PDEVOBJ devobj) noexcept;

// Writes the PCL orientation command for the public devmode's orientation, reversed where
// ReverseOrientationNeeded says so, and records the orientation in the PDEV. Does nothing
// without the PDEV or either devmode.
void WriteOrientation(PDEVOBJ devobj) noexcept;

}  // namespace vq
