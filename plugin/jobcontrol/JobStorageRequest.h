// The job-storage request (private escape 3900): tells the settings user interface whether to
// show its job-storage dialog, and with which names.
#pragma once

#include <cstddef>

#include "frame/RenderPdev.h"

namespace vq {

// The request record: user and job names, the storage choices and the manual-duplex record.
inline constexpr size_t kJobStorageRequestSize = 1160;

// Fills the request record in `output` (at least kJobStorageRequestSize bytes); fields it does
// not write keep what the caller put there. Answers the escape's result.
ULONG RequestJobStorage(BYTE* output, RenderPdev* pdev, void* privateDevmode,
                        HANDLE printer) noexcept;

}  // namespace vq
