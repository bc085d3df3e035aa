/*
 * Turns pen, line, fill, clip, raster and transparency requests into VQ-GL/2 or PCL commands. The
 * emitters that take a force flag share one sequence: find the caches in the PDEV, bring the
 * request into the form that is sent, compare it with the remembered value, write, then store. The
 * ROP and the transparency modes are remembered in the PDEV itself, the rest in its
 * vectorStateCaches. SetInputWindow reads the remembered ROP to choose between growing and
 * snapping, so SetRop has to come before it. Defining or selecting a pen leaves no trace here.
 */
#include "vector/VectorState.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/PclOutput.h"
#include "devicecmd/ColourControl.h"
#include "vector/VectorRect.h"
#include "vector/VectorWriter.h"
#include "win32/errors.h"

namespace vq {
namespace {

constexpr char kPixelPlacement[] = "PP";
constexpr char kInputWindow[] = "IW";
constexpr char kLineAttributes[] = "LA";
constexpr char kSelectPen[] = "SP";
// In the patterns passed to WriteVectorFormat, %f takes a std::int32_t of millionths, not a double
// as printf would. The values therefore come out of ToMillionths first.
constexpr char kPenWidthPattern[] = "WU%d;PW%f;";
constexpr std::int32_t kPenWidthInMillimetres = 0;  // the WU unit
constexpr char kSolidLineType[] = "LT;";
constexpr char kUserLineTypePattern[] = "LT%d,%f,1;";
constexpr char kMiterLimitPattern[] = "LA%d,%f;";
constexpr char kPenCountPattern[] = "NP%d;";
constexpr char kSolidFillPattern[] = "FT%d;";
constexpr char kFillTypePattern[] = "FT%d,%d;";
constexpr char kDefinePenPattern[] = "PC%d,%d,%d,%d;";
constexpr char kVectorRopPattern[] = "MC1,%d;";
constexpr char kPclRopPattern[] = "\x1b*l%dO";
constexpr char kSourceTransparencyPattern[] = "\x1b*v%dN";
constexpr char kPatternTransparencyPattern[] = "\x1b*v%dO";

// Below this resolution an input-window edge snaps to the remembered one within 2 pixels,
// from it on within 4.
constexpr int kFineResolution = 600;
constexpr std::int64_t kCoarseSnap = 2;
constexpr std::int64_t kFineSnap = 4;
// The masking fill that draws clip bands edge to edge.
constexpr std::int32_t kMaskingRop = 0;

// Points into the PDEV, so what an emitter stores through it lasts until the next call. Null means
// there is no PDEV, and callers give up before writing.
VectorStateCaches* CachesOrRefuse(PDEVOBJ devobj) {
  RenderPdev* pdev = PdevOrRefuse(devobj);
  return pdev != nullptr ? &pdev->vectorStateCaches : nullptr;
}

// A length in device pixels as millimetres and as the formatter's millionths; false when there
// is no resolution to convert with or the result does not fit.
bool MillimetresOf(PDEVOBJ devobj, float pixels, float* millimetres, std::int32_t* millionths) {
  const int resolution = VectorResolution(devobj);
  if (resolution == 0) return false;
  *millimetres = PixelsToMillimetres(pixels, resolution);
  // Signed 32 bits of millionths reach about 2147.48 mm. For example, 6 pixels at 600 dpi are
  // 0.254 mm, or 254000 millionths.
  if (ToMillionths(*millimetres, millionths)) return true;
  SetLastError(ERROR_INVALID_DATA);
  return false;
}

// The stroke cache starts at pen 2 and the fill cache at pen 7. With 12 pens declared, that leaves
// pens 2 to 6 for strokes and 7 to 11 for fills, clear of the setup's white and black.
void EmptyCache(PenColourCache& cache, std::int32_t firstPen) {
  cache.firstPen = firstPen;
  for (PenColourSlot& slot : cache.slots) slot = {-1, 0};
}

// One pixel out on a side, held at the end of the 32-bit range rather than wrapping.
LONG Grown(LONG edge, int direction) {
  const std::int64_t moved = static_cast<std::int64_t>(edge) + direction;
  return static_cast<LONG>(std::clamp<std::int64_t>(moved, std::numeric_limits<LONG>::min(),
                                                    std::numeric_limits<LONG>::max()));
}

// The subtraction is done in 64 bits because two edges at opposite ends of the LONG range differ
// by more than 32 bits hold.
bool Near(LONG a, LONG b, std::int64_t tolerance) {
  return std::llabs(static_cast<std::int64_t>(a) - b) <= tolerance;
}

// Makes a window under the masking ROP meet the remembered one edge to edge when it is a band
// directly above, below, left or right of it. The remembered window itself is no neighbour: a
// band no taller than the tolerance would otherwise snap onto its own edge and close, and the
// masked image drawn in it would be lost.
void SnapToRemembered(RECTL& w, const RECTL& c, std::int64_t tolerance) {
  if (RectsEqual(w, c)) return;
  // Bands one above the other must share left and right exactly; only the facing edges may differ.
  // With (0,100,500,200) remembered and a tolerance of 4, a new (0,201,500,300) gets top 200, so
  // no one-pixel gap is left between the bands.
  if (w.left == c.left && w.right == c.right) {
    if (Near(c.top, w.bottom, tolerance)) {
      w.bottom = c.top;
    } else if (Near(c.bottom, w.top, tolerance)) {
      w.top = c.bottom;
    }
  } else if (w.top == c.top && w.bottom == c.bottom) {
    if (Near(c.right, w.left, tolerance)) {
      w.left = c.right;
    } else if (Near(c.left, w.right, tolerance)) {
      w.right = c.left;
    }
  }
}

// Serves the attributes with whole-number values. The miter limit is a real number and goes
// through WriteVectorFormat instead.
bool SendLineAttribute(PDEVOBJ devobj, std::int32_t kind, std::int32_t value) {
  return WriteVectorCommand(devobj, kLineAttributes, {kind, value});
}

}  // namespace

void EmptyPenColourCaches(RenderPdev& pdev) noexcept {
  EmptyCache(pdev.vectorStateCaches.strokePenCache, kStrokePenCacheFirstPen);
  EmptyCache(pdev.vectorStateCaches.fillPenCache, kFillPenCacheFirstPen);
}

bool SetPixelPlacement(PDEVOBJ devobj, std::int32_t placement, bool force) noexcept {
  VectorStateCaches* caches = CachesOrRefuse(devobj);
  if (caches == nullptr) return false;
  if (!force && caches->currentPixelPlacement == placement) return true;
  if (!WriteVectorCommand(devobj, kPixelPlacement, {placement})) return false;
  // Stored only after the write succeeded. After a failure the old value stays, so the next call
  // with the same placement tries again instead of being skipped.
  caches->currentPixelPlacement = placement;
  return true;
}

bool ResetInputWindow(PDEVOBJ devobj, bool force) noexcept {
  VectorStateCaches* caches = CachesOrRefuse(devobj);
  if (caches == nullptr) return false;
  if (!force && RectsEqual(caches->currentInputWindow, kNoInputWindow)) return true;
  if (!WriteVectorCommand(devobj, kInputWindow, {})) return false;
  caches->currentInputWindow = kNoInputWindow;
  return true;
}

// The caller's rectangle is copied and never changed. The remembered window is the one actually
// sent, after growing or snapping, so later calls compare and snap against the edges the printer
// was given.
bool SetInputWindow(PDEVOBJ devobj, const RECTL* rect, bool force) noexcept {
  RenderPdev* pdev = PdevOrRefuse(devobj);
  if (pdev == nullptr) return false;
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  RECTL& remembered = pdev->vectorStateCaches.currentInputWindow;
  RECTL w = *rect;
  // Under any ROP but the masking one, (10,20,110,70) becomes (9,19,111,71) and is sent as 9, 71,
  // 111, 19. The same rectangle under ROP 0 is not grown, so it counts as a different window.
  if (pdev->currentRop != kMaskingRop) {
    w = {Grown(w.left, -1), Grown(w.top, -1), Grown(w.right, 1), Grown(w.bottom, 1)};
  } else if (!HasZeroArea(&remembered)) {
    // Only a snap tolerance is taken from the resolution; without one the coarse one serves.
    const int resolution = devobj->pPublicDM != nullptr ? devobj->pPublicDM->dmYResolution : 0;
    // kNoInputWindow has zero width and so does not get here: with no window remembered, a band
    // keeps its own edges.
    SnapToRemembered(w, remembered, resolution < kFineResolution ? kCoarseSnap : kFineSnap);
  }
  if (!force && RectsEqual(w, remembered)) return true;
  // y grows downward, so the lower-left corner is (left, bottom).
  if (!WriteVectorCommand(devobj, kInputWindow, {w.left, w.bottom, w.right, w.top})) return false;
  remembered = w;
  return true;
}

bool SetPenWidth(PDEVOBJ devobj, float pixels, bool force) noexcept {
  VectorStateCaches* caches = CachesOrRefuse(devobj);
  if (caches == nullptr) return false;
  float millimetres = 0;
  std::int32_t millionths = 0;
  if (!MillimetresOf(devobj, pixels, &millimetres, &millionths)) return false;
  // Widths are compared in millimetres, after the conversion. A missing resolution or an oversized
  // width therefore fails even when the width would have been unchanged.
  if (!force && caches->currentPenWidth == millimetres) return true;
  if (!WriteVectorFormat(devobj, kPenWidthPattern, kPenWidthInMillimetres, millionths)) {
    return false;
  }
  caches->currentPenWidth = millimetres;
  return true;
}

bool SetSolidLineType(PDEVOBJ devobj, bool force) noexcept {
  VectorStateCaches* caches = CachesOrRefuse(devobj);
  if (caches == nullptr) return false;
  if (!force && caches->userLineTypeActive == 0) return true;
  if (!WriteVector(devobj, kSolidLineType, sizeof kSolidLineType - 1)) return false;
  caches->userLineTypeActive = 0;
  // A plain "LT;" also puts the printer's pattern length back to its default, so the remembered
  // length has to follow.
  caches->currentPatternLength = kDefaultPatternLength;
  return true;
}

bool SetUserLineType(PDEVOBJ devobj, float patternPixels, bool force) noexcept {
  VectorStateCaches* caches = CachesOrRefuse(devobj);
  if (caches == nullptr) return false;
  float millimetres = 0;
  std::int32_t millionths = 0;
  if (!MillimetresOf(devobj, patternPixels, &millimetres, &millionths)) return false;
  // Both the flag and the length must match. After a solid line type the remembered length is 5
  // mm, and a request for a 5 mm pattern must still be sent to make the user line type active.
  if (!force && caches->userLineTypeActive == 1 && caches->currentPatternLength == millimetres) {
    return true;
  }
  if (!WriteVectorFormat(devobj, kUserLineTypePattern, kUserLineType, millionths)) return false;
  caches->userLineTypeActive = 1;
  caches->currentPatternLength = millimetres;
  return true;
}

bool SetLineJoin(PDEVOBJ devobj, std::int32_t join, bool force) noexcept {
  VectorStateCaches* caches = CachesOrRefuse(devobj);
  if (caches == nullptr) return false;
  if (!force && caches->currentLineJoin == join) return true;
  if (!SendLineAttribute(devobj, kLineAttributeJoin, join)) return false;
  caches->currentLineJoin = join;
  return true;
}

bool SetLineCap(PDEVOBJ devobj, std::int32_t cap, bool force) noexcept {
  VectorStateCaches* caches = CachesOrRefuse(devobj);
  if (caches == nullptr) return false;
  if (!force && caches->currentLineCap == cap) return true;
  if (!SendLineAttribute(devobj, kLineAttributeCap, cap)) return false;
  caches->currentLineCap = cap;
  return true;
}

bool SetMiterLimit(PDEVOBJ devobj, float limit, bool force) noexcept {
  VectorStateCaches* caches = CachesOrRefuse(devobj);
  if (caches == nullptr) return false;
  if (!force && caches->currentMiterLimit == limit) return true;
  std::int32_t millionths = 0;
  // The limit is a plain ratio, not a length, so it is scaled to millionths without using the
  // resolution.
  if (!ToMillionths(limit, &millionths)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (!WriteVectorFormat(devobj, kMiterLimitPattern, kLineAttributeMiterLimit, millionths)) {
    return false;
  }
  caches->currentMiterLimit = limit;
  return true;
}

bool SetPenCount(PDEVOBJ devobj, std::int32_t count, bool force) noexcept {
  VectorStateCaches* caches = CachesOrRefuse(devobj);
  if (caches == nullptr) return false;
  // With 12 pens declared, a request for 8 writes nothing. A forced request for 8 is sent and
  // lowers the remembered count to 8.
  if (!force && caches->currentPenCount >= count) return true;
  if (!WriteVectorFormat(devobj, kPenCountPattern, count)) return false;
  caches->currentPenCount = count;
  return true;
}

bool SetSolidFill(PDEVOBJ devobj, bool force) noexcept {
  VectorStateCaches* caches = CachesOrRefuse(devobj);
  if (caches == nullptr) return false;
  if (!force && caches->currentFillType == kFillTypeSolid) return true;
  if (!WriteVectorFormat(devobj, kSolidFillPattern, kFillTypeSolid)) return false;
  caches->currentFillType = kFillTypeSolid;
  // "FT1;" carries no option. Storing 0 keeps an earlier shading level from being taken as
  // current.
  caches->currentFillOption = 0;
  return true;
}

bool SetFillType(PDEVOBJ devobj, std::int32_t type, std::int32_t option, bool force) noexcept {
  VectorStateCaches* caches = CachesOrRefuse(devobj);
  if (caches == nullptr) return false;
  // Cut before the comparison, so the cache holds what is sent: level 0x10032 becomes 0x32 (50),
  // and a later request for 50 counts as unchanged.
  if (type == kFillTypeShading) option &= 0xFFFF;
  if (!force && caches->currentFillType == type && caches->currentFillOption == option) {
    return true;
  }
  if (!WriteVectorFormat(devobj, kFillTypePattern, type, option)) return false;
  caches->currentFillType = type;
  caches->currentFillOption = option;
  return true;
}

bool DefinePen(PDEVOBJ devobj, std::int32_t pen, std::uint32_t colour) noexcept {
  // Red is the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
  const auto component = [colour](int shift) {
    return static_cast<std::int32_t>((colour >> shift) & 0xFF);
  };
  return WriteVectorFormat(devobj, kDefinePenPattern, pen, component(0), component(8),
                           component(16));
}

bool SelectPen(PDEVOBJ devobj, std::int32_t pen) noexcept {
  return WriteVectorCommand(devobj, kSelectPen, {pen});
}

bool SetRop(PDEVOBJ devobj, std::int32_t rop) noexcept {
  RenderPdev* pdev = PdevOrRefuse(devobj);
  if (pdev == nullptr) return false;
  if (pdev->currentRop == rop) return true;
  // The active palette decides the command language, but one remembered ROP serves both. Switching
  // the palette alone does not cause the ROP to be sent again.
  const bool sent = pdev->currentColourContext == kColourContextVector
                        ? WriteVectorFormat(devobj, kVectorRopPattern, rop)
                        : SendPclCommand(devobj, kPclRopPattern, rop) != 0;
  if (!sent) return false;
  pdev->currentRop = rop;
  return true;
}

// Only the low four bits of the mix count. R2_COPYPEN (13) picks table entry 13, which is 240
// (0xF0), the ROP3 that copies the brush.
bool SetRopFromMix(PDEVOBJ devobj, MIX mix) noexcept { return SetRop(devobj, RopFromMix(mix)); }

bool SetRopFromRop4(PDEVOBJ devobj, ROP4 rop4) noexcept {
  // The low byte of a ROP4 is the foreground ROP3; the background one in the next byte is dropped.
  // 0xAAF0 gives 0xF0.
  return SetRop(devobj, static_cast<std::int32_t>(rop4 & 0xFF));
}

bool SetTransparency(PDEVOBJ devobj, std::int32_t source, std::int32_t pattern,
                     unsigned forceBits) noexcept {
  RenderPdev* pdev = PdevOrRefuse(devobj);
  if (pdev == nullptr) return false;
  if (source != pdev->currentSourceTransparency || (forceBits & kForceSourceTransparency) != 0) {
    if (SendPclCommand(devobj, kSourceTransparencyPattern, source) == 0) return false;
  }
  // Stored before the pattern mode is tried. If that second command fails, the source mode is
  // still remembered correctly, and an unforced retry sends only the pattern mode.
  pdev->currentSourceTransparency = source;
  if (pattern != pdev->currentPatternTransparency || (forceBits & kForcePatternTransparency) != 0) {
    // The printer keeps its old pattern mode when the command did not go out; so does the PDEV.
    if (SendPclCommand(devobj, kPatternTransparencyPattern, pattern) == 0) return false;
  }
  pdev->currentPatternTransparency = pattern;
  return true;
}

}  // namespace vq
