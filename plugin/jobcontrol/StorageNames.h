// The user and job names the printer files a job under: fixed when a document starts, and
// written by command callback 5.
#pragma once

#include "frame/RenderPdev.h"
#include "unidrv/printoem.h"

namespace vq {

// Fixes the PDEV's user name and, for a retained job, its automatic job name from the
// document name given to StartDoc. False only without the private devmode.
bool PrepareStorageNames(PDEVOBJ devobj, RenderPdev* pdev, const WCHAR* documentName) noexcept;

void WriteUserAndJobNames(PDEVOBJ devobj) noexcept;

}  // namespace vq
