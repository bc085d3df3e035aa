// The font services of a screen device context: fonts are made from a LOGFONTW, selected into a
// DC of the screen and asked for their file data, metrics, widths and glyph bitmaps. Face names
// resolve through the machine's font table (Environment::system.fonts) first and then through
// the fonts installed on this computer. The screen has 96 pixels per inch.
#pragma once

#include <string>

#include "gdi/logfont.h"
#include "win32/errors.h"
#include "win32/types.h"

using HDC = void*;
using HWND = void*;
using HGDIOBJ = void*;
using HFONT = void*;

inline constexpr DWORD GDI_ERROR = 0xFFFFFFFF;
inline const HGDIOBJ HGDI_ERROR = reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(-1));

inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_THIN = 100;
inline constexpr LONG FW_LIGHT = 300;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_MEDIUM = 500;
inline constexpr LONG FW_SEMIBOLD = 600;
inline constexpr LONG FW_BOLD = 700;
inline constexpr LONG FW_HEAVY = 900;

inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;

// tmPitchAndFamily: note that TMPF_FIXED_PITCH set means a variable-pitch font.
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;
inline constexpr BYTE TMPF_VECTOR = 0x02;
inline constexpr BYTE TMPF_TRUETYPE = 0x04;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
using LPSIZE = SIZE*;

using LPLOGFONTW = LOGFONTW*;

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
using LPTEXTMETRICW = TEXTMETRICW*;

struct FIXED {
  WORD fract;
  SHORT value;
};
struct MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
};

// Glyph metrics in pixels with y upward: the origin is the top-left corner of the black box
// relative to the pen position on the baseline; the cell increment is the pen's move, turned
// with the font's escapement.
struct GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;
  SHORT gmCellIncX;
  SHORT gmCellIncY;
};
using LPGLYPHMETRICS = GLYPHMETRICS*;

static_assert(sizeof(LOGFONTW) == 92 && sizeof(TEXTMETRICW) == 60);
static_assert(sizeof(MAT2) == 16 && sizeof(GLYPHMETRICS) == 20);

inline constexpr UINT GGO_METRICS = 0;
inline constexpr UINT GGO_BITMAP = 1;
inline constexpr UINT GGO_GLYPH_INDEX = 0x80;  // the character argument is a glyph index

// A DC of the screen for a null window (there are no windows on this machine: any other handle
// gives null). It starts with the system font selected. ReleaseDC answers 1 when it released a
// DC of this machine, else 0.
VQ_EXPORT HDC GetDC(HWND hwnd);
VQ_EXPORT int ReleaseDC(HWND hwnd, HDC hdc);

// A font for the description. The face is resolved and its file read and checked here, so a
// font file that cannot be read or is damaged gives null (ERROR_INVALID_DATA, or
// ERROR_FILE_NOT_FOUND for a file of the font table that is missing). A null description or a
// height or width beyond 16384 pixels gives null with ERROR_INVALID_PARAMETER.
VQ_EXPORT HFONT CreateFontIndirectW(const LOGFONTW* lplf);
// Selects a font into a DC and answers the font it replaces; null for a bad DC or font.
VQ_EXPORT HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// Frees a font. A font still selected into a DC, or an unknown handle, is refused (FALSE); the
// system font is never freed and answers TRUE.
VQ_EXPORT BOOL DeleteObject(HGDIOBJ ho);

// The selected font's file data: table 0 is the whole file, any other value names a table by its
// four tag characters as they lie in the file, read as a DWORD (the first character in the low
// byte: 'head' is 0x64616568). Copies from `dwOffset` into the table at most `cjBuffer` bytes
// and answers how many; a null buffer or a zero size answers the bytes available from the
// offset. GDI_ERROR for a font that is not a TrueType file, a table it does not have, or an
// offset past the table's end.
VQ_EXPORT DWORD GetFontData(HDC hdc, DWORD dwTable, DWORD dwOffset, PVOID pvBuffer, DWORD cjBuffer);

VQ_EXPORT BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
// The face name of the selected font as it was resolved, with its NUL, cut to `c` units; answers
// the units written without the NUL (with a null buffer, the units needed with the NUL).
VQ_EXPORT int GetTextFaceW(HDC hdc, int c, LPWSTR lpName);

// GGO_METRICS or GGO_BITMAP (optionally with GGO_GLYPH_INDEX). A bitmap is 1 bit per pixel,
// rows top first, each padded to a whole number of 32-bit words, turned with the font's
// escapement and then transformed by `lpmat2` (which is required). Answers the bitmap's size
// in bytes: with a null buffer or a zero size only that (and the metrics); a smaller buffer is
// GDI_ERROR. A glyph that paints nothing (a space) is a 1 x 1 blank bitmap of 4 bytes, so that
// its size always matches its black box.
VQ_EXPORT DWORD GetGlyphOutlineW(HDC hdc, UINT uChar, UINT fuFormat, LPGLYPHMETRICS lpgm,
                                 DWORD cjBuffer, LPVOID pvBuffer, const MAT2* lpmat2);

// The text's width (the sum of the advances along the baseline, before any escapement) and the
// font's height. Surrogate pairs count as one character.
VQ_EXPORT BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpSize);
// The advance widths of the characters iFirst to iLast.
VQ_EXPORT BOOL GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, PINT lpBuffer);

namespace vq {
// A private font held in memory for this process's jobs, as AddFontMemResourceEx gives one:
// the bytes are copied and the font is selectable under `face` (before the machine's font
// table and the installed fonts) until RemovePrivateFont. False (ERROR_INVALID_PARAMETER) for
// an empty font or face, or a face longer than a LOGFONTW holds.
VQ_EXPORT bool AddPrivateFont(const std::u16string& face, const void* data, size_t size);
VQ_EXPORT bool RemovePrivateFont(const std::u16string& face);
// DCs, fonts and text objects (gdi/textobjects.h) made and not yet freed, for leak checks.
VQ_EXPORT size_t LiveGdiObjectCount();
}  // namespace vq
