// The drawing and page functions a printer driver may hook, with their function indices.
#pragma once

#include "ddi/objects.h"

// Pairs the number of each driver function with the C signature needed to call it. A driver's
// table carries untyped pointers tagged with these numbers; FindDriverHook compares the tags with
// an INDEX_ constant, and the caller casts the result to the PFN_ type of the same name. Nothing
// checks that cast, so a constant and its type must be used and changed together. The values are
// the fixed numbering of the Windows driver interface, gaps included, and must not be renumbered.
inline constexpr ULONG INDEX_DrvRealizeBrush = 12;
// The only function here that is given the driver's DHPDEV instead of a surface. Its result is one
// of the DCR_ values, not a BOOL.
inline constexpr ULONG INDEX_DrvDitherColor = 13;
inline constexpr ULONG INDEX_DrvStrokePath = 14;
inline constexpr ULONG INDEX_DrvFillPath = 15;
// Takes separate brushes for the outline and the interior but a single clip and brush origin, so
// both parts of the figure share them.
inline constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
inline constexpr ULONG INDEX_DrvPaint = 17;
// The general transfer, with mask, brush and ROP; a stretch that carries a ROP ends up here once
// it has been broken down.
inline constexpr ULONG INDEX_DrvBitBlt = 18;
// Has no mask, brush or ROP parameter, so it can express only a copy. Whatever limits the copied
// pixels has to reach the driver through the clip.
inline constexpr ULONG INDEX_DrvCopyBits = 19;
inline constexpr ULONG INDEX_DrvStretchBlt = 20;
inline constexpr ULONG INDEX_DrvTextOut = 23;
// Answers a ULONG in which 0 means not supported and kEscapeError, 0xFFFFFFFF, means failure. A
// plain non-zero test would therefore take a failure for success; compare the answer as a signed
// value.
inline constexpr ULONG INDEX_DrvEscape = 24;
inline constexpr ULONG INDEX_DrvLineTo = 31;
// The page and document numbers do not follow the order of calls: a job runs StartDoc (35),
// StartPage (33), SendPage (32), EndDoc (34). Do not derive a sequence from them.
inline constexpr ULONG INDEX_DrvSendPage = 32;
inline constexpr ULONG INDEX_DrvStartPage = 33;
inline constexpr ULONG INDEX_DrvEndDoc = 34;
inline constexpr ULONG INDEX_DrvStartDoc = 35;
// Has the same signature as DrvNextBand, so the compiler cannot notice if the two are swapped;
// only the index tells them apart.
inline constexpr ULONG INDEX_DrvStartBanding = 57;
inline constexpr ULONG INDEX_DrvNextBand = 58;
inline constexpr ULONG INDEX_DrvGradientFill = 68;
// Not interchangeable with DrvStretchBlt: the signature adds a brush and a ROP at the end, so a
// pointer found under one index must not be called through the other's type. The ROP is a DWORD
// here, while DrvBitBlt takes a ROP4.
inline constexpr ULONG INDEX_DrvStretchBltROP = 69;
inline constexpr ULONG INDEX_DrvPlgBlt = 70;
inline constexpr ULONG INDEX_DrvAlphaBlend = 71;
// Takes the transparent colour as a plain number followed by a reserved argument, and has no mask
// parameter.
inline constexpr ULONG INDEX_DrvTransparentBlt = 74;

// Answers of DrvDitherColor.
inline constexpr ULONG DCR_SOLID = 0;
// Compare these answers by value: DCR_SOLID is 0, so testing the result for truth would read a
// solid colour as a failure.
inline constexpr ULONG DCR_DRIVER = 1;
inline constexpr ULONG DCR_HALFTONE = 2;

using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                                     SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 RECTL* prclDest, POINTL* pptlSrc);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                               XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                               BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                   CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUST* pca,
                                   POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                   POINTL* pptlMask, ULONG iMode);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                      CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUST* pca,
                                      POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                      POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
using PFN_DrvPlgBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco,
                               XLATEOBJ* pxlo, COLORADJUST* pca, POINTL* pptlBrushOrg,
                               POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);
using PFN_DrvTransparentBlt = BOOL (*)(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco,
                                       XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                                       ULONG iTransColor, ULONG ulReserved);
using PFN_DrvAlphaBlend = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                   RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj);
using PFN_DrvGradientFill = BOOL (*)(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                     TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh,
                                     RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                   BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs,
                                   MIX mix);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                                 POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs,
                                          BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                          FLONG flOptions);
using PFN_DrvPaint = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                              MIX mix);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2,
                               LONG y2, RECTL* prclBounds, MIX mix);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvEscape = ULONG (*)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                PVOID pvOut);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* pso, FLONG fl);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
