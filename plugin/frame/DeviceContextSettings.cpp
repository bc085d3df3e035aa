/*
 * Passes the host's GDIINFO on for page-geometry adjustment; the DEVINFO stays untouched.
 */
#include "frame/DeviceContextSettings.h"

#include "frame/PageGeometry.h"

namespace vq {

void CaptureDeviceContextSettings(PDEVOBJ devobj, GDIINFO* gdiInfo, DEVINFO*) noexcept {
  AdjustPageGeometry(devobj, gdiInfo);
}

}  // namespace vq
