// Job retention and job storage (command callback 4).
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Reads the hard disk, retention and memory features into the private devmode again.
void RefreshRetentionInputs(PDEVOBJ devobj) noexcept;
// Whether the printer can hold the job the way the private devmode asks.
bool RetentionPossible(const void* privateDevmode) noexcept;
void WriteRetentionLines(PDEVOBJ devobj) noexcept;

}  // namespace vq
