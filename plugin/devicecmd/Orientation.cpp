#include "devicecmd/Orientation.h"

namespace vq {

void WriteOrientation(PDEVOBJ) noexcept {}

}  // namespace vq
