#include "settings/FeatureSnapshot.h"

namespace vq {

void ReadFeatureSnapshot(PDEVOBJ) noexcept {}

}  // namespace vq
