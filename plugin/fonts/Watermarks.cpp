#include "fonts/Watermarks.h"

#include <cstdint>

#include "settings/RenderDevmode.h"

namespace vq {

int EffectivePagesPerSheet(const RenderPdev* pdev, const void* privateDevmode,
                           const DEVMODEW* publicDevmode) noexcept {
  if (privateDevmode == nullptr) return 1;
  int pages = 1;
  switch (DevmodeInt32<devmode::kPagesPerSheetIndex>(privateDevmode)) {
    case 2:
      pages = 2;
      break;
    case 3:
      pages = 4;
      break;
    case 4:
      pages = 6;
      break;
    case 5:
      pages = 9;
      break;
    case 6:
    case 7:
      pages = 16;
      break;
    default:
      break;
  }
  // A single-page layout only spreads over a sheet when both sides are printed.
  const bool simplex = publicDevmode != nullptr && publicDevmode->dmDuplex == DMDUP_SIMPLEX;
  if (DevmodeInt32<devmode::kSinglePageLayout>(privateDevmode) != 0 && simplex &&
      DevmodeInt32<devmode::kManualDuplexSetting>(privateDevmode) == 0 &&
      (pdev == nullptr || pdev->manualDuplexActive == 0)) {
    pages = 1;
  }
  return pages;
}

bool WatermarkApplies(PDEVOBJ devobj, const RenderPdev* pdev, const void* privateDevmode,
                      int index) noexcept {
  if (devobj == nullptr || pdev == nullptr || privateDevmode == nullptr) return false;
  if (index < 0 || index >= kLogicalPageRecordCount) return false;
  if (DevmodeInt32<devmode::kWatermarkEnabled>(privateDevmode) != 1) return false;
  const LogicalPageRecord& page = pdev->logicalPageRecords[index];
  if (page.pageOrientation == 0 || pdev->jobDatatype != 1) return false;
  // A count or number from the print processor that reads as negative is out of range too.
  const auto pages = static_cast<std::uint32_t>(pdev->documentPageCount);
  return pages != 0 && static_cast<std::uint32_t>(page.pageNumber) <= pages;
}

bool WatermarkTextNeedsBitmaps(const void* privateDevmode) noexcept {
  if (privateDevmode == nullptr) return false;
  const auto* text = static_cast<const std::uint8_t*>(privateDevmode) + devmode::kWatermarkText;
  for (size_t i = 0; i < devmode::kTextUnits; ++i) {
    const std::uint16_t unit = devmode_bytes::Load16(text + 2 * i);
    if (unit == 0) break;
    if (unit > 0x7F) return true;
  }
  return false;
}

// The label and bitmap drawings need the soft-font download, which is not in place yet.

void DrawLabelWatermark(PDEVOBJ, RenderPdev*, const void*, int) noexcept {}

void DrawBitmapWatermark(PDEVOBJ, RenderPdev*, const void*, int) noexcept {}

}  // namespace vq
