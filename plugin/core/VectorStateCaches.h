// What the VQ-GL/2 writer last sent, so that an unchanged state is not sent again.
#pragma once

#include <cstdint>

#include "core/PenColourCache.h"
#include "ddi/objects.h"

namespace vq {

struct VectorStateCaches {
  std::int32_t currentPixelPlacement;
  RECTL currentInputWindow;  // (-1, -1, -1, -1): no window
  float currentPenWidth;     // millimetres
  std::int32_t currentLineCap;
  std::int32_t currentLineJoin;
  float currentMiterLimit;
  std::int32_t userLineTypeActive;
  float currentPatternLength;  // millimetres
  PenColourCache strokePenCache;
  PenColourCache fillPenCache;
  CLIPOBJ* complexClip;  // the clip the drawing under way must honour rectangle by rectangle
  std::int32_t currentFillOption;
  std::int32_t currentFillType;
  std::int32_t currentPenCount;
  // 1 while a patterned stroke's screen ("SV2,3;") may be in force; a solid stroke clears it.
  std::int32_t strokeScreenActive;
};

}  // namespace vq
