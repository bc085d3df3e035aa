// A font as an application asks for it: the record fonts are created from, which the device
// information also carries as the device's default font.
#pragma once

#include "win32/types.h"

inline constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
  LONG lfHeight;      // < 0: character (em) height in pixels; > 0: cell height; 0: the default
  LONG lfWidth;       // average character width in pixels; 0: the design's own
  LONG lfEscapement;  // tenths of a degree, counter-clockwise; the glyphs turn with it
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];  // need not hold a NUL when all 32 units are used
};
static_assert(sizeof(LOGFONTW) == 92);
