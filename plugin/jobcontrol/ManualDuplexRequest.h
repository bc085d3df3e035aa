// The manual-duplex request (private escape 3882): the orientation of a manual-duplex job and,
// when asked for, the instructions dialog of the driver's event library.
#pragma once

#include <cstddef>

#include "frame/RenderPdev.h"

namespace vq {

// The request record the settings user interface sends.
inline constexpr size_t kManualDuplexRequestSize = 48;
// Where the record carries the two values the Escape hook keeps in the PDEV.
inline constexpr size_t kManualDuplexMultiPageOffset = 40;
inline constexpr size_t kManualDuplexSimplexOffset = 44;

// Handles a request of `inputSize` bytes; one of any other size than kManualDuplexRequestSize
// is ignored. Answers true.
bool RequestManualDuplex(const BYTE* input, ULONG inputSize, RenderPdev* pdev, void* privateDevmode,
                         HANDLE printer) noexcept;

}  // namespace vq
