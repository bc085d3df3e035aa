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

// Printer data: a value's type and bytes. Both answer a DWORD error code: ERROR_SUCCESS,
// ERROR_FILE_NOT_FOUND for a missing key or value, ERROR_MORE_DATA (with `needed` set) when the
// buffer is too small, ERROR_INVALID_HANDLE for a handle that names no printer.
VQ_EXPORT DWORD GetPrinterDataW(HANDLE printer, LPCWSTR valueName, LPDWORD type, LPBYTE data,
                                DWORD size, LPDWORD needed);
VQ_EXPORT DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type,
                                  LPBYTE data, DWORD size, LPDWORD needed);

// Device capabilities of the machine's printer (named by `device`; the port is not used).
inline constexpr WORD DC_PAPERS = 2;           // WORD paper numbers
inline constexpr WORD DC_PAPERNAMES = 16;      // names of 64 units each
inline constexpr WORD DC_MEDIATYPENAMES = 34;  // names of 64 units each
inline constexpr WORD DC_MEDIATYPES = 35;      // DWORD media-type numbers
inline constexpr size_t kCapabilityNameUnits = 64;
// The number of entries; with a null output only the count. -1 for an unknown printer or
// capability.
VQ_EXPORT int DeviceCapabilitiesW(LPCWSTR device, LPCWSTR port, WORD capability, LPWSTR output,
                                  const DEVMODEW* devmode);

inline constexpr DWORD FORM_USER = 0x00000000;
inline constexpr DWORD FORM_BUILTIN = 0x00000001;
inline constexpr DWORD FORM_PRINTER = 0x00000002;

struct FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;           // thousandths of a millimetre
  RECTL ImageableArea;  // thousandths of a millimetre
};

// Level 1 only. The spooler's forms (Environment::printer.forms) in order.
VQ_EXPORT BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE forms, DWORD bufferBytes,
                          LPDWORD needed, LPDWORD returned);

struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;  // the driver file in the driver directory, a full platform path
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // full platform paths, each NUL-terminated, then one more NUL
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
};

// Level 3 only, from Environment::driver.
VQ_EXPORT BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer,
                                 DWORD bufferBytes, LPDWORD needed);

struct JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  LPDEVMODEW pDevMode;
  LPWSTR pStatus;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;  // UTC
  DWORD Time;
  DWORD PagesPrinted;
};

// Level 2 only, for the job of Environment::job (another id: ERROR_INVALID_PARAMETER).
VQ_EXPORT BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD bufferBytes,
                       LPDWORD needed);

namespace vq {

// The handle of the machine's printer, the same non-null value for the life of the process;
// the host puts it in every DEVOBJ's hPrinter.
VQ_EXPORT HANDLE MachinePrinterHandle();

}  // namespace vq

// EnumPrintProcessorDatatypesW: a server that is not known, and a print processor that the
// machine does not have.
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_UNKNOWN_PRINTPROCESSOR = 1798;

struct DATATYPES_INFO_1W {
  LPWSTR pName;
};

// Level 1 only (other levels: ERROR_INVALID_LEVEL). The data types of the machine's printer's
// print processor (Environment::printer.datatypes) in order. `server` is null or empty for this
// machine, or the printer's server, letter case and leading backslashes aside
// (ERROR_INVALID_NAME for another); a processor other than the printer's, letter case aside,
// fails with ERROR_UNKNOWN_PRINTPROCESSOR. ERROR_INVALID_PARAMETER without `needed` or
// `returned`; `returned` is 0 on every failure.
VQ_EXPORT BOOL EnumPrintProcessorDatatypesW(LPWSTR server, LPWSTR printProcessor, DWORD level,
                                            LPBYTE datatypes, DWORD bufferBytes, LPDWORD needed,
                                            LPDWORD returned);
