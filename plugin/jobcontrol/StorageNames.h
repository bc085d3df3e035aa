// The user and job names the printer files a job under: fixed when a document starts, and
// written by command callback 5.
#pragma once

#include "core/RenderPdev.h"
#include "unidrv/printoem.h"

namespace vq {

// Fixes the PDEV's user name and, for a retained job, its automatic job name from the
// document name given to StartDoc. False only without the private devmode.
bool PrepareStorageNames(PDEVOBJ devobj, RenderPdev* pdev, const WCHAR* documentName) noexcept;

// The automatic job name of a retained job, at most 16 units and never empty: the document
// name without a known application's prefix and, when still long, without its folders; else
// the submission date and time of the job; else "UNTITLED". Filtered for the PJL encoding
// named by `encodingName`.
void MakeJobNameFromDocument(HANDLE printer, DWORD jobId, const WCHAR* documentName,
                             WCHAR (&destination)[kPjlNameUnits],
                             const WCHAR* encodingName) noexcept;

// Command callback 5: the "@PJL SET USERNAME=" line and, outside job retention, the
// "@PJL SET JOBNAME=" line, for printers that take them apart from the retention lines.
void WriteUserAndJobNames(PDEVOBJ devobj) noexcept;

}  // namespace vq
