// Graphics engine services for printer drivers.
#pragma once

#include "ddi/objects.h"

inline constexpr ULONG PAL_INDEXED = 0x00000001;
inline constexpr ULONG PAL_BITFIELDS = 0x00000002;
inline constexpr ULONG PAL_RGB = 0x00000004;
inline constexpr ULONG PAL_BGR = 0x00000008;

// A palette of the given mode; for PAL_INDEXED the colours are copied, for PAL_BITFIELDS the
// three masks are kept. Null (with the last error set) when the mode is unknown or memory runs
// out.
VQ_EXPORT HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                    FLONG flGreen, FLONG flBlue);
VQ_EXPORT BOOL EngDeletePalette(HPALETTE hpal);

namespace vq {
// What the engine knows of a palette it made; null for a handle it did not make or has deleted.
struct PaletteInfo {
  ULONG mode;
  ULONG colourCount;
  const ULONG* colours;
  FLONG redMask, greenMask, blueMask;
};
VQ_EXPORT const PaletteInfo* LookupPalette(HPALETTE hpal);
// Palettes created and not yet deleted, for leak checks.
VQ_EXPORT size_t LivePaletteCount();
}  // namespace vq
