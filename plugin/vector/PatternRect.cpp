#include "vector/PatternRect.h"

namespace vq {

// Until the VQ-GL/2 rectangle and fill writers are in place the rectangle is not drawn.
ULONG DrawPatternRect(PDEVOBJ, const DRAWPATRECT&, const ULONG*) noexcept { return 1; }

}  // namespace vq
