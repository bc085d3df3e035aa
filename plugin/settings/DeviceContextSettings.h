// The device-context settings: the printer features that complete a new PDEV, and the
// host's device description adjusted to them.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Runs at the end of EnablePDEV, once the public devmode is known to be there.
void CaptureDeviceContextSettings(PDEVOBJ devobj, GDIINFO* gdiInfo, DEVINFO* devInfo) noexcept;

}  // namespace vq
