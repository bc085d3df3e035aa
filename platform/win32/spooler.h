// The spooler of the simulated machine: its one printer (Environment::printer) and what it
// answers about it. Answers that carry text place the strings after their fixed records in the
// caller's buffer; a null or too small buffer fails with ERROR_INSUFFICIENT_BUFFER and stores
// the size needed.
#pragma once

#include <cstddef>

#include "unidrv/devmode.h"
#include "win32/errors.h"
#include "win32/types.h"

using LPDEVMODEW = DEVMODEW*;
using PSECURITY_DESCRIPTOR = PVOID;

// PRINTER_INFO_2W::Attributes.
inline constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
inline constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
inline constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
inline constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
inline constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
inline constexpr DWORD PRINTER_ATTRIBUTE_HIDDEN = 0x00000020;
inline constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
inline constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_DEVQ = 0x00000080;
inline constexpr DWORD PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS = 0x00000100;
inline constexpr DWORD PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST = 0x00000200;
inline constexpr DWORD PRINTER_ATTRIBUTE_WORK_OFFLINE = 0x00000400;
inline constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_BIDI = 0x00000800;
inline constexpr DWORD PRINTER_ATTRIBUTE_RAW_ONLY = 0x00001000;
inline constexpr DWORD PRINTER_ATTRIBUTE_PUBLISHED = 0x00002000;

struct PRINTER_INFO_2W {
  LPWSTR pServerName;  // null for a local printer
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};
using PPRINTER_INFO_2W = PRINTER_INFO_2W*;
using LPPRINTER_INFO_2W = PRINTER_INFO_2W*;
static_assert(sizeof(void*) != 8 ||
              (sizeof(PRINTER_INFO_2W) == 136 && offsetof(PRINTER_INFO_2W, Attributes) == 104));

// Level 2 only (other levels: ERROR_INVALID_LEVEL). Fails with ERROR_INVALID_HANDLE for a
// handle that names no printer and ERROR_INVALID_PARAMETER without `needed`.
VQ_EXPORT BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferBytes,
                           LPDWORD needed);

namespace vq {

// The handle of the machine's printer, the same non-null value for the life of the process;
// the host puts it in every DEVOBJ's hPrinter.
VQ_EXPORT HANDLE MachinePrinterHandle();

}  // namespace vq
