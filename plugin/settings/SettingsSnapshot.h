// The records the driver's print processor reads through private escapes: the settings
// snapshot (3880) and the page geometry (3881). Both are wire formats of fixed layout.
#pragma once

#include "core/RenderPdev.h"
#include "unidrv/devmode.h"

namespace vq {

inline constexpr size_t kSettingsSnapshotSize = 1936;
inline constexpr size_t kGeometryRecordSize = 28;

// Runs the paper, media and letterhead checks of the printer data, then writes the snapshot
// into `output` (at least kSettingsSnapshotSize bytes); bytes the record does not write keep
// what the caller's buffer held.
void FillSettingsSnapshot(RenderPdev* pdev, void* privateDevmode, const DEVMODEW* publicDevmode,
                          HANDLE printer, BYTE* output) noexcept;
// Writes the geometry record into `output` (at least kGeometryRecordSize bytes).
void FillGeometryRecord(const RenderPdev* pdev, BYTE* output) noexcept;

}  // namespace vq
