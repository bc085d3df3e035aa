#include "devicecmd/PaperCommands.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/LocalBlock.h"
#include "core/PclOutput.h"
#include "core/RenderPdev.h"
#include "devicecmd/Orientation.h"
#include "win32/heap.h"
#include "win32/spooler.h"
#include "win32/text.h"

namespace vq {
namespace {

// Everything below is placed in 600-dpi units before it becomes decipoints.
constexpr double kMicrometresToInches = 0.00003937008;
constexpr double kTenthMillimetresToInches = 0.003937008;
constexpr double kPlacementDpi = 600.0;
constexpr int kDefaultResolution = 600;
constexpr std::int64_t kDecipointsPerInch = 720;

constexpr DWORD kPrinterInfoLevel = 2;
// The media capabilities do not depend on the port; this one is always named.
constexpr WCHAR kCapabilityPort[] = u"LPT1:";
// A name of a single space stands for a media type the printer selects without a name.
constexpr WCHAR kUnnamedMedia[] = u" ";
// More media types than any printer description lists; a larger count is not believed.
constexpr int kMaxMediaTypes = 4096;
// The UTF-8 form of one capability name: at most three bytes for each unit.
constexpr size_t kMediaNameBytes = kCapabilityNameUnits * 3;
static_assert(kMediaNameBytes + sizeof("\x1b&n999Wd") <= kPclCommandBytes,
              "a media-name command always fits one PCL command");

bool RecordsPresent(PDEVOBJ devobj) {
  return PdevOf(devobj) != nullptr && devobj->pOEMDM != nullptr && devobj->pPublicDM != nullptr;
}

// The printer's name from its level-2 information, into `info`. Null unless the name lies
// inside the answer and ends within it.
LPCWSTR ReadPrinterName(HANDLE printer, LocalBlock* info) {
  if (printer == nullptr) return nullptr;
  DWORD needed = 0;
  GetPrinterW(printer, kPrinterInfoLevel, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W) || !info->Allocate(needed)) return nullptr;
  DWORD written = 0;
  if (!GetPrinterW(printer, kPrinterInfoLevel, info->get(), needed, &written)) return nullptr;
  PRINTER_INFO_2W record;
  std::memcpy(&record, info->get(), sizeof record);
  const BYTE* at = reinterpret_cast<const BYTE*>(record.pPrinterName);
  const BYTE* end = info->get() + info->size();
  if (at == nullptr || at < info->get() || at >= end) return nullptr;
  const size_t units = static_cast<size_t>(end - at) / sizeof(WCHAR);
  const size_t length = WideLength(record.pPrinterName, units);
  if (length == units || length == 0) return nullptr;
  return record.pPrinterName;
}

// Asks a capability for its count, then for its entries of `entryBytes` each. The count, or 0
// when either answer failed or the two disagree.
int ReadCapability(LPCWSTR printer, WORD capability, size_t entryBytes, LocalBlock* block) {
  const int count = DeviceCapabilitiesW(printer, kCapabilityPort, capability, nullptr, nullptr);
  if (count <= 0 || count > kMaxMediaTypes) return 0;
  if (!block->Allocate(static_cast<size_t>(count) * entryBytes)) return 0;
  const int written = DeviceCapabilitiesW(printer, kCapabilityPort, capability,
                                          reinterpret_cast<LPWSTR>(block->get()), nullptr);
  return written == count ? count : 0;
}

// Writes the media-name command for one name slot; false when the name cannot be converted.
bool WriteMediaNameCommand(PDEVOBJ devobj, const WCHAR* slot) {
  // A slot filled to its end carries no NUL of its own.
  const size_t units = WideLength(slot, kCapabilityNameUnits);
  // An empty name names nothing either.
  if (units == 0 || (units == 1 && slot[0] == kUnnamedMedia[0])) return true;
  char name[kMediaNameBytes + 1] = {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, slot, static_cast<int>(units), name,
                                        static_cast<int>(kMediaNameBytes), nullptr, nullptr);
  if (bytes <= 0 || static_cast<size_t>(bytes) > kMediaNameBytes) return false;
  name[bytes] = '\0';
  SendPclCommand(devobj, "\x1b&n%dWd%s", bytes + 1, static_cast<const char*>(name));
  return true;
}

// A registration offset as the printer takes it; false when it does not fit a command number.
bool Offset(double value, std::int32_t* offset) {
  const double rounded = std::ceil(value);
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
        rounded <= std::numeric_limits<std::int32_t>::max())) {
    return false;
  }
  *offset = static_cast<std::int32_t>(rounded);
  return true;
}

}  // namespace

