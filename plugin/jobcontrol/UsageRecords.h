// The device-management record (command callback 3) and the usage record (callback 10)
// through which the printer keeps statistics of the jobs it receives.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Builds the device-management line into `out` (NUL-terminated); false when there is none.
bool BuildDeviceManagementRecord(PDEVOBJ devobj, char* out, size_t outSize) noexcept;

// The usage record for the option of the usage feature, as a NUL-terminated string on the
// local heap that the caller frees; null when there is none.
char* BuildUsageRecord(PDEVOBJ devobj, PCWSTR usageOption) noexcept;

}  // namespace vq
