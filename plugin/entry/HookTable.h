// The hook table EnableDriver hands to the host.
#pragma once

#include "core/HookPosition.h"
#include "unidrv/printoem.h"

namespace vq {

// What EnableDriver hands to the host; the host only reads it.
extern const DRVFN hookTable[kHookCount];

}  // namespace vq
