// The pending setup of the VQ-GL/2 state: armed at the start of a document and of every page,
// run by the first vector output after it (or by a drawing hook before it builds its
// commands). The setup sends the palette, the picture frame at a document start, the scaling
// that makes one user unit one device pixel with y downward, and forces the line, pen and fill
// defaults.
#pragma once

#include <cstdint>

#include "unidrv/printoem.h"

namespace vq {

// The PDEV's vectorSetupFlags.
inline constexpr std::int32_t kPageVectorSetupPending = 1 << 0;
inline constexpr std::int32_t kDocumentVectorSetupPending = 1 << 1;

// Arms the document setup (which covers the first page's as well), forgets the pens' colours
// and leaves VQ-GL/2.
void RequestDocumentVectorSetup(PDEVOBJ devobj) noexcept;
// Arms the page setup, forgets the pens' colours and leaves VQ-GL/2.
void RequestPageVectorSetup(PDEVOBJ devobj) noexcept;
// Runs whatever setup is pending; true when there was none or it succeeded.
bool RunPendingVectorSetup(PDEVOBJ devobj) noexcept;

// The full setup for the pending bits, which it consumes; stops at the first write that fails
// and answers false. Without a usable resolution it writes nothing, answers false (last error
// ERROR_INVALID_DATA) and leaves the bits pending.
bool SetupVectorState(PDEVOBJ devobj) noexcept;

}  // namespace vq
