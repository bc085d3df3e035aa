#include "jobcontrol/JobStartHeader.h"

namespace vq {

void WriteJobStartHeader(PDEVOBJ) noexcept {}

}  // namespace vq
