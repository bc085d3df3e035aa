// The manual-duplex record that describes a manual-duplex job to the driver's event library
// (and travels inside the job-storage request): 1060 bytes, little-endian.
#pragma once

#include "frame/RenderPdev.h"

namespace vq {

inline constexpr size_t kManualDuplexRecordSize = 1060;
// The record's last 36 bytes: six dialog values, the manual-duplex flag, the modal and the
// page-order flags.
inline constexpr size_t kManualDuplexRecordTail = 1024;

// Whether the back sides are turned (the answer the record's tail is filled with).
bool BackSideRotation(const RenderPdev& pdev, const void* privateDevmode) noexcept;

// Fills the record's last 36 bytes (offsets 1024 to 1059) of a 1060-byte `record`.
void FillManualDuplexRecordTail(BYTE* record, bool rotation, const RenderPdev& pdev,
                                const void* privateDevmode) noexcept;

}  // namespace vq
