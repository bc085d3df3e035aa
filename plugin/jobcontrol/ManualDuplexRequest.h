// The manual-duplex request (private escape 3882): the orientation of a manual-duplex job and,
// when asked for, the instructions dialog of the driver's event library.
#pragma once

#include <cstddef>

#include "core/RenderPdev.h"

namespace vq {

// The request record the settings user interface sends.
inline constexpr size_t kManualDuplexRequestSize = 48;
// Where the record carries the two values the Escape hook keeps in the PDEV.
inline constexpr size_t kManualDuplexMultiPageOffset = 40;
inline constexpr size_t kManualDuplexSimplexOffset = 44;

// Handles a request of `inputSize` bytes: keeps the job's orientation and, when the user wants
// the dialog and the device is set up for the modal one, hands the manual-duplex record to the
// event library's dialog. A request of any other size than kManualDuplexRequestSize, or without
// the PDEV, is ignored; a missing library, entry or dialog value means no dialog. Answers true.
bool RequestManualDuplex(const BYTE* input, ULONG inputSize, RenderPdev* pdev, void* privateDevmode,
                         HANDLE printer) noexcept;

}  // namespace vq
