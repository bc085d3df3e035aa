#include "vector/VectorSetup.h"

namespace vq {

// The VQ-GL/2 writer is not in place yet: nothing is armed, so nothing is ever pending.

void RequestDocumentVectorSetup(PDEVOBJ) noexcept {}

void RequestPageVectorSetup(PDEVOBJ) noexcept {}

bool RunPendingVectorSetup(PDEVOBJ) noexcept { return true; }

}  // namespace vq
