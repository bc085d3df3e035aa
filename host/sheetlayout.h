// What the print processor tells the plug-in before it plays a sheet: the printable area, the
// sheet and where each logical page of it lies (escape 3883), which is what the plug-in draws
// the logical pages' watermarks from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ddi/sheetlayout.h"
#include "jobspec.h"

namespace vq::host {

inline constexpr ULONG kSheetLayoutEscape = sheet_layout::kEscape;
inline constexpr size_t kSheetLayoutBytes = sheet_layout::kSize;
inline constexpr size_t kSheetLayoutPages = sheet_layout::kLogicalPages;

struct LogicalPagePlace {
  std::int32_t pageNumber = 0;   // in the document as printed, from 1
  RECTL box{};                   // device pixels on the printable surface
  std::int16_t orientation = 1;  // 1 portrait, 2 landscape
};

struct SheetLayout {
  LONG layoutWidth = 0;  // the printable area, device pixels
  LONG layoutHeight = 0;
  LONG sheetWidth = 0;  // the whole sheet
  LONG sheetHeight = 0;
  std::int32_t documentPages = 0;       // the pages the document prints
  bool turned = false;                  // its pages lie a quarter turn from the sheet
  std::vector<LogicalPagePlace> pages;  // at most kSheetLayoutPages; more are left out
};

// The escape's input record: little-endian words, the logical pages from byte 52 on.
Bytes SheetLayoutRecord(const SheetLayout& layout);

// The escape call that hands the layout to the plug-in, the first call of the sheet's page.
PageCall SheetLayoutCall(const SheetLayout& layout);

}  // namespace vq::host
