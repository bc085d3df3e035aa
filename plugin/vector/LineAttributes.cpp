#include "vector/LineAttributes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ddi/engine.h"
#include "vector/VectorState.h"
#include "vector/VectorText.h"
#include "vector/VectorWriter.h"
#include "win32/errors.h"

namespace vq {
namespace {

constexpr std::int32_t kRoundJoin = 4, kBevelJoin = 5, kMiterJoin = 1;
constexpr std::int32_t kRoundCap = 4, kSquareCap = 2, kButtCap = 1;

constexpr std::int32_t JoinFor(ULONG join) {
  return join == JOIN_ROUND ? kRoundJoin : join == JOIN_BEVEL ? kBevelJoin : kMiterJoin;
}
constexpr std::int32_t CapFor(ULONG cap) {
  return cap == ENDCAP_ROUND ? kRoundCap : cap == ENDCAP_SQUARE ? kSquareCap : kButtCap;
}

constexpr std::int64_t kMaxLength = std::numeric_limits<std::int32_t>::max();

// A cosmetic style unit is a 25th of an inch at the page's resolution.
std::int32_t CosmeticUnit(PDEVOBJ devobj) { return VectorResolution(devobj) / 25; }

// At 600 dots per inch the unit is 24, so an entry of 3 gives 72. The product is formed in 64 bits
// so that it can be clamped before narrowing; a negative entry becomes 0.
std::int32_t CosmeticLength(std::int32_t unit, LONG entries) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{unit} * entries, 0, kMaxLength));
}

bool ApplyDashPattern(PDEVOBJ devobj, const LINEATTRS& line, XFORMOBJ* transform) {
  // GDI hands alternate-pixel pens over with no style entries of their own: the alternate flag
  // is tested first, or they would print solid.
  const bool alternate = (line.fl & LA_ALTERNATE) != 0;
  if (!alternate && (line.cstyle == 0 || line.pstyle == nullptr)) {
    return SetSolidLineType(devobj, false);
  }
  const bool startGap = (line.fl & LA_STARTGAP) != 0;
  const bool geometric = (line.fl & LA_GEOMETRIC) != 0;
  const std::int32_t unit = CosmeticUnit(devobj);
  VectorText text(devobj);
  text.Append("UL");
  text.Number(kUserLineType);
  if (startGap) {
    text.Append(",0,");
  } else {
    text.Append(',');
  }
  std::int64_t patternPixels = 0;
  const auto entry = [&](std::int32_t value, bool last) {
    text.Number(value);
    text.Append(last ? ';' : ',');
    patternPixels = std::min(patternPixels + value, kMaxLength);
  };
  if (alternate) {
    entry(1, false);
    entry(1, true);
    patternPixels = std::int64_t{unit} * 2;
  } else {
    for (ULONG i = 0; i < line.cstyle; ++i) {
      const std::int32_t value = geometric ? TransformedLength(transform, line.pstyle[i].e)
                                           : CosmeticLength(unit, line.pstyle[i].l);
      entry(value, i + 1 == line.cstyle);
    }
  }
  if (!text.Flush()) return false;
  return SetUserLineType(devobj, static_cast<float>(patternPixels), false);
}

}  // namespace

std::int32_t TransformedLength(XFORMOBJ* transform, float value) noexcept {
  float scale = 1.0f;
  XFORML matrix{};
  if (transform != nullptr && XFORMOBJ_iGetXform(transform, &matrix) != DDI_ERROR) {
    // A quarter turn leaves eM11 at 0 and puts the scale in eM12.
    scale = matrix.eM11 != 0.0f ? matrix.eM11 : matrix.eM12;
  }
  // A scale of 1.5 and a value of -3 give -4.5, cut to -4 and returned as 4. An infinite length
  // ends as INT32_MAX, because the limit is applied before the cast.
  const double length = std::fabs(std::trunc(static_cast<double>(scale) * value));
  if (!(length == length)) return 0;  // not a number
  return static_cast<std::int32_t>(std::min<double>(length, kMaxLength));
}

bool ApplyLineAttributes(PDEVOBJ devobj, const LINEATTRS* attributes,
                         XFORMOBJ* transform) noexcept {
  if (attributes == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const LINEATTRS& line = *attributes;
  const bool geometric = (line.fl & LA_GEOMETRIC) != 0;
  // A cosmetic line keeps whatever join, cap and limit the last geometric line left.
  if (geometric) {
    SetLineJoin(devobj, JoinFor(line.iJoin), false);
    SetLineCap(devobj, CapFor(line.iEndCap), false);
  }
  const float width = geometric ? static_cast<float>(TransformedLength(transform, line.elWidth.e))
                                : static_cast<float>(line.elWidth.l);
  // A width or limit the number format cannot carry is refused with the call, which the host
  // then draws: drawing on would print the line with the width or limit of the one before.
  if (!SetPenWidth(devobj, width, false)) return false;
  if (geometric && !SetMiterLimit(devobj, line.eMiterLimit, false)) return false;
  return ApplyDashPattern(devobj, line, transform);
}

}  // namespace vq
