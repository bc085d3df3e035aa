// The raster operations of GDI on the surface's bytes: a ROP3 combines pattern (brush), source
// and destination bit by bit; a mix's ROP2 is the ROP3 that ignores the source.
#pragma once

#include "win32/types.h"

namespace vq::host::render {

// The ROP3 of a ROP2 code (R2_BLACK 1 .. R2_WHITE 16); R2_COPYPEN for a code out of range.
BYTE Rop3FromRop2(ULONG rop2);
// The ROP3 of a MIX's foreground.
inline BYTE Rop3FromMix(ULONG mix) { return Rop3FromRop2(mix & 0xFF); }

// The two ROP3s a brush paints with: the foreground one for a solid brush, a pattern and a
// hatch's lines, the background one for the pixels between a hatch's lines. One ROP3 alone
// stands for both.
struct MixRop {
  MixRop(BYTE rop) : foreground(rop), background(rop) {}  // NOLINT: one ROP3 is both halves
  MixRop(BYTE fore, BYTE back) : foreground(fore), background(back) {}
  BYTE foreground;
  BYTE background;
};
// Both halves of a MIX: R2_COPYPEN in the background half paints a hatch's background in its
// background colour (opaque), R2_NOP leaves what lies below (transparent).
inline MixRop RopsOfMix(ULONG mix) {
  return {Rop3FromRop2(mix & 0xFF), Rop3FromRop2((mix >> 8) & 0xFF)};
}

// One byte of a ROP3: bit i of `rop` is the result for pattern, source and destination bits
// (i >> 2, i >> 1, i) & 1.
inline BYTE ApplyRop3(BYTE rop, BYTE p, BYTE s, BYTE d) {
  switch (rop) {
    case 0x00:
      return 0x00;
    case 0xFF:
      return 0xFF;
    case 0xCC:
      return s;
    case 0xF0:
      return p;
    case 0xAA:
      return d;
    case 0x33:
      return static_cast<BYTE>(~s);
    case 0x0F:
      return static_cast<BYTE>(~p);
    case 0x55:
      return static_cast<BYTE>(~d);
    case 0x66:
      return static_cast<BYTE>(s ^ d);
    case 0x5A:
      return static_cast<BYTE>(p ^ d);
    case 0x88:
      return static_cast<BYTE>(s & d);
    case 0xEE:
      return static_cast<BYTE>(s | d);
    case 0xA0:
      return static_cast<BYTE>(p & d);
    default:
      break;
  }
  unsigned r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (((rop >> i) & 1u) == 0) continue;
    r |= ((i & 4u) ? p : ~p) & ((i & 2u) ? s : ~s) & ((i & 1u) ? d : ~d);
  }
  return static_cast<BYTE>(r);
}

// Whether a ROP3 reads the pattern or the source at all.
inline bool RopUsesPattern(BYTE rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }
inline bool RopUsesSource(BYTE rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }

}  // namespace vq::host::render
