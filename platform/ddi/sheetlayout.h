// The layout of a sheet that the driver's print processor hands its plug-in before the sheet's
// pages (private escape 3883): the printable area and the sheet in device pixels, and where each
// of its logical pages lies, which the plug-in draws their watermarks from. The record is
// little-endian; the print processor writes it and the plug-in reads it.
#pragma once

#include <cstddef>

#include "win32/types.h"

namespace vq::sheet_layout {

inline constexpr ULONG kEscape = 3883;
inline constexpr size_t kSize = 436;
inline constexpr size_t kLogicalPages = 16;

// 32-bit words of the header.
inline constexpr size_t kLayoutWidth = 0;
inline constexpr size_t kLayoutHeight = 4;
inline constexpr size_t kSheetWidth = 8;
inline constexpr size_t kSheetHeight = 12;
inline constexpr size_t kDocumentPageCount = 20;
inline constexpr size_t kLayoutTurned = 36;
inline constexpr size_t kPageModeFlag = 44;
// The logical pages' entries, one after the other.
inline constexpr size_t kPages = 52;
inline constexpr size_t kPageBytes = 24;
// Inside one logical page's entry: five 32-bit words and the 16-bit orientation.
inline constexpr size_t kPageNumber = 0;
inline constexpr size_t kLeft = 4;
inline constexpr size_t kTop = 8;
inline constexpr size_t kRight = 12;
inline constexpr size_t kBottom = 16;
inline constexpr size_t kOrientation = 20;

static_assert(kPages + kPageBytes * kLogicalPages == kSize);
static_assert(kOrientation + 2 <= kPageBytes);
static_assert(kPageModeFlag + 4 <= kPages);

}  // namespace vq::sheet_layout