void WriteCustomPaper(PDEVOBJ devobj) noexcept {
  if (!RecordsPresent(devobj)) return;
  const RenderPdev* pdev = PdevOf(devobj);
  const DEVMODEW* publicDevmode = devobj->pPublicDM;

  const int xres =
      publicDevmode->dmPrintQuality > 0 ? publicDevmode->dmPrintQuality : kDefaultResolution;
  const int yres = publicDevmode->dmYResolution > 0 ? publicDevmode->dmYResolution : xres;

  // The custom range in whole 600-dpi units. A range or a paper that is not positive places
  // nothing: the printer keeps its own registration.
  const auto rangeUnits = [](std::int32_t micrometres) {
    return static_cast<std::int64_t>(micrometres * kMicrometresToInches * kPlacementDpi);
  };
  const std::int64_t rangeWidth = rangeUnits(pdev->customRangeMaxWidth);
  const std::int64_t rangeLength = rangeUnits(pdev->customRangeMaxLength);
  if (rangeWidth <= 0 || rangeLength <= 0 || publicDevmode->dmPaperWidth <= 0 ||
      publicDevmode->dmPaperLength <= 0) {
    return;
  }
  // The paper's own size is kept as a single-precision real; the offsets are rounded from it.
  const float paperWidth =
      static_cast<float>(publicDevmode->dmPaperWidth * kTenthMillimetresToInches * kPlacementDpi);
  const float paperLength =
      static_cast<float>(publicDevmode->dmPaperLength * kTenthMillimetresToInches * kPlacementDpi);

  // Decipoints: the range is divided as a whole number, the paper (with the printer's sixth of
  // an inch of unprintable edge) as a real.
  const float dx = static_cast<float>(rangeWidth * kDecipointsPerInch / xres) -
                   (static_cast<float>(xres / 6) + paperWidth) *
                       static_cast<float>(kDecipointsPerInch) / static_cast<float>(xres);
  const float dy = paperLength * static_cast<float>(kDecipointsPerInch) / static_cast<float>(yres) -
                   static_cast<float>(rangeLength * kDecipointsPerInch / yres);

  const SHORT orientation = publicDevmode->dmOrientation;
  if (orientation != DMORIENT_PORTRAIT && orientation != DMORIENT_LANDSCAPE) return;
  const bool reversed = ReverseOrientationNeeded(devobj);
  // A turned page is placed from the other edge; the top offset applies where the page's
  // length runs along the paper's far edge.
  const double left = reversed ? dx * -0.5 : dx * 0.5;
  const bool topShift = (orientation == DMORIENT_PORTRAIT) == reversed;
  std::int32_t u = 0;
  std::int32_t z = 0;
  if (!Offset(left, &u) || (topShift && !Offset(dy, &z))) return;

  SendPclCommand(devobj, "\x1b&l101A");
  SendPclCommand(devobj, "\x1b&l%du", u);
  SendPclCommand(devobj, "\x1b&l%dz", z);
}

void WriteMediaName(PDEVOBJ devobj) noexcept {
  if (!RecordsPresent(devobj)) return;
  LocalBlock info;
  const LPCWSTR printer = ReadPrinterName(devobj->hPrinter, &info);
  if (printer == nullptr) return;

  LocalBlock ids;
  const int count = ReadCapability(printer, DC_MEDIATYPES, sizeof(DWORD), &ids);
  if (count == 0) return;
  LocalBlock names;
  if (ReadCapability(printer, DC_MEDIATYPENAMES, kCapabilityNameUnits * sizeof(WCHAR), &names) !=
      count) {
    return;
  }
  const DWORD wanted = devobj->pPublicDM->dmMediaType;
  const WCHAR* slots = reinterpret_cast<const WCHAR*>(names.get());
  for (int i = 0; i < count; ++i) {
    DWORD id = 0;
    std::memcpy(&id, ids.get() + static_cast<size_t>(i) * sizeof(DWORD), sizeof id);
    if (id != wanted) continue;
    if (!WriteMediaNameCommand(devobj, slots + static_cast<size_t>(i) * kCapabilityNameUnits)) {
      return;
    }
  }
}

void WriteDuplex(PDEVOBJ devobj) noexcept {
  if (!RecordsPresent(devobj)) return;
  int binding = 0;  // simplex, also for a value the printer does not know
  switch (devobj->pPublicDM->dmDuplex) {
    case DMDUP_VERTICAL:
      binding = 1;
      break;
    case DMDUP_HORIZONTAL:
      binding = 2;
      break;
    default:
      break;
  }
  SendPclCommand(devobj, "\x1b&l%dS", binding);
}

}  // namespace vq
