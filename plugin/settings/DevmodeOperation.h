// Sizing, defaulting, converting and merging the private devmode for the DevMode method.
#pragma once

#include "unidrv/devmode.h"

namespace vq {

// Runs one of the OEMDM_* operations; false when it failed.
bool RunDevmodeOperation(DWORD mode, POEMDMPARAM param) noexcept;

}  // namespace vq
