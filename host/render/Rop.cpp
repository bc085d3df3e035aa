#include "render/Rop.h"

namespace vq::host::render {

// A ROP2 code less one is its truth table over (pen, destination) at bit pen * 2 + dest; the
// ROP3 repeats it for both source values.
BYTE Rop3FromRop2(ULONG rop2) {
  if (rop2 < 1 || rop2 > 16) rop2 = 13;  // R2_COPYPEN
  const unsigned table = rop2 - 1;
  unsigned rop = 0;
  for (unsigned i = 0; i < 8; ++i) {
    const unsigned p = (i >> 2) & 1u;
    const unsigned d = i & 1u;
    rop |= ((table >> (p * 2 + d)) & 1u) << i;
  }
  return static_cast<BYTE>(rop);
}

}  // namespace vq::host::render
