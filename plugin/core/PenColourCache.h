// The colours the VQ-GL/2 writer has loaded into a range of pens, so that a colour already
// in a pen is selected rather than defined again.
#pragma once

#include <cstdint>

namespace vq {

struct PenColourSlot {
  std::int32_t useCount;  // -1 = free
  std::uint32_t colour;   // 24-bit, red in bits 0-7
};

// The stroke cache owns pens 2 to 6, the fill cache pens 7 to 11.
struct PenColourCache {
  std::int32_t firstPen;
  PenColourSlot slots[5];
};

}  // namespace vq
