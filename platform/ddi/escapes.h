// The standard printer escapes a driver's DrvEscape answers, and the record of the
// pattern-rectangle escape.
#pragma once

#include <cstddef>
#include <type_traits>

#include "win32/types.h"

inline constexpr ULONG QUERYESCSUPPORT = 8;
inline constexpr ULONG PASSTHROUGH = 19;
inline constexpr ULONG GETTECHNOLOGY = 20;
inline constexpr ULONG DRAWPATTERNRECT = 25;

// An escape's answer for a call it could not carry out (a buffer too small for its record, a
// malformed input): less than zero, which callers tell both from success (positive) and from
// an escape that is not supported (0).
inline constexpr ULONG kEscapeError = static_cast<ULONG>(-1);

// The rectangle of DRAWPATTERNRECT: position and size in device units, then how it is filled
// (0 black, 1 white, 2 a shading of wPattern percent).
struct DRAWPATRECT {
  POINTL ptPosition;
  POINTL ptSize;
  WORD wStyle;
  WORD wPattern;
};
static_assert(std::is_standard_layout_v<DRAWPATRECT>);
static_assert(sizeof(DRAWPATRECT) == 20);
static_assert(offsetof(DRAWPATRECT, ptPosition) == 0);
static_assert(offsetof(DRAWPATRECT, ptSize) == 8);
static_assert(offsetof(DRAWPATRECT, wStyle) == 16);
static_assert(offsetof(DRAWPATRECT, wPattern) == 18);

// The same record as 16-bit applications send it: x, y, cx and cy as signed 16-bit values.
struct DRAWPATRECT16 {
  SHORT x;
  SHORT y;
  SHORT cx;
  SHORT cy;
  WORD wStyle;
  WORD wPattern;
};
static_assert(std::is_standard_layout_v<DRAWPATRECT16>);
static_assert(sizeof(DRAWPATRECT16) == 12);
static_assert(offsetof(DRAWPATRECT16, cy) == 6);
static_assert(offsetof(DRAWPATRECT16, wStyle) == 8);
static_assert(offsetof(DRAWPATRECT16, wPattern) == 10);

// A DRAWPATRECT followed by a 32-bit reference to the transform it is drawn with.
inline constexpr size_t kDrawPatRectWithTransformSize = sizeof(DRAWPATRECT) + 4;
