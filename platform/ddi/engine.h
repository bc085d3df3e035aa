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

// ---- Paths -------------------------------------------------------------------------------------

// Restarts the enumeration of the path's records.
VQ_EXPORT void PATHOBJ_vEnumStart(PATHOBJ* ppo);
// Fills *ppd with the next record (its points stay the path's own until it is deleted); TRUE
// while more records follow. A path without records, or one the engine did not make, answers
// FALSE with a count of 0.
VQ_EXPORT BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// Frees a path the engine made (CLIPOBJ_ppoGetPath, vq::MakePath); anything else is ignored.
VQ_EXPORT void EngDeletePath(PATHOBJ* ppo);

// ---- Clip regions ------------------------------------------------------------------------------

// Restarts the enumeration in the given order (CD_*) and answers the number of rectangles, or
// CLIPOBJ_ENUM_LIMIT when there are more than cLimit of them (0 is no limit). The limit only
// shapes the answer; the enumeration always covers the whole region. A DC_TRIVIAL or DC_RECT clip
// enumerates rclBounds as its one rectangle.
VQ_EXPORT ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection,
                                   ULONG cLimit);
// Fills the ENUMRECTS at pv, cj bytes long, with as many rectangles as it holds (the count
// first); TRUE while more follow. A buffer with no room for one rectangle gets a count of 0.
VQ_EXPORT BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv);
// The region's outline: one closed figure per rectangle, all turning the same way, so that a
// fill with either rule covers exactly the region. Free it with EngDeletePath.
VQ_EXPORT PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);
// An empty clip (no rectangles, bounds 0) whose bounds and complexities the caller fills.
VQ_EXPORT CLIPOBJ* EngCreateClip();
VQ_EXPORT void EngDeleteClip(CLIPOBJ* pco);

// ---- Brushes -----------------------------------------------------------------------------------

// The brush's realization: the one already made, else the driver's DrvRealizeBrush is asked
// once (see vq::RegisterDriverHooks). Null for a solid brush, without the hook, or when the
// driver refused.
VQ_EXPORT PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
// cj zero-filled bytes owned by the brush and freed with it; the last block allocated while the
// driver realizes the brush becomes its realization.
VQ_EXPORT PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
// The solid colour, or 0xFFFFFFFF for a pattern or hatch brush.
VQ_EXPORT ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);

// ---- Colour translation ------------------------------------------------------------------------

// The device colour of a source colour (a palette index or a 16/24/32-bit pixel value). Without
// a translation object, or with a trivial one, the colour is unchanged; an index beyond the
// table gives 0.
VQ_EXPORT ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
// The table of an indexed source (cEntries device colours), or null.
VQ_EXPORT ULONG* XLATEOBJ_piVector(XLATEOBJ* pxlo);

// ---- Transforms --------------------------------------------------------------------------------

// Writes the matrix (when pxform is given) and answers its kind (GX_*), DDI_ERROR without a
// transform the engine knows.
VQ_EXPORT ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
// Transforms cPoints points (x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy), rounded to the
// nearest. FALSE for an unknown mode or transform, a singular matrix under an inverse mode, or a
// result beyond 32 bits.
VQ_EXPORT BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn,
                                    PVOID pvOut);

// ---- Surfaces ----------------------------------------------------------------------------------

// A bitmap of sizl in one of the six BMF_*BPP formats. Rows are DWORD-aligned; with pvBits the
// caller's memory is used with lWidth bytes per row (at least the aligned row length), else the
// engine allocates zero-filled rows and lWidth is not used. Bottom-up unless fl has BMF_TOPDOWN.
// Null with the last error set for a bad size or format, or when memory runs out.
VQ_EXPORT HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// The surface of a bitmap handle; null for an unknown handle. Locks nest.
VQ_EXPORT SURFOBJ* EngLockSurface(HSURF hsurf);
VQ_EXPORT void EngUnlockSurface(SURFOBJ* pso);
// Frees the bitmap; FALSE for an unknown handle.
VQ_EXPORT BOOL EngDeleteSurface(HSURF hsurf);

// ---- Text --------------------------------------------------------------------------------------

// Converts BytesInUnicodeString bytes of UTF-16 to the ANSI code page, writing at most
// MaxBytesInMultiByteString bytes (whole characters, no NUL added) and their number.
VQ_EXPORT void EngUnicodeToMultiByteN(LPSTR MultiByteString, ULONG MaxBytesInMultiByteString,
                                      ULONG* BytesInMultiByteString, PWSTR UnicodeString,
                                      ULONG BytesInUnicodeString);

// ---- The engine's own drawing ------------------------------------------------------------------
// Each reports itself to the engine observer ("engine Eng<Name>") and breaks the call into the
// driver's simpler hooks (platform/ddi/decompose.cpp); TRUE only when all of them succeeded.

VQ_EXPORT BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                         XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                         BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
VQ_EXPORT BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                             XLATEOBJ* pxlo, COLORADJUST* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                             RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
VQ_EXPORT BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                XLATEOBJ* pxlo, COLORADJUST* pca, POINTL* pptlHTOrg,
                                RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                                BRUSHOBJ* pbo, DWORD rop4);
VQ_EXPORT BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco,
                         XLATEOBJ* pxlo, COLORADJUST* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx,
                         RECTL* prcl, POINTL* pptl, ULONG iMode);
VQ_EXPORT BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor,
                                 ULONG ulReserved);
VQ_EXPORT BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                             RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj);
VQ_EXPORT BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                               ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                               POINTL* pptlDitherOrg, ULONG ulMode);
