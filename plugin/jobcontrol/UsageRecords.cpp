#include "jobcontrol/UsageRecords.h"

namespace vq {

bool BuildDeviceManagementRecord(PDEVOBJ, char* out, size_t outSize) noexcept {
  if (out != nullptr && outSize != 0) out[0] = 0;
  return false;
}

char* BuildUsageRecord(PDEVOBJ, PCWSTR) noexcept { return nullptr; }

}  // namespace vq
