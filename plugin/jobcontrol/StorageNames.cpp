#include "jobcontrol/StorageNames.h"

namespace vq {

void WriteUserAndJobNames(PDEVOBJ) noexcept {}

}  // namespace vq
