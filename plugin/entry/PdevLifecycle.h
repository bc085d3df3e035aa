// Creating, carrying over and freeing the PDEV of a device context.
#pragma once

#include "core/RenderPdev.h"

namespace vq {

// Takes a zero-filled PDEV, attaches it to the device object, copies the host's services
// into it, reads the model profile and the feature snapshot and completes it with the
// worker. On any failure nothing stays behind: the host never disables a PDEV it did not
// get, so the block and what it holds are released and pdevOEM is null again.
RenderPdev* EnablePdev(PDEVOBJ devobj, IPrintOemDriverUni* services, PWSTR printerName,
                       ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo,
                       ULONG devInfoSize, DEVINFO* devInfo, DRVENABLEDATA* hostFunctions) noexcept;

// Completes the PDEV attached to the device object: the host's own hook functions, the colour
// state and device palette, the colour tags and the device-context settings. Answers the
// PDEV, or null after releasing it (last error ERROR_INVALID_DATA).
RenderPdev* EnablePdevWorker(PDEVOBJ devobj, PWSTR printerName, ULONG patternCount, HSURF* patterns,
                             ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize,
                             DEVINFO* devInfo, DRVENABLEDATA* hostFunctions) noexcept;

// Carries the job-level state of the old device context's PDEV into the new one.
void ResetPdev(PDEVOBJ oldDevobj, PDEVOBJ newDevobj) noexcept;

// Frees the PDEV with its palette and colour-tag list; pdevOEM is null afterwards.
void DisablePdev(PDEVOBJ devobj) noexcept;

}  // namespace vq
