#include "settings/ModelProfile.h"

namespace vq {

void ReadModelProfile(PDEVOBJ) noexcept {}

}  // namespace vq
