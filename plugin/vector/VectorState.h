// The stateful VQ-GL/2 commands. Each emitter remembers in the PDEV the last value it sent and
// writes nothing for an unchanged value unless forced, so that long runs of drawing calls with
// the same attributes add no bytes; the vector setup forces the defaults. A value is remembered
// only once its command was handed to the host.
//
// Every emitter answers false, writing nothing, without the device object's PDEV (last error
// ERROR_INVALID_DATA); the length conversions also without a usable resolution, and for a
// value that does not fit the printer's 32-bit millionths.
#pragma once

#include <array>
#include <cstdint>

#include "core/RenderPdev.h"
#include "unidrv/printoem.h"

namespace vq {

// The pens the vector setup defines, and the ranges the two pen-colour caches own.
inline constexpr std::int32_t kWhitePen = 0;
inline constexpr std::int32_t kBlackPen = 1;
inline constexpr std::int32_t kStrokePenCacheFirstPen = 2;
inline constexpr std::int32_t kFillPenCacheFirstPen = 7;
inline constexpr std::int32_t kDefaultPenCount = 12;

// Line attributes: the LA kinds and the values the setup chooses.
inline constexpr std::int32_t kLineAttributeCap = 1;
inline constexpr std::int32_t kLineAttributeJoin = 2;
inline constexpr std::int32_t kLineAttributeMiterLimit = 3;
inline constexpr std::int32_t kLineCapButt = 1;
inline constexpr std::int32_t kLineJoinMitered = 1;

// Fill types: solid, and the shading whose option is a level.
inline constexpr std::int32_t kFillTypeSolid = 1;
inline constexpr std::int32_t kFillTypeShading = 10;

// The user line type the dash patterns are loaded into, and the pattern length the printer
// assumes after a solid line type, in millimetres.
inline constexpr std::int32_t kUserLineType = 8;
inline constexpr float kDefaultPatternLength = 5.0f;

// The remembered input window that stands for none.
inline constexpr RECTL kNoInputWindow = {-1, -1, -1, -1};

// Force bits of SetTransparency.
inline constexpr unsigned kForceSourceTransparency = 1u << 0;
inline constexpr unsigned kForcePatternTransparency = 1u << 1;

// The ROP3 that applies each GDI mix (the low four bits of the foreground R2 code) with the
// brush as pattern; index 0 is R2_WHITE, which GDI numbers 16.
inline constexpr std::array<std::uint8_t, 16> kMixTable = {255, 0,   5,   10,  15,  80,  85,  90,
                                                           95,  160, 165, 170, 175, 240, 245, 250};

constexpr std::int32_t RopFromMix(MIX mix) { return kMixTable[mix & 0x0F]; }

// Marks every pen of both pen-colour caches free; pens 0 and 1 keep the setup's white and black.
void EmptyPenColourCaches(RenderPdev& pdev) noexcept;

// "PP" with the value.
bool SetPixelPlacement(PDEVOBJ devobj, std::int32_t placement, bool force) noexcept;

// "IW;": no window. Sent when forced or a window is remembered.
bool ResetInputWindow(PDEVOBJ devobj, bool force) noexcept;
// "IW" with left, bottom, right, top of the clip rectangle (device pixels, right and bottom
// exclusive as GDI gives them). Except under the masking ROP 0 the window grows by one pixel
// on every side; under ROP 0 an edge within a few pixels of the remembered window snaps to it,
// so that adjacent clip bands meet exactly. False without a rectangle.
bool SetInputWindow(PDEVOBJ devobj, const RECTL* rect, bool force) noexcept;

// "WU0;PW<mm>;": the pen width given in device pixels.
bool SetPenWidth(PDEVOBJ devobj, float pixels, bool force) noexcept;

// "LT;": solid lines.
bool SetSolidLineType(PDEVOBJ devobj, bool force) noexcept;
// "LT8,<mm>,1;": the user line type with its pattern length given in device pixels.
bool SetUserLineType(PDEVOBJ devobj, float patternPixels, bool force) noexcept;

// "LA2,<join>;", "LA1,<cap>;" and "LA3,<limit>;".
bool SetLineJoin(PDEVOBJ devobj, std::int32_t join, bool force) noexcept;
bool SetLineCap(PDEVOBJ devobj, std::int32_t cap, bool force) noexcept;
bool SetMiterLimit(PDEVOBJ devobj, float limit, bool force) noexcept;

// "NP<n>;". Without force it goes out only when more pens are asked for than were declared:
// the declared count never shrinks.
bool SetPenCount(PDEVOBJ devobj, std::int32_t count, bool force) noexcept;

// "FT1;" and "FT<type>,<option>;". A shading level travels as its low 16 bits.
bool SetSolidFill(PDEVOBJ devobj, bool force) noexcept;
bool SetFillType(PDEVOBJ devobj, std::int32_t type, std::int32_t option, bool force) noexcept;

// "PC<pen>,<red>,<green>,<blue>;" for a colour with red in bits 0-7; always sent.
bool DefinePen(PDEVOBJ devobj, std::int32_t pen, std::uint32_t colour) noexcept;
// "SP<pen>;"; always sent.
bool SelectPen(PDEVOBJ devobj, std::int32_t pen) noexcept;

// The raster operation: "MC1,<rop>;" while the vector palette is the active one, else the PCL
// "\x1b*l<rop>O". Sent only for a ROP that differs from the last one sent.
bool SetRop(PDEVOBJ devobj, std::int32_t rop) noexcept;
bool SetRopFromMix(PDEVOBJ devobj, MIX mix) noexcept;
bool SetRopFromRop4(PDEVOBJ devobj, ROP4 rop4) noexcept;

// The PCL source and pattern transparency modes, "\x1b*v<n>N" and "\x1b*v<n>O", each sent when
// it changed or its force bit is set.
bool SetTransparency(PDEVOBJ devobj, std::int32_t source, std::int32_t pattern,
                     unsigned forceBits) noexcept;

}  // namespace vq
