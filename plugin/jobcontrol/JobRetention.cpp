#include "jobcontrol/JobRetention.h"

namespace vq {

void RefreshRetentionInputs(PDEVOBJ) noexcept {}

bool RetentionPossible(const void*) noexcept { return false; }

void WriteRetentionLines(PDEVOBJ) noexcept {}

}  // namespace vq
