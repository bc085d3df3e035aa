// Which print processor and port carry the job, recorded in the private devmode.
#pragma once

#include <cstdint>

#include "unidrv/printoem.h"

namespace vq {

namespace print_path {
// printProcessorKind: which print processor the printer's queue names.
inline constexpr std::int32_t kOwnProcessor = 1;     // the driver's QRNPRP.DLL
inline constexpr std::int32_t kSystemProcessor = 2;  // WINPRINT.DLL
inline constexpr std::int32_t kOtherProcessor = 3;

// printProcessorMode: who spools the job on its way to the printer.
inline constexpr std::int32_t kDirect = 1;  // directly, to a file or otherwise
inline constexpr std::int32_t kSystemProcessorSpools = 2;
inline constexpr std::int32_t kOwnProcessorSpools = 3;
}  // namespace print_path

// The kind of port the printer's queue writes to.
enum class PortCode : int {
  kUnknown = 0,  // no printer information, or none of the kinds below
  kLpt1 = 1,
  kLpt2 = 2,
  kLpt3 = 3,
  kUsb = 4,
  kDot4 = 5,
  kFile = 6,
  kPath = 8,  // a file path such as "C:\out.prn"
};

PortCode ClassifyPort(HANDLE printer) noexcept;

// Stores printProcessorKind and printProcessorMode in the device object's private devmode;
// without the devmode or the printer handle it does nothing.
void ClassifyPrintPath(PDEVOBJ devobj) noexcept;

}  // namespace vq
