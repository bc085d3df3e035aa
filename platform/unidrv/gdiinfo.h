// What a printer driver reports of its device when a device context is enabled.
#pragma once

#include "ddi/objects.h"
#include "gdi/logfont.h"

// Defines the two records in which a printer driver describes its device: GDIINFO for resolution,
// paper, colour and halftoning, DEVINFO for drawing abilities and default fonts. Both go through
// IPrintOemUni::EnablePDEV, each with its byte count. The colour structures are held inside
// GDIINFO by value, so a change to any of them shifts the members behind ciDevice.
struct CIECHROMA {
  LONG x;
  LONG y;
  LONG Y;
};

struct COLORINFO {
  // Chromaticities and gammas are integers scaled by 10000, so a gamma of 2.2 is stored as 22000.
  CIECHROMA Red, Green, Blue, Cyan, Magenta, Yellow, AlignmentWhite;
  LONG RedGamma, GreenGamma, BlueGamma;
  LONG MagentaInCyanDye, YellowInCyanDye, CyanInMagentaDye, YellowInMagentaDye, CyanInYellowDye,
      MagentaInYellowDye;
};

struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;  // printable width in device pixels
  ULONG ulVertRes;  // printable height in device pixels
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  // Lies between the paper's corner and the printable area. Paper 5100 pixels wide with 100
  // unprintable at either side has szlPhysSize.cx 5100, ptlPhysOffset.x 100 and ulHorzRes 4900.
  POINTL ptlPhysOffset;  // unprintable left and top margins
  SIZEL szlPhysSize;     // the whole paper in device pixels
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  // The size shared by the three patterns below, which hold one byte per cell: 16 by 16 means 256
  // bytes each.
  ULONG cxHTPat;
  ULONG cyHTPat;
  BYTE* pHTPatA;
  BYTE* pHTPatB;
  BYTE* pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
};

inline constexpr ULONG DT_RASPRINTER = 2;
inline constexpr ULONG HT_FLAG_ADDITIVE_PRIMS = 0x00000004;
inline constexpr ULONG HT_FORMAT_24BPP = 5;
inline constexpr ULONG HT_PATSIZE_SUPERCELL_M = 19;

struct DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
};

inline constexpr FLONG GCAPS_BEZIERS = 0x00000001;
inline constexpr FLONG GCAPS_GEOMETRICWIDE = 0x00000002;
inline constexpr FLONG GCAPS_ALTERNATEFILL = 0x00000004;
inline constexpr FLONG GCAPS_WINDINGFILL = 0x00000008;
inline constexpr FLONG GCAPS_HALFTONE = 0x00000010;
inline constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
inline constexpr FLONG GCAPS_HORIZSTRIKE = 0x00000040;
inline constexpr FLONG GCAPS_VERTSTRIKE = 0x00000080;
inline constexpr FLONG GCAPS_OPAQUERECT = 0x00000100;
inline constexpr FLONG GCAPS_DONTJOURNAL = 0x00002000;
inline constexpr FLONG GCAPS_SCREENPRECISION = 0x20000000;
inline constexpr FLONG GCAPS_FONT_RASTERIZER = 0x40000000;
// Takes the top bit, so test it by masking and comparing with zero; in a signed copy the value
// would be negative.
inline constexpr FLONG GCAPS_NUKEFONTS = 0x80000000;
