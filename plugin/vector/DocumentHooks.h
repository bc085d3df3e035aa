// The document, page, band and escape hooks, and colour dithering.
#pragma once

#include "ddi/driverfns.h"

namespace vq {

ULONG DitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) noexcept;
BOOL StartPage(SURFOBJ* pso) noexcept;
BOOL SendPage(SURFOBJ* pso) noexcept;
// Answers 0, "not supported", when it cannot ask the host.
ULONG Escape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) noexcept;
BOOL StartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) noexcept;
BOOL EndDoc(SURFOBJ* pso, FLONG fl) noexcept;
BOOL NextBand(SURFOBJ* pso, POINTL* pptl) noexcept;
BOOL StartBanding(SURFOBJ* pso, POINTL* pptl) noexcept;

}  // namespace vq
