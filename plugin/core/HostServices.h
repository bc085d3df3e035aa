// The services of the host as the plug-in calls them. The host offers them twice: through
// the IPrintOemDriverUni interface it published (kept as the PDEV's driverServices) and
// through the DRVPROCS table of every device object. Each operation here takes the route the
// host expects for it; the interface-only ones fail, writing nothing, without a PDEV or
// without driverServices. Failures for a missing device object, PDEV or argument set the last
// error to ERROR_INVALID_DATA.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Appends bytes to the job through the interface; answers the count written, 0 on failure.
DWORD WriteSpoolViaServices(PDEVOBJ devobj, const void* bytes, DWORD length) noexcept;
// Appends bytes to the job through the device object's table; answers the host's count, 0 on
// failure. Needs the PDEV as well, so that nothing reaches the job outside a device context.
DWORD WriteSpoolViaProcs(PDEVOBJ devobj, const void* bytes, DWORD length) noexcept;

// The selected option keyword of a feature (8-bit text, system code page) into `option`,
// emptied first; an empty buffer means the feature has no option. The host's own answer code
// is not consulted: the buffer says it all. Interface only; false when it could not ask.
bool GetDriverSetting(PDEVOBJ devobj, const char* feature, char* option, DWORD size) noexcept;

// One 32-bit standard variable of the host (SVI_*); the interface when published, else the
// table. True when the host answered.
bool GetStandardVariable(PDEVOBJ devobj, DWORD index, LONG* value) noexcept;

// The printer description's OEM custom data (GPD_OEMCUSTOMDATA): asked once without a buffer
// for the size, then with a buffer of that size. True whenever the interface is there; what
// the host wrote into `needed` and the buffer is the answer.
bool GetGpdData(PDEVOBJ devobj, PVOID buffer, DWORD size, PDWORD needed) noexcept;
// The same through an interface the caller holds (the plug-in object's own).
bool GetGpdData(IPrintOemDriverUni* services, PDEVOBJ devobj, PVOID buffer, DWORD size,
                PDWORD needed) noexcept;

// The host draws the text of a TextOut call itself; true when it did. The interface when
// published, else the table. VQ-GL/2 is left first.
bool UniTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                MIX mix) noexcept;

// The host moves its cursor (and sends the move where the flags ask for it). The interface
// when published (a failed call answers 0), else the table. Both leave VQ-GL/2 first; without
// a PDEV they fail (ERROR_INVALID_DATA) and move nothing.
INT XMoveTo(PDEVOBJ devobj, INT x, DWORD flags) noexcept;
INT YMoveTo(PDEVOBJ devobj, INT y, DWORD flags) noexcept;

}  // namespace vq
