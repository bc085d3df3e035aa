// The manual-duplex record that describes a manual-duplex job to the driver's event library
// (and travels inside the job-storage request): 1060 bytes, little-endian.
#pragma once

#include <cstddef>

#include "core/RenderPdev.h"

namespace vq {

inline constexpr size_t kManualDuplexRecordSize = 1060;
// The record's last 36 bytes: six dialog values, the manual-duplex flag, the modal and the
// page-order flags.
inline constexpr size_t kManualDuplexRecordTail = 1024;

namespace mdrecord {
inline constexpr size_t kPathUnits = 256;  // each path field, with its NUL
inline constexpr size_t kStringLibraryPath = 0;
inline constexpr size_t kHelpPath = 512;
inline constexpr size_t kDialogValues = 1024;  // six 32-bit values
inline constexpr size_t kDialogValueCount = 6;
inline constexpr size_t kManualDuplexFlag = 1048;
inline constexpr size_t kModal = 1052;
inline constexpr size_t kNotOddFirst = 1056;
inline constexpr size_t kTailBytes = kManualDuplexRecordSize - kManualDuplexRecordTail;

static_assert(kHelpPath == kStringLibraryPath + 2 * kPathUnits);
static_assert(kDialogValues == kHelpPath + 2 * kPathUnits);
static_assert(kDialogValues == kManualDuplexRecordTail);
static_assert(kManualDuplexFlag == kDialogValues + 4 * kDialogValueCount);
static_assert(kModal == kManualDuplexFlag + 4 && kNotOddFirst == kModal + 4);
static_assert(kNotOddFirst + 4 == kManualDuplexRecordSize && kTailBytes == 36);
}  // namespace mdrecord

// The record as the event library's dialog entry receives it: by value, bytes only.
struct ManualDuplexDialogRecord {
  BYTE bytes[kManualDuplexRecordSize];
};
static_assert(sizeof(ManualDuplexDialogRecord) == kManualDuplexRecordSize);

// The event library's dialog entry ("VDisplayDialog"); what it answers is of no interest.
using DisplayDialogEntry = void (*)(ManualDuplexDialogRecord record);

// Whether the back sides are turned (the answer the record's tail is filled with). False
// without the private devmode.
bool BackSideRotation(const RenderPdev& pdev, const void* privateDevmode) noexcept;

// Fills the record's last 36 bytes (offsets 1024 to 1059) of a 1060-byte `record`: all zero
// unless manual duplex is in effect. Without the private devmode the tail is left zero.
void FillManualDuplexRecordTail(BYTE* record, bool rotation, const RenderPdev& pdev,
                                const void* privateDevmode) noexcept;

}  // namespace vq
