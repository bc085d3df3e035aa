/*
 * Leaves the host's GDIINFO as it came; neither argument is read.
 */
#include "frame/PageGeometry.h"

namespace vq {

void AdjustPageGeometry(PDEVOBJ, GDIINFO*) noexcept {}

}  // namespace vq
