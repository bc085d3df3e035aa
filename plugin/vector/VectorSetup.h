// The pending setup of the VQ-GL/2 state: armed at the start of a document and of every page,
// run by the first vector output after it.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Arms the document setup (which covers the first page's as well).
void RequestDocumentVectorSetup(PDEVOBJ devobj) noexcept;
// Arms the page setup.
void RequestPageVectorSetup(PDEVOBJ devobj) noexcept;
// Runs whatever setup is pending; true when there was none or it succeeded.
bool RunPendingVectorSetup(PDEVOBJ devobj) noexcept;

}  // namespace vq
